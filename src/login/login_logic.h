#pragma once

#include <optional>
#include <string>

namespace ardvion::login {

// The way of logging in the dialog offers at the moment; undefined until it is first shown.
enum class TLoginMode { lmUndefined, lmPassword, lmEDS, lmIDCard };

// What the data check looks at.
struct LoginInput {
    TLoginMode Mode = TLoginMode::lmUndefined;
    bool InProgress = false;
    std::string UserName{};
    std::string Password{};
    bool CertificateSelected = false;
    bool KeyPasswordVisible = false;
    std::string KeyPassword{};
};

// Whether the login button is enabled: never during a login; in password mode
// with a user name and a password, in signature mode with a certificate chosen
// (and its key password when one is asked), in ID-card mode always. Blanks and
// control characters around a text do not count.
bool CanLogin(const LoginInput& input);

enum class LoginPanel { Certificate, IDCard, Password };

// How the dialog shows a mode: the controls of the other modes are disabled
// and greyed, and a bevel marks the panel of the mode.
struct ModeLook {
    bool PasswordEditsEnabled = false;
    bool CertificateControlsEnabled = false;  // the list, its refresh button, the key password
    bool IDCardActive = false;                // its labels dark and the card reader in colour
    std::optional<LoginPanel> Bevelled;
};

ModeLook LookOf(TLoginMode mode);

}  // namespace ardvion::login
