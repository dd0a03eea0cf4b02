#include "core/version.h"
#include "directory/directory_request.h"

#include "directory_stand_in.h"
#include "http_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace ardvion::directory {
namespace {

using service::test_support::SilentListener;
using service::test_support::SquidProxy;
using service::test_support::UnusedLoopbackPort;
using test_support::DirectoryStandIn;
using Kind = DirectoryOutcome::Kind;

using core::SoftwareID;

// Builds an entry on a loopback port with no listener, so the connection attempt fails and the
// next endpoint is tried.
std::string RefusedEntry()
{
    return "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/scripts/PathLoaderSrv.dll";
}

// Every test asks with the same program identifier and the menu "metal"; only the endpoints vary.
DirectoryRequest RequestTo(std::vector<std::string> endpoints)
{
    DirectoryRequest request;
    request.Endpoints = std::move(endpoints);
    request.SoftwareID = SoftwareID;
    request.MenuID = "metal";
    return request;
}

TEST(AskDirectory, TheFirstEndpointThatAnswersIsUsed)
{
    DirectoryStandIn directory("Учебная биржа", "http://base\thttp://update");
    // A second working directory after the first proves that the search stops at the first answer:
    // its request count must stay zero.
    DirectoryStandIn unused;
    // Blank entries are skipped; an entry is trimmed before the service path goes on.
    const DirectoryOutcome outcome =
        AskDirectory(RequestTo({RefusedEntry(), "   ", "  " + directory.Entry() + " ", unused.Entry()}));

    ASSERT_EQ(outcome.kind, Kind::Answered) << outcome.ErrorMessage;
    EXPECT_EQ(outcome.Menu, "Учебная биржа");
    EXPECT_EQ(outcome.Paths, "http://base\thttp://update");
    EXPECT_EQ(outcome.ErrorMessage, "");
    EXPECT_EQ(unused.Requests(), 0);
    // The SOAPAction header is compared with its surrounding quotes included.
    EXPECT_EQ(directory.LastSoapAction(), "\"urn:uPathLoaderIntf-IPathLoaderSrv#GetDllPathAndMenu\"");
    const std::string body = directory.LastBody();
    EXPECT_NE(body.find(std::string("<SoftwareID xsi:type=\"xsd:string\">") + SoftwareID + "</SoftwareID>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<MenuID xsi:type=\"xsd:string\">metal</MenuID>"), std::string::npos) << body;
    EXPECT_EQ(body.find("<Menu "), std::string::npos) << "out parameters are not sent";
}

TEST(AskDirectory, TheLastEndpointsFailureIsReported)
{
    DirectoryStandIn unavailable, notFound, refusing, faulting;
    unavailable.AnswerStatus(503);
    notFound.AnswerStatus(404);
    refusing.AnswerRefusal("Неизвестная программа");
    // Each row lists endpoints in the order asked, with the message and code that the last failing
    // one leaves. The code is the HTTP status for error replies and zero for a refused connection
    // or an all-blank list. It is DirectoryRefused when the directory answered with result false;
    // the blank entry after the refusing one is skipped, so the refusal is last.
    const struct {
        std::vector<std::string> endpoints;
        std::string message;
        int code;
    } cases[] = {
        {{RefusedEntry(), unavailable.Entry()}, "Сервис недоступен", 503},
        {{unavailable.Entry(), refusing.Entry(), notFound.Entry()}, "Ресурс не найден", 404},
        {{unavailable.Entry(), RefusedEntry()}, "Невозможно установить соединение с сервером", 0},
        {{notFound.Entry(), refusing.Entry(), " "}, "Неизвестная программа", DirectoryRefused},
        {{"", "  "}, "Не задан адрес сервера подключений", 0},
    };
    for (const auto& c : cases) {
        const DirectoryOutcome outcome = AskDirectory(RequestTo(c.endpoints));
        EXPECT_EQ(outcome.kind, Kind::Failed) << c.message;
        EXPECT_EQ(outcome.ErrorMessage, c.message);
        EXPECT_EQ(outcome.ErrorCode, c.code) << c.message;
    }
}

TEST(AskDirectory, ProxyAuthenticationThroughARealProxy)
{
    // The test returns early when no squid executable is found.
    if (SquidProxy::Executable().empty())
        return ardvion::test_support::MissingProgram("squid");
    SquidProxy proxy("trader", "pr0xy-pass");
    DirectoryStandIn directory;

    DirectoryRequest request = RequestTo({directory.Entry()});
    // Without credentials the proxy answers 407, and the directory behind it is never reached.
    request.Transport.proxy = {proxy.Address(), "", ""};
    const DirectoryOutcome refused = AskDirectory(request);
    EXPECT_EQ(refused.kind, Kind::Failed);
    EXPECT_EQ(refused.ErrorCode, 407);
    EXPECT_EQ(refused.ErrorMessage, "Необходима авторизация прокси");
    EXPECT_EQ(directory.Requests(), 0);

    // The same request with the proxy's user and password goes through and reaches the directory
    // once.
    request.Transport.proxy = {proxy.Address(), "trader", "pr0xy-pass"};
    const DirectoryOutcome answered = AskDirectory(request);
    EXPECT_EQ(answered.kind, Kind::Answered) << answered.ErrorMessage;
    EXPECT_EQ(directory.Requests(), 1);
}

TEST(AskDirectory, AnAbandonedAttemptStopsAndReportsNothing)
{
    // The first endpoint accepts the connection but never answers, so the attempt stays there
    // until the token is cancelled. The bounded waits keep a broken test from hanging.
    SilentListener silent;
    DirectoryStandIn directory;
    auto token = std::make_shared<service::CancellationToken>();
    auto running = std::async(std::launch::async, [&] {
        return AskDirectory(RequestTo({silent.Url() + "scripts/PathLoaderSrv.dll", directory.Entry()}), token);
    });
    // Cancelling only after the connection is seen makes the cancel hit a request in flight rather
    // than one not yet started.
    EXPECT_TRUE(silent.WaitForConnection(std::chrono::seconds(30))) << "the first endpoint was never asked";
    token->Cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "not stopped";
    EXPECT_EQ(running.get().kind, Kind::Abandoned);
    EXPECT_EQ(directory.Requests(), 0) << "no further endpoint is tried";
}

} // namespace
} // namespace ardvion::directory
