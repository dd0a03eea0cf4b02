// ardvion-cli directory against the training exchange: what it prints, and the
// program itself run as support staff would run it.

#include "core/version.h"
#include "cli/directory_command.h"
#include "cli_program.h"
#include "http_test_support.h"
#include "sandbox_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ardvion::cli {
namespace {

using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

using core::SoftwareID;

// The exit code and each output stream's text, kept apart so a test can tell a listing on standard
// output from a refusal on standard error.
struct Printed {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the command in-process, with string streams in place of the real outputs and its remaining
// options left empty.
Printed Directory(const std::string& url, const std::string& softwareID)
{
    std::ostringstream out, err;
    const int exitCode = RunDirectory({url, softwareID, "", {}}, out, err);
    return {exitCode, out.str(), err.str()};
}

TEST(DirectoryCommand, PrintsTheConnectionsAndTheirPathsOrTheFailure)
{
    // The folder is declared before the exchange, so the exchange is destroyed first and its
    // database folder is removed only after it has stopped.
    TempDir dir;
    SandboxProcess sandbox(dir.Path() / "exchange.db", "demo");
    const std::string entry = sandbox.BaseUrl() + "/scripts/PathLoaderSrv.dll";
    // Adds a second connection straight into the exchange's database. The expected listing shows
    // {BASE} replaced by the exchange's address, and the empty middle path kept.
    const auto added = sandbox::test_support::RunSandboxProgram(
        {"admin", "--db", (dir.Path() / "exchange.db").string(), "directory-entry", "Резервный канал",
         "{BASE}/reserve", "", "{BASE}/login"});
    ASSERT_EQ(added.exitCode, 0) << added.output;

    const std::string base = sandbox.BaseUrl();
    const Printed listed = Directory(entry, SoftwareID);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // Each connection is printed as "[index] name", then one line per path: four spaces, the
    // path's index, a tab and the address. The demo connection's four paths all lead to the base
    // address, and the empty path of the added one prints as nothing after its tab.
    EXPECT_EQ(listed.out, "[0] Учебная биржа Ardvion\n    0\t" + base + "\n    1\t" + base + "\n    2\t" + base +
                              "\n    3\t" + base + "\n[1] Резервный канал\n    0\t" + base + "/reserve\n    1\t\n" +
                              "    2\t" + base + "/login\n");
    EXPECT_EQ(listed.err, "");

    // With an empty application ID, nothing is printed on standard output and the exit code is 1.
    const Printed refused = Directory(entry, "");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Не задан идентификатор приложения\n");

    const Printed missing = Directory(sandbox.BaseUrl() + "/no-such-directory", SoftwareID);
    EXPECT_EQ(missing.exitCode, 1);
    // Only the HTTP status prefix is pinned, so the rest of the message may change.
    EXPECT_EQ(missing.err.substr(0, 6), "(404) ") << missing.err;
}

TEST(DirectoryCommand, TheProgramTakesItsOptions)
{
    TempDir dir;
    SandboxProcess sandbox(dir.Path() / "exchange.db", "demo");
    // Goes through the shell, so both outputs come back merged into one text.
    const auto run = [](const std::string& arguments) { return test_support::RunCliProgram("directory", arguments); };

    const auto [listedCode, listed] =
        run("--url " + sandbox.BaseUrl() + "/scripts/PathLoaderSrv.dll --menu-id metal");
    EXPECT_EQ(listedCode, 0) << listed;
    // rfind from position 0 matches only at the start, so this checks a prefix of the listing.
    EXPECT_EQ(listed.rfind("[0] Учебная биржа Ardvion\n    0\t" + sandbox.BaseUrl() + "\n", 0), 0u) << listed;

    const auto [refusedCode, refused] =
        run("--url " + sandbox.BaseUrl() + "/scripts/PathLoaderSrv.dll --software-id ''");
    EXPECT_EQ(refusedCode, 1);
    EXPECT_EQ(refused, "Не задан идентификатор приложения\n");

    const auto [unreachableCode, unreachable] = run(
        "--url http://127.0.0.1:" + std::to_string(service::test_support::UnusedLoopbackPort()) + "/x.dll");
    EXPECT_EQ(unreachableCode, 1);
    EXPECT_EQ(unreachable, "Невозможно установить соединение с сервером\n");

    // A missing option is a usage error, exit code 2, unlike the failures above, which exit with
    // 1.
    EXPECT_EQ(run("").first, 2) << "the endpoint is required";
}

} // namespace
} // namespace ardvion::cli
