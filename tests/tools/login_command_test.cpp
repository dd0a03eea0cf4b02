// ardvion-cli login against the training exchange: what it prints, and the
// program itself run as support staff would run it.

#include "core/version.h"
#include "cli/login_command.h"
#include "service/trading_client.h"

#include "cli_program.h"
#include "http_test_support.h"
#include "sandbox_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace ardvion::cli {
namespace {

using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

using core::SoftwareID;

// The exit code and each output stream's text, kept apart so a session printed on standard output
// can be told from a refusal on standard error.
struct Printed {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the command in-process with the build's own application ID, writing into string streams.
Printed Login(const std::string& url, const std::string& user, const std::string& password)
{
    std::ostringstream out, err;
    const int exitCode = RunLogin({url, user, password, SoftwareID, {}}, out, err);
    return {exitCode, out.str(), err.str()};
}

// "name<TAB>value" lines.
std::map<std::string, std::string> Fields(const std::string& text)
{
    // A line with no tab is skipped. When a name repeats, the later line wins. The value is
    // everything after the first tab, later tabs included.
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            fields[line.substr(0, tab)] = line.substr(tab + 1);
    return fields;
}

TEST(LoginCommand, PrintsTheSessionOfADemoTraderOrWhyNot)
{
    TempDir dir;
    SandboxProcess exchange(dir.Path() / "exchange.db", "demo");

    // The spaces around the user name do not stop the login.
    const Printed accepted = Login(exchange.BaseUrl(), " buyer2 ", "buyer2");
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_EQ(accepted.err, "");
    auto fields = Fields(accepted.out);
    // The session is printed as four name-tab-value fields. This demo buyer has role 6 and a
    // trader ID other than 0.
    EXPECT_EQ(fields.size(), 4u) << accepted.out;
    EXPECT_EQ(fields["Role"], "6");
    EXPECT_NE(fields["TraderID"], "0");
    // The printed key opens the trading service.
    service::TradingClient trading;
    // The client is given the printed key, the current time and the local UTC offset. A successful
    // sessions call then shows the key is a working session and not just a printed string.
    trading.SetBasePath(exchange.BaseUrl());
    const auto now = std::chrono::system_clock::now();
    trading.SetCredentials({fields["SessionKey"], now, service::LocalUtcOffsetMinutes(now)});
    EXPECT_TRUE(trading.CallText(service::TradingOperation::GetSessions, "ID_SECTION=1#").Result);

    // A known user with another user's password is refused: nothing on standard output, exit code
    // 1.
    const Printed refused = Login(exchange.BaseUrl(), "buyer2", "seller1");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Неверное имя пользователя или пароль\n");

    const Printed missing = Login(exchange.BaseUrl() + "/no-such-login", "buyer2", "buyer2");
    EXPECT_EQ(missing.exitCode, 1);
    // A path the exchange doesn't serve reports its HTTP status, followed by the message.
    EXPECT_EQ(missing.err, "(404) Ресурс не найден\n");
}

TEST(LoginCommand, TheProgramTakesItsOptions)
{
    TempDir dir;
    SandboxProcess exchange(dir.Path() / "exchange.db", "demo");
    // Runs through the shell, so the address is quoted and both outputs come back merged.
    const auto run = [](const std::string& arguments) {
        return test_support::RunCliProgram("login", arguments);
    };

    const auto [loggedInCode, loggedIn] =
        run("--url '" + exchange.BaseUrl() + "' --user seller1 --password seller1");
    EXPECT_EQ(loggedInCode, 0) << loggedIn;
    // The demo seller gets role 5, unlike the buyer's 6 above.
    EXPECT_EQ(Fields(loggedIn)["Role"], "5");

    const auto [unreachableCode, unreachable] =
        run("--url http://127.0.0.1:" + std::to_string(service::test_support::UnusedLoopbackPort()) +
            " --user seller1 --password seller1");
    EXPECT_EQ(unreachableCode, 1);
    EXPECT_EQ(unreachable, "Невозможно установить соединение с сервером\n");

    // Without --user the program prints its usage and exits with 2.
    const auto [noUserCode, noUser] = run("--url '" + exchange.BaseUrl() + "' --password seller1");
    EXPECT_EQ(noUserCode, 2);
    EXPECT_NE(noUser.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace ardvion::cli
