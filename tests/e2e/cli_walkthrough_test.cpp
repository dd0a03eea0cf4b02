// With the training exchange running, the command-line client does what a
// support engineer would: finds the services, logs in, lists the sessions and a
// page of sale demands — every step through the real programs over HTTP.

#include "sandbox_test_support.h"
#include "tools/cli_program.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

namespace ardvion {
namespace {

using cli::test_support::RunCliProgram;

// "KEY\tvalue" lines into a map.
std::map<std::string, std::string> TabbedLines(const std::string& text)
{
    // Only the first tab splits a line, so values may hold tabs. Lines without a tab are skipped,
    // and a repeated key keeps its last value.
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

TEST(CliWalkthrough, DirectoryLoginSessionsAndAPageOfSaleDemands)
{
    sandbox::test_support::TempDir dir;
    sandbox::test_support::SandboxProcess exchange(dir.Path() / "exchange.db", "demo");
    const std::string base = exchange.BaseUrl();

    // The directory command is pointed at the path loader service and is expected to list the
    // exchange's own base URL.
    const auto [directoryStatus, directory] =
        RunCliProgram("directory", "--url " + base + "/scripts/PathLoaderSrv.dll");
    ASSERT_EQ(directoryStatus, 0) << directory;
    EXPECT_NE(directory.find(base), std::string::npos) << directory;

    const auto [loginStatus, login] =
        RunCliProgram("login", "--url " + base + " --user seller1 --password seller1");
    ASSERT_EQ(loginStatus, 0) << login;
    // The login output is read as key, tab, value lines, and the SessionKey value is passed with
    // --key to the later calls.
    const std::string key = TabbedLines(login)["SessionKey"];
    ASSERT_FALSE(key.empty()) << login;

    // --json makes the output parseable as JSON. The trailing space separates the options from the
    // operation name and its parameters.
    const std::string call = "--json --url " + base + " --key " + key + " ";
    const auto [sessionsStatus, sessions] = RunCliProgram("call", call + "GetSessions ID_SECTION=1");
    ASSERT_EQ(sessionsStatus, 0) << sessions;
    const auto sessionRecords = nlohmann::json::parse(sessions)["records"];
    ASSERT_FALSE(sessionRecords.empty()) << sessions;
    const std::string sessionId = sessionRecords[0]["ID_SESSION"];

    // Asks for 20 demands starting from the first. Exactly 20 records and an allCount above 20
    // show that the demo data spans more than one page.
    const auto [pageStatus, page] = RunCliProgram(
        "call", call + "GetMetalSaleDemands ID_SECTION=1 ID_SESSION=" + sessionId + " CUR_DEMAND=1 COUNT_DEMANDS=20 UPDATE=1");
    ASSERT_EQ(pageStatus, 0) << page;
    const auto answer = nlohmann::json::parse(page);
    EXPECT_EQ(answer["records"].size(), 20u) << page;
    EXPECT_GT(answer["allCount"].get<int>(), 20) << page;

    // A wrong key is expected to end with status 2 and a message about registration.
    const auto [refusedStatus, refused] =
        RunCliProgram("call", "--url " + base + " --key wrong-key GetSessions ID_SECTION=1");
    EXPECT_EQ(refusedStatus, 2) << "a fault";
    EXPECT_NE(refused.find("регистр"), std::string::npos) << refused;
}

}  // namespace
}  // namespace ardvion
