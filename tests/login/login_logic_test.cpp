/*
 * Checks CanLogin over a table of inputs, one row per mode and edge case: blank-only fields, a
 * chosen certificate with and without a visible key password, and a login already in progress,
 * which refuses in every mode.
 */
#include "login/login_logic.h"

#include <gtest/gtest.h>

namespace ardvion::login {
namespace {

TEST(LoginLogic, TheDataCheckOfEachMode)
{
    using enum TLoginMode;
    struct Case {
        LoginInput input;
        bool enabled;
    };
    // Designated initialisers leave unnamed fields at their defaults, so each row states only what
    // differs.
    const Case cases[] = {
        {{.Mode = lmUndefined}, false},
        {{.Mode = lmPassword, .UserName = "seller1", .Password = "secret"}, true},
        {{.Mode = lmPassword, .UserName = "  \t", .Password = "secret"}, false},  // blanks only
        {{.Mode = lmPassword, .UserName = "seller1", .Password = " \r\n"}, false},
        {{.Mode = lmPassword, .InProgress = true, .UserName = "seller1", .Password = "secret"}, false},
        {{.Mode = lmEDS}, false},
        // A provider's container asks no key password.
        {{.Mode = lmEDS, .CertificateSelected = true}, true},
        {{.Mode = lmEDS, .CertificateSelected = true, .KeyPasswordVisible = true, .KeyPassword = "  "},
         false},
        {{.Mode = lmEDS, .CertificateSelected = true, .KeyPasswordVisible = true, .KeyPassword = "key"},
         true},
        {{.Mode = lmIDCard}, true},
        {{.Mode = lmIDCard, .InProgress = true}, false},  // one login at a time, in every mode
    };
    // On failure it prints the mode as a number and the three texts in quotes, so blanks in them
    // stay visible.
    for (const auto& c : cases)
        EXPECT_EQ(CanLogin(c.input), c.enabled)
            << static_cast<int>(c.input.Mode) << " '" << c.input.UserName << "' '" << c.input.Password
            << "' '" << c.input.KeyPassword << "'";
}

}  // namespace
}  // namespace ardvion::login
