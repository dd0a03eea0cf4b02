/*
 * Checks the SOAP calls that UpdateSrvClient makes to a loopback server, which records every
 * request and answers each operation in that operation's own shape. It also checks the URLs that
 * update_package derives from a download link. The client is expected to post both operations to
 * its server path plus /soap/IUpdateSrv. Each post carries a quoted namespace#operation SOAPAction
 * and parts in the service's declared order.
 */
#include "service/update_service.h"

#include "http_test_support.h"
#include "service/soap_envelope.h"
#include "service/update_package.h"

#include <gtest/gtest.h>

namespace ardvion::service {
namespace {

using test_support::LoopbackServer;

// What the update service receives, and the answer it gives to each operation.
struct Recorded {
    std::string path;
    std::string soapAction;
    RpcMessage call;
};

TEST(UpdateSrvClientTest, CallsTheTwoOperationsAsTheServiceDeclaresThem)
{
    std::vector<Recorded> received;
    LoopbackServer server;
    // A catch-all route, so the exact path the client posts to is recorded. The answer echoes the
    // operation, and CheckVersionNew returns 7 with code 2 so that mixed-up fields would show.
    server.Routes().Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        received.push_back({request.path, request.get_header_value("SOAPAction"), ReadRequest(request.body)});
        RpcMessage answer;
        answer.ns = std::string(UpdateNamespace);
        answer.operation = received.back().call.operation;
        if (answer.operation == "CheckVersionNew")
            answer.parts = {{"return", Value::Int(7)}, {"strErrMsg", Value::String("2.0.0.0")}, {"iErrCode", Value::Int(2)}};
        else
            answer.parts = {{"return", Value::String("http://exchange/download/ardvion.tar.gz")},
                            {"strErrMsg", Value::String("")},
                            {"iErrCode", Value::Int(0)}};
        response.set_content(WriteResponse(answer), "text/xml");
    });
    server.Start();

    UpdateSrvClient client;
    // The base path /update is expected to be kept, with the endpoint appended to it.
    client.SetServerPath(server.Url("/update"));
    const VersionCheckReply check = client.CheckVersionNew("{SOFTWARE}", "1.0.0.1");
    const DownloadLinkReply link = client.GetDownloadLinkNew("{SOFTWARE}");

    EXPECT_EQ(check.Result, 7);
    EXPECT_EQ(check.iErrCode, 2);
    EXPECT_EQ(check.strErrMsg, "2.0.0.0");
    EXPECT_EQ(link.Result, "http://exchange/download/ardvion.tar.gz");
    EXPECT_EQ(link.iErrCode, 0);

    ASSERT_EQ(received.size(), 2u);
    // The out-parameters strErrMsg and iErrCode are expected in each request too, after the
    // inputs.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"CheckVersionNew", {"strSoftwareID", "strVersion", "strErrMsg", "iErrCode"}},
        {"GetDownloadLinkNew", {"strSoftwareID", "strErrMsg", "iErrCode"}},
    };
    for (std::size_t i = 0; i < received.size(); ++i) {
        const auto& [operation, parameters] = expected[i];
        EXPECT_EQ(received[i].path, "/update/soap/IUpdateSrv");
        // The SOAPAction header keeps its double quotes around namespace#operation.
        EXPECT_EQ(received[i].soapAction, "\"urn:UpdateSrvIntf-IUpdateSrv#" + operation + "\"");
        EXPECT_EQ(received[i].call.ns, "urn:UpdateSrvIntf-IUpdateSrv");
        EXPECT_EQ(received[i].call.operation, operation);
        std::vector<std::string> names;
        for (const auto& part : received[i].call.parts)
            names.push_back(part.name);
        EXPECT_EQ(names, parameters);
        EXPECT_EQ(received[i].call.Find("strSoftwareID")->AsString(), "{SOFTWARE}");
    }
    EXPECT_EQ(received[0].call.Find("strVersion")->AsString(), "1.0.0.1");
}

// The files beside a download link keep its query and fragment at the end.
TEST(UpdatePackageTest, FilesBesideTheArchiveAreNamedFromItsLink)
{
    // Only a .tar.gz ending is swapped for .deb, and the swap happens before any query or
    // fragment. The checksum link appends .sha256 at that same place. A link without that ending
    // is returned unchanged as its own system package link.
    const struct {
        const char* link;
        const char* checksum;
        const char* systemPackage;
    } cases[] = {
        {"http://h/download/ardvion.tar.gz", "http://h/download/ardvion.tar.gz.sha256", "http://h/download/ardvion.deb"},
        {"http://h/d/a.tar.gz?v=2#top", "http://h/d/a.tar.gz.sha256?v=2#top", "http://h/d/a.deb?v=2#top"},
        {"http://h/setup.exe", "http://h/setup.exe.sha256", "http://h/setup.exe"},
        {"http://h/a.tar.gz.old", "http://h/a.tar.gz.old.sha256", "http://h/a.tar.gz.old"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChecksumURL(c.link), c.checksum);
        EXPECT_EQ(SystemPackageURL(c.link), c.systemPackage);
    }
}

} // namespace
} // namespace ardvion::service
