/*
 * Turns a snapshot of the dialog's input into whether a login may start, and turns each mode into
 * which controls are enabled and which panel is bevelled.
 */
#include "login/login_logic.h"

#include "core/trim.h"

namespace ardvion::login {

bool CanLogin(const LoginInput& input)
{
    if (input.InProgress)
        return false;
    switch (input.Mode) {
    case TLoginMode::lmPassword:
        return !core::Trim(input.UserName).empty() && !core::Trim(input.Password).empty();
    case TLoginMode::lmEDS:
        // The key password counts only while its field is shown: a shown field holding only blanks
        // blocks the login.
        return input.CertificateSelected &&
               (!input.KeyPasswordVisible || !core::Trim(input.KeyPassword).empty());
    case TLoginMode::lmIDCard:
        return true;
    case TLoginMode::lmUndefined:
        return false;
    }
    return false;
}

ModeLook LookOf(TLoginMode mode)
{
    switch (mode) {
    case TLoginMode::lmPassword:
        return {true, false, false, LoginPanel::Password};
    case TLoginMode::lmEDS:
        return {false, true, false, LoginPanel::Certificate};
    case TLoginMode::lmIDCard:
        return {false, false, true, LoginPanel::IDCard};
    case TLoginMode::lmUndefined:
        break;
    }
    // lmUndefined gets the defaults: everything disabled and no bevel.
    return {};
}

}  // namespace ardvion::login
