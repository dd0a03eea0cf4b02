/*
 * Drives LoginClient and VELTInfoClient against a loopback server that records each SOAPAction and
 * request body and answers with a scripted status and text. Each test sets answer and status,
 * calls a client method, checks the parsed result, then decodes the last recorded body with
 * ReadRequest to check what was sent. Answers are built from a shared envelope opening, a body
 * opening that declares the NS1 to NS3 prefixes, and a user record several tests reuse. A last
 * test checks the texts FailureReport gives for transport errors and other exceptions.
 */
#include "service/errors.h"
#include "service/failure_report.h"
#include "service/login_service.h"
#include "service/notice_service.h"
#include "service/soap_envelope.h"

#include "delphi_answers.h"
#include "http_test_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ardvion::service {
namespace {

using test_support::LoopbackServer;

// Declares the NS1, NS2 and NS3 prefixes that the scripted answer bodies use.
constexpr const char* BodyOpen =
    R"(<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" )"
    R"(xmlns:NS1="urn:LoginIntf-ILogin" xmlns:NS2="urn:LoginClasses" xmlns:NS3="urn:CryptoClasses">)";

// Carries id="1", so any href="#1" in an answer resolves to this record. The tests check its key,
// identifiers and warning text.
constexpr const char* UserRecord =
    R"(<NS2:TAuthorizedUserData id="1" xsi:type="NS2:TAuthorizedUserData">)"
    R"(<SessionKey xsi:type="xsd:string">K-7f3a</SessionKey><IDTrader xsi:type="xsd:int">12</IDTrader>)"
    R"(<IDFirm xsi:type="xsd:int">4</IDFirm><IDRole xsi:type="xsd:int">5</IDRole>)"
    R"(<ErrorCode xsi:type="xsd:int">3</ErrorCode><WarningMessage xsi:type="xsd:string">Пароль устареет</WarningMessage>)"
    R"(<IDLanguage xsi:type="xsd:string">ru</IDLanguage></NS2:TAuthorizedUserData>)";

// Wraps a body in the shared envelope opening and BodyOpen, then closes both elements.
std::string Envelope(const std::string& body)
{
    return std::string(test_support::DelphiEnvelopeOpen) + BodyOpen + body +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A login server that records what it receives and answers as scripted.
class LoginEndpointTest : public ::testing::Test {
protected:
    LoopbackServer server;
    // Guards actions and bodies, which the handler fills on the server's thread while the test
    // thread reads them.
    std::mutex mutex;
    std::vector<std::string> actions;
    std::vector<std::string> bodies;
    int status = 200;
    std::string answer;
    LoginClient client;

    void SetUp() override
    {
        // A single handler serves both routes, so login and notice calls record into the same
        // vectors.
        const auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            actions.push_back(req.get_header_value("SOAPAction"));
            bodies.push_back(req.body);
            res.status = status;
            res.set_content(answer, "text/xml");
        };
        // The client appends /soap/ILoginSRV to the login URL it was given, as the Endpoint check
        // below expects.
        server.Routes().Post("/login/soap/ILoginSRV", record);
        server.Routes().Post("/notices/soap/IVELTInfo", record);
        server.Start();
        // Blanks and control characters around the address do not reach the URL.
        client.SetLoginURL(" \t" + server.Url("/login") + " \r\n");
    }

    // Parses the most recent body. At least one request must have been recorded, since back() on
    // an empty vector is undefined.
    RpcMessage LastRequest()
    {
        std::lock_guard lock(mutex);
        return ReadRequest(bodies.back());
    }
};

TEST_F(LoginEndpointTest, PasswordLoginSendsTheRecordsAndReadsTheMultiReferencedAnswer)
{
    // The user record after the response element, as a Delphi server roots it,
    // and inside it, as older servers put it.
    const std::string answers[] = {
        Envelope(std::string(R"(<NS1:LoginByPasswordResponse><AuthorizedUserData href="#1"/>)"
                             R"(</NS1:LoginByPasswordResponse>)") +
                 UserRecord),
        Envelope(std::string(R"(<NS1:LoginByPasswordResponse><AuthorizedUserData href="#1"/>)") + UserRecord +
                 "</NS1:LoginByPasswordResponse>"),
    };
    // Both layouts must yield the same user fields.
    for (const auto& scripted : answers) {
        answer = scripted;
        const TAuthorizedUserData user =
            client.LoginByPassword({"trader", "1BB2852E7DD1BAC5728F8D90AAE86452", "{APP}", "1.0.0.1"});
        EXPECT_EQ(user.SessionKey, "K-7f3a");
        EXPECT_EQ(user.IDTrader, 12);
        EXPECT_EQ(user.IDFirm, 4);
        EXPECT_EQ(user.IDRole, 5);
        EXPECT_EQ(user.WarningMessage, "Пароль устареет");
    }

    // Equals the trimmed URL plus the service path, showing the blanks and control characters were
    // stripped.
    EXPECT_EQ(client.Endpoint(), server.Url("/login") + "/soap/ILoginSRV");
    EXPECT_EQ(actions.back(), "\"urn:LoginIntf-ILogin#LoginByPassword\"");
    const RpcMessage call = LastRequest();
    EXPECT_EQ(call.ns, "urn:LoginIntf-ILogin");
    // Two parts: the authorisation input and the in-out user record.
    ASSERT_EQ(call.parts.size(), 2u);
    const Value& data = call.parts[0].value;
    EXPECT_EQ(call.parts[0].name, "AuthorisationData");
    EXPECT_EQ(data.Type(), (QName{"urn:LoginClasses", "TAuthorisationData"}));
    EXPECT_EQ(data.At("Login").AsString(), "trader");
    EXPECT_EQ(data.At("Password").AsString(), "1BB2852E7DD1BAC5728F8D90AAE86452");
    EXPECT_EQ(data.At("IDApplication").AsString(), "{APP}");
    EXPECT_EQ(data.At("ApplicationVersion").AsString(), "1.0.0.1");
    // The in-out record goes out empty.
    EXPECT_EQ(call.parts[1].name, "AuthorizedUserData");
    EXPECT_EQ(call.parts[1].value.Type(), (QName{"urn:LoginClasses", "TAuthorizedUserData"}));
    EXPECT_TRUE(call.parts[1].value.Members().empty());
}

TEST_F(LoginEndpointTest, SignatureLoginSendsAnEmptyCertificateRecordAndReadsBackWhatComes)
{
    // The response points to the user record through #1 and to the certificate through #2. The
    // certificate's SubjectInfo array points to the #3 record, and IssuerInfo is an empty array.
    answer = Envelope(
        std::string(R"(<NS1:LoginByElectronicSignatureResponse><AuthorizedUserData href="#1"/>)"
                    R"(<SignerCertificateData href="#2"/></NS1:LoginByElectronicSignatureResponse>)") +
        UserRecord +
        R"(<NS3:TSignerCertificateData id="2" xsi:type="NS3:TSignerCertificateData">)"
        R"(<SerialNumber xsi:type="xsd:string">01AF</SerialNumber><PublicKey xsi:type="xsd:string"></PublicKey>)"
        R"(<ValidFrom xsi:type="xsd:double">45000.5</ValidFrom><ValidTo xsi:type="xsd:double">45365</ValidTo>)"
        R"(<ProviderType xsi:type="xsd:int">99999</ProviderType>)"
        R"(<SubjectInfo xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS3:TCertificateOIDRec[1]"><item href="#3"/></SubjectInfo>)"
        R"(<IssuerInfo xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS3:TCertificateOIDRec[0]"/>)"
        R"(</NS3:TSignerCertificateData>)"
        R"(<NS3:TCertificateOIDRec id="3" xsi:type="NS3:TCertificateOIDRec"><OIDName xsi:type="xsd:string">2.5.4.3</OIDName>)"
        R"(<OIDValue xsi:type="xsd:string">Петров</OIDValue></NS3:TCertificateOIDRec>)");

    TSignerCertificateData certificate;
    const TAuthorizedUserData user =
        client.LoginByElectronicSignature({"TK-1", "99999!!!QUJD", "{APP}", "1.0.0.1"}, certificate);
    EXPECT_EQ(user.SessionKey, "K-7f3a");
    EXPECT_EQ(certificate.SerialNumber, "01AF");
    EXPECT_EQ(certificate.ValidFrom, 45000.5);
    EXPECT_EQ(certificate.ProviderType, 99999);
    ASSERT_EQ(certificate.SubjectInfo.size(), 1u);
    EXPECT_EQ(certificate.SubjectInfo[0].OIDValue, "Петров");
    EXPECT_TRUE(certificate.IssuerInfo.empty());

    EXPECT_EQ(actions.back(), "\"urn:LoginIntf-ILogin#LoginByElectronicSignature\"");
    const RpcMessage call = LastRequest();
    ASSERT_EQ(call.parts.size(), 3u);
    EXPECT_EQ(call.parts[0].value.Type(), (QName{"urn:LoginClasses", "TAuthorisationDataEDS"}));
    EXPECT_EQ(call.parts[0].value.At("TempKey").AsString(), "TK-1");
    EXPECT_EQ(call.parts[0].value.At("TempKeySignature").AsString(), "99999!!!QUJD");
    // The third part is the in-out certificate record. It must go out with default values:
    // ProviderType 0 and SubjectInfo an empty array, not the values read back.
    const Value& sent = call.parts[2].value;
    EXPECT_EQ(call.parts[2].name, "SignerCertificateData");
    EXPECT_EQ(sent.Type(), (QName{"urn:CryptoClasses", "TSignerCertificateData"}));
    EXPECT_EQ(sent.At("ProviderType").AsInt(), 0);
    EXPECT_EQ(sent.At("SubjectInfo").Kind(), ValueKind::Array);
    EXPECT_TRUE(sent.At("SubjectInfo").Members().empty());
}

TEST_F(LoginEndpointTest, TempKeyAndServerTimeOfTheSignatureLogins)
{
    answer = Envelope(R"(<NS1:GetTempKeyResponse><TempKey xsi:type="xsd:string">7F3A-11</TempKey>)"
                      R"(</NS1:GetTempKeyResponse>)");
    EXPECT_EQ(client.GetTempKey(), "7F3A-11");
    // TempKey is an in-out parameter, so the request carries it as an empty string.
    EXPECT_EQ(LastRequest().Find("TempKey")->AsString(), "");  // in-out: sent empty

    answer = Envelope(R"(<NS1:GetServerDateTimeResponse><return xsi:type="xsd:double">45365.75</return>)"
                      R"(</NS1:GetServerDateTimeResponse>)");
    EXPECT_EQ(client.GetServerDateTime(), 45365.75);
    EXPECT_EQ(actions.back(), "\"urn:LoginIntf-ILogin#GetServerDateTime\"");
    // GetServerDateTime takes no parameters, so the request has no parts.
    EXPECT_TRUE(LastRequest().parts.empty());
}

TEST_F(LoginEndpointTest, RefusalsStatusesAndIncompleteAnswers)
{
    answer = test_support::DelphiFault("Неверное имя пользователя или пароль");
    // A fault must raise ServiceFault carrying the server's message whether it arrives with status
    // 200 or 500.
    for (int faultStatus : {200, 500}) {
        status = faultStatus;
        try {
            client.LoginByPassword({"trader", "X", "{APP}", "1"});
            ADD_FAILURE() << "no fault for status " << faultStatus;
        } catch (const ServiceFault& fault) {
            EXPECT_EQ(ReportOf(fault).Message(), "Неверное имя пользователя или пароль");
        }
    }

    // The body is not SOAP, so the error comes from the 503 status alone. The report prefixes the
    // code to a fixed text for that status.
    status = 503;
    answer = "<html>busy</html>";
    try {
        client.GetTempKey();
        ADD_FAILURE() << "no error for 503";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.HttpStatus(), 503);
        EXPECT_EQ(ReportOf(error).Message(), "(503) Сервис недоступен");
    }

    // An answer without the user record is not a login.
    status = 200;
    // A response element without the user record must be rejected as MalformedMessage rather than
    // accepted as a login.
    answer = Envelope("<NS1:LoginByPasswordResponse></NS1:LoginByPasswordResponse>");
    try {
        client.LoginByPassword({"trader", "X", "{APP}", "1"});
        ADD_FAILURE() << "an answer without user data was taken";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.Failure(), TransportFailure::MalformedMessage);
    }
}

TEST_F(LoginEndpointTest, NoticesAreAskedWithTheSoftwareIdentifier)
{
    VELTInfoClient notices;
    // Surrounding whitespace must be stripped from this URL as well.
    notices.SetURL(" " + server.Url("/notices") + "\t");
    answer = std::string(test_support::DelphiEnvelopeOpen) +
             R"(<SOAP-ENV:Body xmlns:NS1="urn:VELTInfoIntf-IVELTInfo"><NS1:GetNoticesResponse>)"
             R"(<return xsi:type="xsd:boolean">true</return><Response xsi:type="xsd:string">Первое)"
             "\n"
             R"(Второе</Response></NS1:GetNoticesResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>)";
    const NoticesReply reply = notices.GetNotices("{APP}");
    EXPECT_TRUE(reply.Result);
    // The line break inside the string value is kept.
    EXPECT_EQ(reply.Response, "Первое\nВторое");
    EXPECT_EQ(actions.back(), "\"urn:VELTInfoIntf-IVELTInfo#GetNotices\"");
    const RpcMessage call = LastRequest();
    ASSERT_EQ(call.parts.size(), 1u);  // Response is an out parameter: not sent
    EXPECT_EQ(call.parts[0].name, "Request");
    EXPECT_EQ(call.parts[0].value.AsString(), "{APP}");
}

TEST(FailureReport, MessagesOfTheStartUpServices)
{
    struct Case {
        TransportError error;
        const char* message;
    };
    // 404 and 407 map to fixed texts prefixed with the code. An unknown status such as 418 keeps
    // its reason phrase after the code. CouldNotConnect has a fixed text, and a timeout keeps the
    // transport's own message.
    const Case cases[] = {
        {TransportError("Not Found", TransportFailure::HttpStatus, 404), "(404) Ресурс не найден"},
        {TransportError("Proxy Authentication Required", TransportFailure::HttpStatus, 407),
         "(407) Необходима авторизация прокси"},
        {TransportError("I'm a teapot", TransportFailure::HttpStatus, 418), "(418) I'm a teapot"},
        {TransportError("Couldn't connect to server", TransportFailure::CouldNotConnect),
         "Невозможно установить соединение с сервером"},
        {TransportError("Timeout was reached", TransportFailure::TimedOut), "Timeout was reached"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportOf(c.error).Message(), c.message);
    // An exception other than TransportError reports its what() text unchanged.
    EXPECT_EQ(ReportOf(std::runtime_error("Ключ не найден")).Message(), "Ключ не найден");
    // A report built with a code of -1 shows its text without any prefix.
    EXPECT_EQ((FailureReport{"Нет уведомлений", -1}).Message(), "Нет уведомлений");
}

}  // namespace
}  // namespace ardvion::service
