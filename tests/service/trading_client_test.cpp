/*
 * Drives TradingClient against a loopback HTTP server that stands in for the trading service. The
 * fixture registers one POST route that stores each request's SOAPAction header and body. That
 * route answers with whatever status and body the fixture currently holds, so a test scripts the
 * next reply by changing those two fields before a call. Stored bodies are parsed back with
 * ReadRequest to check what the client wrote. Other tests check how faults, bad HTTP statuses,
 * non-SOAP bodies and a reply missing its result are reported, and how the endpoint URL is formed.
 */
#include "service/errors.h"
#include "service/soap_envelope.h"
#include "service/trading_client.h"

#include "delphi_answers.h"
#include "http_test_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ardvion::service {
namespace {

using test_support::LoopbackServer;

// What a Delphi server answers to GetMetalSaleDemands: return first, then the
// in-out parameters by name.
std::string SaleDemandsAnswer()
{
    // The line holding the Response element is an ordinary literal with escaped quotes, because
    // the \x7F escape is only interpreted outside raw strings.
    return std::string(test_support::DelphiEnvelopeOpen) +
           R"(<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" )"
           R"(xmlns:NS1="urn:UServiceWH-ITARN_SERV_WH"><NS1:GetMetalSaleDemandsResponse>)"
           R"(<return xsi:type="xsd:boolean">true</return>)"
           "<Response xsi:type=\"xsd:string\">ID_DEMAND=7\x7FNAME_GOOD=Арматура#</Response>"
           R"(<AllCount xsi:type="xsd:int">40</AllCount><FindCount xsi:type="xsd:int">12</FindCount>)"
           R"(<ErrMsg xsi:type="xsd:string"></ErrMsg><ErrCode xsi:type="xsd:int">0</ErrCode>)"
           R"(</NS1:GetMetalSaleDemandsResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>)";
}

// A trading endpoint that records what it receives and answers as scripted.
class TradingEndpoint : public ::testing::Test {
protected:
    LoopbackServer server;
    std::mutex mutex;
    // Filled by the route handler, one entry per request, in arrival order.
    std::vector<std::string> actions;
    std::vector<std::string> bodies;
    // Read by the handler on every request, so assigning status or answer before a call scripts
    // that call's reply.
    int status = 200;
    std::string answer = SaleDemandsAnswer();
    TradingClient client;

    void SetUp() override
    {
        // The route is the base path /base followed by /soap/ITARN_SERV_WH, which is the endpoint
        // rule checked in the last test.
        server.Routes().Post("/base/soap/ITARN_SERV_WH",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 // The handler runs on the server's thread while the test reads
                                 // the vectors, so the pushes are serialised.
                                 std::lock_guard lock(mutex);
                                 actions.push_back(req.get_header_value("SOAPAction"));
                                 bodies.push_back(req.body);
                                 res.status = status;
                                 res.set_content(answer, "text/xml");
                             });
        server.Start();
        client.SetBasePath(server.Url("/base"));
        // The login time is 2024-03-05 07:00:00.250 UTC and the offset is 180 minutes. Header
        // stamps should therefore read 10:00:00.250+03:00.
        client.SetCredentials({.sessionKey = "KEY-17",
                               .loginTime = std::chrono::sys_days{std::chrono::March / 5 / 2024} +
                                            std::chrono::hours(7) + std::chrono::milliseconds(250),
                               .utcOffsetMinutes = 180});
    }
};

TEST_F(TradingEndpoint, SendsActionHeaderAndParametersAsTheServiceDispatchesThem)
{
    const SaleDemandsReply reply = client.GetMetalSaleDemands("ID_SECTION=1\x7FID_SESSION=17#");
    // The second call exists only to compare its header stamp with the first one.
    client.GetMetalSaleDemands("PAGE=2#");

    ASSERT_EQ(actions.size(), 2u);
    // SOAPAction is quoted and joins the service namespace and the operation with #.
    EXPECT_EQ(actions[0], "\"urn:UServiceWH-ITARN_SERV_WH#GetMetalSaleDemands\"");

    const RpcMessage call = ReadRequest(bodies[0]);
    EXPECT_EQ(call.ns, "urn:UServiceWH-ITARN_SERV_WH");
    EXPECT_EQ(call.operation, "GetMetalSaleDemands");
    std::vector<std::string> names;
    for (const Member& part : call.parts)
        names.push_back(part.name);
    // The request carries all six parts in this order: the in-out parameters travel with Request,
    // not only in the answer.
    EXPECT_EQ(names, (std::vector<std::string>{"Request", "Response", "AllCount", "FindCount", "ErrMsg",
                                               "ErrCode"}));
    EXPECT_EQ(call.Find("Request")->AsString(), "ID_SECTION=1\x7FID_SESSION=17#");

    const Value* header = call.Header("TAuthHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Type(), (QName{"urn:UServiceWH", "TAuthHeader"}));
    EXPECT_EQ(header->At("Account").AsString(), "KEY-17");
    EXPECT_EQ(header->At("BaseType").AsInt(), 1);
    // Computed as 07:00:00.250 UTC plus 180 minutes, which gives 10:00:00.250, written with
    // milliseconds and +03:00.
    EXPECT_EQ(header->At("TimeStamp").Text(), "2024-03-05T10:00:00.250+03:00");
    // A fresh header on every call, always stamped with the moment of login.
    EXPECT_EQ(ReadRequest(bodies[1]).Header("TAuthHeader")->At("TimeStamp").Text(),
              header->At("TimeStamp").Text());

    // Result comes from the boolean return part, the other fields from the named parts of
    // SaleDemandsAnswer.
    EXPECT_TRUE(reply.Result);
    EXPECT_EQ(reply.Response, "ID_DEMAND=7\x7FNAME_GOOD=Арматура#");
    EXPECT_EQ(reply.AllCount, 40);
    EXPECT_EQ(reply.FindCount, 12);
}

TEST_F(TradingEndpoint, FaultIsAServiceFaultWhetherSentWith200Or500)
{
    for (int faultStatus : {200, 500}) {
        // The same fault body is sent under both statuses; the status alone must not turn a fault
        // into a transport error.
        status = faultStatus;
        answer = test_support::DelphiFault("Вы не зарегистрированы в системе");
        try {
            client.CallText(TradingOperation::GetLabels, "ID_SESSION=1#");
            ADD_FAILURE() << "no fault raised for status " << faultStatus;
        } catch (const ServiceFault& fault) {
            EXPECT_STREQ(fault.what(), "Вы не зарегистрированы в системе");
        }
    }
}

TEST_F(TradingEndpoint, ErrorStatusOrBrokenBodyIsATransportError)
{
    const struct {
        int status;
        std::string body;
        // The status is expected only when HTTP itself reported an error. A 200 carrying a
        // non-SOAP page is a transport error with no status.
        std::optional<long> expectedStatus;
    } cases[] = {
        {503, "<html>busy</html>", 503},
        {500, "not xml at all", 500},
        {200, "<html><body>proxy login page</body></html>", std::nullopt},
    };
    for (const auto& c : cases) {
        status = c.status;
        answer = c.body;
        try {
            client.CallText(TradingOperation::GetLabels, "");
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const TransportError& error) {
            EXPECT_EQ(error.HttpStatus(), c.expectedStatus) << c.body;
        }
    }
}

TEST_F(TradingEndpoint, AnswerWithoutItsResultIsMalformedNotARefusal)
{
    answer = SaleDemandsAnswer();
    // Erases from the start of <return to the end of </return>, where 9 is the length of
    // "</return>", so the rest of the answer stays valid.
    answer.erase(answer.find("<return"), answer.find("</return>") + 9 - answer.find("<return"));
    try {
        client.GetMetalSaleDemands("");
        ADD_FAILURE() << "an answer without return was accepted";
    } catch (const TransportError& error) {
        // A missing result is classed as a malformed message, and the error text must name the
        // operation so the log shows which call broke.
        EXPECT_EQ(error.Failure(), TransportFailure::MalformedMessage);
        EXPECT_NE(std::string(error.what()).find("GetMetalSaleDemands"), std::string::npos) << error.what();
    }
}

TEST(TradingClient, EndpointIsBasePathWithServicePathAppendedAsIs)
{
    TradingClient client;
    // No trailing slash on the base path; the service path is appended as is, giving
    // .../metal/soap/ITARN_SERV_WH.
    client.SetBasePath("http://exchange.example/scripts/metal");
    EXPECT_EQ(client.Endpoint(), "http://exchange.example/scripts/metal/soap/ITARN_SERV_WH");
}

}  // namespace
}  // namespace ardvion::service
