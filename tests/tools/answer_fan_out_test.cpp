// ardvion-cli, run as a program, against a server whose answer refers
// thousands of times to one large element: the client reports a malformed
// answer, and its peak memory stays near what an ordinary answer of the same
// size costs it (both peaks as the kernel counted them).

#include "../service/http_test_support.h"
#include "../support/fan_out_envelope.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ardvion::cli {
namespace {

using ardvion::test_support::FanOutEnvelope;
using service::test_support::LoopbackServer;

constexpr std::string_view TradingNs = "urn:UServiceWH-ITARN_SERV_WH";
constexpr std::size_t TargetBytes = 256 * 1024;
constexpr std::size_t References = 8000;  // copied out: 2 GB
constexpr std::size_t CeilingBytes = 64 * 1024 * 1024;

struct CallRun {
    int exitCode = -1;
    std::string errors;
    std::size_t peakBytes = 0;
};

// `ardvion-cli call` against the server, its output thrown away, its errors kept.
CallRun RunCall(const std::string& baseUrl)
{
    char errorsName[] = "/tmp/ardvion-cli-errors-XXXXXX";
    const int errorsFd = ::mkstemp(errorsName);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(errorsFd, STDERR_FILENO);
        ::execl(ARDVION_CLI_PROGRAM, ARDVION_CLI_PROGRAM, "call", "--url", baseUrl.c_str(), "--key", "K",
                "GetMetalSaleDemands", "ID_SECTION=1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    CallRun run;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakBytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    char buffer[4096];
    ::lseek(errorsFd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(errorsFd, buffer, sizeof buffer)) > 0;)
        run.errors.append(buffer, static_cast<std::size_t>(got));
    ::close(errorsFd);
    ::unlink(errorsName);
    return run;
}

CallRun RunAgainst(const std::string& answer)
{
    LoopbackServer server;
    server.Routes().Post("/soap/ITARN_SERV_WH", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, "text/xml");
    });
    server.Start();
    return RunCall(server.Url(""));
}

TEST(CliHostileAnswer, ReferencesFannedOutToOneLargeElementAreRefusedWithinAMemoryCeiling)
{
    const std::string result = R"(<return xsi:type="xsd:boolean">true</return>)";
    const CallRun plain = RunAgainst(FanOutEnvelope(
        TradingNs, "GetMetalSaleDemandsResponse",
        result + R"(<Response xsi:type="xsd:string">)" + std::string(References * 16, 'y') + "</Response>",
        TargetBytes, 0));
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;

    const CallRun hostile =
        RunAgainst(FanOutEnvelope(TradingNs, "GetMetalSaleDemandsResponse", result, TargetBytes, References));
    EXPECT_EQ(hostile.exitCode, 2);
    EXPECT_NE(hostile.errors.find("сверх"), std::string::npos) << hostile.errors;
    EXPECT_LT(hostile.peakBytes, plain.peakBytes + CeilingBytes)
        << "ordinary answer " << plain.peakBytes << ", hostile " << hostile.peakBytes;
}

}  // namespace
}  // namespace ardvion::cli
