// The real ardvion-sandbox program on a free loopback port, called over HTTP with
// the service layer's SOAP code and with an independent SOAP client (Perl SOAP::Lite).

#include "sandbox/exchange_services.h"
#include "sandbox_test_support.h"
#include "service/http_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <map>

namespace ardvion::sandbox {
namespace {

using namespace test_support;
using service::RpcMessage;
using service::Value;

// Runs the sandbox server as a separate process on a loopback port and checks it from outside,
// over HTTP, through the service layer's SOAP writer and reader, through raw envelopes, through
// its admin command line and through a Perl SOAP::Lite script. The SandboxServer fixture starts
// one process per suite and hands each test the URL, database path, login and trading helpers.
// Tests on that fixture share one database, so a test that changes shared state fixes what it
// relies on itself. The lifecycle and command-line tests start their own processes instead.
constexpr std::string_view SoftwareId = "{50A5F9C2-7A75-4577-B795-D245F96AB005}";
constexpr std::string_view DirectoryPath = "/scripts/PathLoaderSrv.dll/soap/IPathLoaderSrv";

// Yields the text of the answer's "Response" part, or an empty string when the answer has none, so
// callers can search it without a null check.
std::string ResponseText(const SoapExchange& exchange)
{
    const Value* response = exchange.answer.Find("Response");
    return response == nullptr ? std::string() : response->AsString();
}

// One exchange for the whole suite: it is only read, apart from the tests that
// say so and start their own.
class SandboxServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        s_sandbox = std::make_unique<SandboxProcess>(s_dir->Path() / "exchange.db", "demo",
                                                     std::vector<std::string>{"--version", "2.0.0.0"});
    }
    // Reset in reverse order of creation, so the process goes before the directory its database
    // lives in.
    static void TearDownTestSuite()
    {
        s_sandbox.reset();
        s_dir.reset();
    }

    static std::string Url(std::string_view path) { return s_sandbox->BaseUrl() + std::string(path); }
    // The same file SetUpTestSuite gave the server; admin commands act on the running server
    // through it.
    static std::string DbFile() { return (s_dir->Path() / "exchange.db").string(); }

    // A failed login is reported with EXPECT, not ASSERT, so the caller still gets whatever key
    // the answer holds and fails later at its own checks.
    static std::string Login(const std::string& login = DemoTraderLogin, const std::string& password = DemoTraderPassword)
    {
        const SoapExchange exchange = CallSoap(Url("/soap/ILoginSRV"), PasswordLoginCall(login, password));
        EXPECT_EQ(exchange.fault, "");
        return exchange.Part("AuthorizedUserData").At("SessionKey").AsString();
    }

    // Posts a text-style trading call that carries the session key in its header.
    static SoapExchange Trading(std::string_view operation, std::string request, const std::string& key)
    {
        return CallSoap(Url("/soap/ITARN_SERV_WH"), TradingTextCall(operation, std::move(request), key));
    }

    // Static inline members live for the whole suite, which lets the static setup fill them and
    // every test read them.
    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::unique_ptr<SandboxProcess> s_sandbox;
};

TEST_F(SandboxServer, DirectoryNamesTheServicesOfThisServer)
{
    // Asks the directory service for its paths and menu for the known application id; the empty
    // MenuID is sent as given.
    RpcMessage call{"urn:uPathLoaderIntf-IPathLoaderSrv", "GetDllPathAndMenu", {},
                    {{"SoftwareID", Value::String(std::string(SoftwareId))}, {"MenuID", Value::String("")}}};
    const SoapExchange found = CallSoap(Url(DirectoryPath), call);
    ASSERT_EQ(found.status, 200);
    EXPECT_TRUE(found.answer.Return()->AsBoolean());
    EXPECT_FALSE(found.Part("Menu").AsString().empty());
    const std::string paths = found.Part("Paths").AsString();
    // When Paths has no newline, find gives npos and substr keeps the whole text as the first
    // line.
    const std::string firstLine = paths.substr(0, paths.find('\n'));
    // Three tabs means four tab-separated fields on a line.
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), '\t'), 3) << firstLine;
    EXPECT_TRUE(firstLine.starts_with(s_sandbox->BaseUrl())) << firstLine;
    // No "{BASE}" placeholder may remain; each path must already carry the real base URL.
    EXPECT_EQ(paths.find("{BASE}"), std::string::npos);
    EXPECT_EQ(found.answer.parts[1].name, "Menu");  // out parameters in declaration order

    // parts[0] is SoftwareID; with it empty the server answers false and says why in Msg.
    call.parts[0].value = Value::String("");
    const SoapExchange refused = CallSoap(Url(DirectoryPath), call);
    EXPECT_FALSE(refused.answer.Return()->AsBoolean());
    EXPECT_EQ(refused.Part("Msg").AsString(), "Не задан идентификатор приложения");
}

TEST_F(SandboxServer, UpdateServiceTellsCurrentFromOutdatedVersions)
{
    // Each call sends the version under test, with strErrMsg and iErrCode as in-out parts that the
    // answer fills.
    const auto check = [](std::string version) {
        RpcMessage call{"urn:UpdateSrvIntf-IUpdateSrv", "CheckVersionNew", {},
                        {{"strSoftwareID", Value::String(std::string(SoftwareId))},
                         {"strVersion", Value::String(std::move(version))},
                         {"strErrMsg", Value::String("")}, {"iErrCode", Value::Int(0)}}};
        return CallSoap(Url("/soap/IUpdateSrv"), call);
    };
    // Equal to the --version the suite started the server with, so error code 0.
    EXPECT_EQ(check("2.0.0.0").Part("iErrCode").AsInt(), 0);
    const SoapExchange outdated = check("1.0.0.1");
    // An older version gets code 2, and strErrMsg carries the current version instead of an error
    // text.
    EXPECT_EQ(outdated.Part("iErrCode").AsInt(), 2);
    EXPECT_EQ(outdated.Part("strErrMsg").AsString(), "2.0.0.0");

    RpcMessage link{"urn:UpdateSrvIntf-IUpdateSrv", "GetDownloadLinkNew", {},
                    {{"strSoftwareID", Value::String(std::string(SoftwareId))},
                     {"strErrMsg", Value::String("")}, {"iErrCode", Value::Int(0)}}};
    const SoapExchange download = CallSoap(Url("/soap/IUpdateSrv"), link);
    EXPECT_EQ(download.Part("iErrCode").AsInt(), 0);
    // The download link must be filled in and, like the directory paths, have no placeholder left.
    EXPECT_FALSE(download.answer.Return()->AsString().empty());
    EXPECT_EQ(download.answer.Return()->AsString().find("{BASE}"), std::string::npos);
}

TEST_F(SandboxServer, PasswordLoginAnswersWithAMultiReferencedRecord)
{
    const SoapExchange login = CallSoap(Url("/soap/ILoginSRV"), PasswordLoginCall(DemoTraderLogin, DemoTraderPassword));
    ASSERT_EQ(login.status, 200);
    const Value& user = login.Part("AuthorizedUserData");
    // The session key is only checked for length, at least 16 characters.
    EXPECT_EQ(user.At("SessionKey").AsString().size() >= 16, true);
    EXPECT_GT(user.At("IDTrader").AsInt(), 0);
    EXPECT_GT(user.At("IDFirm").AsInt(), 0);
    EXPECT_GT(user.At("IDRole").AsInt(), 0);
    // the record follows the response element in the Body, referred to by href
    const auto responseStart = login.body.find("LoginByPasswordResponse>");
    const auto responseEnd = login.body.find("LoginByPasswordResponse>", responseStart + 1);
    const auto reference = login.body.find("<AuthorizedUserData href=\"#1\"/>");
    const auto record = login.body.find(":TAuthorizedUserData id=\"1\"");
    ASSERT_NE(responseEnd, std::string::npos) << login.body;
    EXPECT_GT(reference, responseStart) << login.body;
    EXPECT_LT(reference, responseEnd) << login.body;
    // Checking the record comes after the closing tag alone would also pass for npos, the largest
    // value, so the next line checks it was found.
    EXPECT_GT(record, responseEnd) << login.body;
    EXPECT_NE(record, std::string::npos) << login.body;
}

TEST_F(SandboxServer, RefusedLoginIsAFaultSentWith200)
{
    // Wrong password, unknown login and both empty all get the same fault text, so the reply does
    // not tell one case from another.
    for (const auto& [login, password] : std::vector<std::pair<std::string, std::string>>{
             {DemoTraderLogin, "wrong"}, {"nobody", DemoTraderPassword}, {"", ""}}) {
        const SoapExchange refused = CallSoap(Url("/soap/ILoginSRV"), PasswordLoginCall(login, password));
        // A refused login is a SOAP fault, yet the HTTP status stays 200.
        EXPECT_EQ(refused.status, 200) << login;
        EXPECT_EQ(refused.fault, "Неверное имя пользователя или пароль") << login;
    }
}

TEST_F(SandboxServer, TradingCallsWithTheSessionKeyAreAnswered)
{
    const std::string key = Login();
    const SoapExchange sessions = Trading("GetSessions", "ID_SECTION=1#", key);
    ASSERT_EQ(sessions.fault, "");
    EXPECT_TRUE(sessions.answer.Return()->AsBoolean());
    // The Response text is field=value pairs; at least one session must be listed.
    EXPECT_NE(ResponseText(sessions).find("ID_SESSION="), std::string::npos);
    EXPECT_EQ(sessions.Part("ErrCode").AsInt(), 0);

    RpcMessage clock{std::string(TradingNs), "GetTimeAsDouble", {AuthHeader(key)}, {}};
    RpcMessage serverClock{std::string(LoginNs), "GetServerDateTime", {}, {}};
    const double exchangeTime = CallSoap(Url("/soap/ITARN_SERV_WH"), clock).answer.Return()->AsDouble();
    const double loginTime = CallSoap(Url("/soap/ILoginSRV"), serverClock).answer.Return()->AsDouble();
    // The trading and login services must report clocks that agree within 1.0/24/60, about
    // 0.000694 of their unit.
    EXPECT_NEAR(exchangeTime, loginTime, 1.0 / 24 / 60);

    // a Command answers without Response; the sale list with its two counts
    RpcMessage reset{std::string(TradingNs), "ResetInterface", {AuthHeader(key)},
                     {{"ErrMsg", Value::String("")}, {"ErrCode", Value::Int(0)}}};
    const SoapExchange resetAnswer = CallSoap(Url("/soap/ITARN_SERV_WH"), reset);
    // A command has no Response part at all, while its ErrCode out part is still sent.
    EXPECT_EQ(resetAnswer.answer.Find("Response"), nullptr);
    EXPECT_NE(resetAnswer.answer.Find("ErrCode"), nullptr);
}

TEST_F(SandboxServer, TradingCallsWithoutAValidKeyGetARegistrationFault)
{
    // Built with an empty key, then stripped of its header entirely: the first of three calls,
    // followed by an empty key in a header and a key the server never issued.
    RpcMessage withoutHeader = TradingTextCall("GetSessions", "ID_SECTION=1#", "");
    withoutHeader.headers.clear();
    for (const RpcMessage& call : {withoutHeader, TradingTextCall("GetSessions", "ID_SECTION=1#", ""),
                                   TradingTextCall("GetSessions", "ID_SECTION=1#", "NO-SUCH-KEY")}) {
        const SoapExchange refused = CallSoap(Url("/soap/ITARN_SERV_WH"), call);
        EXPECT_EQ(refused.status, 200);
        // Each of the three is matched on the common word stem of the registration fault rather
        // than its full text.
        EXPECT_NE(refused.fault.find("регистр"), std::string::npos) << refused.fault;
    }
}

// Header entries are taken as a Delphi server takes them: by element name and
// namespace, and one that must be understood but is not read is a fault.
TEST_F(SandboxServer, HeaderEntriesAreMatchedByNameAndNamespace)
{
    const std::string key = Login();
    // The envelope exactly as the service layer writes it; every variant below is text edits of
    // it.
    const std::string valid =
        service::WriteRequest({std::string(TradingNs), "GetTimeAsDouble", {AuthHeader(key)}, {}});
    using Replacements = std::vector<std::pair<std::string, std::string>>;
    // Applies each replacement once, at the first place its text occurs, in the listed order.
    const auto variant = [&](const Replacements& replacements) {
        std::string text = valid;
        for (const auto& [from, to] : replacements)
            text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Adds a foreign X:Trace entry in its own namespace just before the Header closes, with the
    // given mustUnderstand value.
    const auto withEntry = [&](std::string_view mustUnderstand) {
        return variant({{"</SOAP-ENV:Header>", R"(<X:Trace xmlns:X="urn:elsewhere" SOAP-ENV:mustUnderstand=")" +
                                                   std::string(mustUnderstand) + R"(">7</X:Trace></SOAP-ENV:Header>)"}});
    };
    struct Case {
        const char* what;
        std::string envelope;
        std::string fault;  // a part of the fault text; empty: answered
    };
    // A lost prefix or a changed namespace makes the auth entry unknown, hence the registration
    // fault; mustUnderstand on the known entry is fine; an unknown entry faults, naming Trace,
    // only when marked with "1" or "true".
    const std::vector<Case> cases = {
        {"as the terminal writes it", valid, ""},
        {"unqualified",
         variant({{"<NS1:TAuthHeader ", "<TAuthHeader "}, {"</NS1:TAuthHeader>", "</TAuthHeader>"}}), "регистр"},
        {"in another namespace",
         variant({{R"(xmlns:NS1="urn:UServiceWH")", R"(xmlns:NS1="urn:UServiceWH2")"}}), "регистр"},
        {"marked to be understood",
         variant({{"<NS1:TAuthHeader ", R"(<NS1:TAuthHeader SOAP-ENV:mustUnderstand="1" )"}}), ""},
        {"an unknown entry that must be understood", withEntry("1"), "Trace"},
        {"an unknown entry that must be understood (true)", withEntry("true"), "Trace"},
        {"an unknown entry that may be ignored", withEntry("0"), ""},
    };
    for (const Case& c : cases) {
        // Labels any failure in this pass with the case's name.
        SCOPED_TRACE(c.what);
        // Posted as raw text, so the envelope is not rewritten by the service layer on the way.
        const SoapExchange answer =
            PostEnvelope(Url("/soap/ITARN_SERV_WH"), std::string(TradingNs) + "#GetTimeAsDouble", c.envelope);
        EXPECT_EQ(answer.status, 200);
        if (c.fault.empty())
            EXPECT_EQ(answer.fault, "") << answer.body;
        else
            EXPECT_NE(answer.fault.find(c.fault), std::string::npos) << answer.body;
    }
}

TEST_F(SandboxServer, SignatureLoginChecksTheSignedSingleUseTempKey)
{
    // GetTempKey returns the key in its TempKey out part, sent empty.
    RpcMessage tempKeyCall{std::string(LoginNs), "GetTempKey", {}, {{"TempKey", Value::String("")}}};
    const auto newTempKey = [&] { return CallSoap(Url("/soap/ILoginSRV"), tempKeyCall).Part("TempKey").AsString(); };
    const auto login = [&](const std::string& tempKey, const std::string& signature) {
        return CallSoap(Url("/soap/ILoginSRV"), SignatureLoginCall(tempKey, signature));
    };
    const TestSigner seller("seller1");

    const std::string tempKey = newTempKey();
    // Two requests in a row must yield different keys.
    EXPECT_NE(tempKey, newTempKey());
    // seller1 signs the temp key itself; the answer carries the session record and the signer's
    // certificate data.
    const SoapExchange accepted = login(tempKey, seller.SignatureText(tempKey));
    ASSERT_EQ(accepted.fault, "") << accepted.body;
    const std::string sessionKey = accepted.Part("AuthorizedUserData").At("SessionKey").AsString();
    EXPECT_EQ(accepted.Part("SignerCertificateData").At("ProviderType").AsInt(), 99999);
    // A key from signature login works on trading just as one from password login does.
    EXPECT_EQ(Trading("GetSessions", "ID_SECTION=1#", sessionKey).fault, "");

    const std::string fresh = newTempKey();
    // Every login here runs while the vector is built, in listed order, before any check; five of
    // them share fresh and each expects its own reason.
    const std::vector<std::pair<SoapExchange, std::string>> refusals = {
        {login(tempKey, seller.SignatureText(tempKey)), "Временный ключ недействителен"},  // used once already
        {login(fresh, seller.SignatureText("another text")), "Подпись временного ключа неверна"},
        {login(fresh, TestSigner("stranger").SignatureText(fresh)), "Сертификат не зарегистрирован на бирже"},
        {login(fresh, TestSigner("seller1", -30, -1).SignatureText(fresh)), "Сертификат подписи недействителен"},
        {login(fresh, "99999!!!AAAA"), "Подпись временного ключа не распознана"},
        {login(fresh, seller.SignatureText(fresh).substr(8)), "нет типа криптопровайдера"},
    };
    for (const auto& [refused, reason] : refusals) {
        EXPECT_EQ(refused.status, 200);
        EXPECT_NE(refused.fault.find(reason), std::string::npos) << refused.fault;
    }
}

// Faults raised inside an operation come with 200; a request that never reaches an operation comes
// with 500, as each case here does.
TEST_F(SandboxServer, RequestsThatReachNoOperationGetTheDispatchFaultWith500)
{
    const std::string valid = service::WriteRequest(TradingTextCall("GetSessions", "ID_SECTION=1#", "x"));
    std::string unknownOperation = valid;
    // 11 is the length of "GetSessions", replaced by "NoSuchThing", also 11 characters, so the
    // envelope stays well formed.
    unknownOperation.replace(unknownOperation.find("GetSessions"), 11, "NoSuchThing");
    const std::string trading(TradingNs);
    // An action of another interface, an unknown operation, a body that is not XML, and an empty
    // body.
    const std::array<std::pair<std::string, std::string>, 4> cases = {{
        {"urn:LoginIntf-ILogin#GetSessions", valid},  // another interface's action
        {trading + "#NoSuchThing", unknownOperation},
        {trading + "#GetSessions", "this is not XML"},
        {trading + "#GetSessions", ""},
    }};
    for (const auto& [action, body] : cases) {
        const SoapExchange refused = PostEnvelope(Url("/soap/ITARN_SERV_WH"), action, body);
        EXPECT_EQ(refused.status, 500) << action << ' ' << body;
        EXPECT_FALSE(refused.fault.empty()) << refused.body;
    }
}

TEST_F(SandboxServer, WrongParameterTypeIsAFaultOfTheOperation)
{
    // iBaseType is declared xsd:int but holds "one", so reading the parameter fails inside the
    // operation.
    RpcMessage call{"urn:UpdateSrvIntf-IUpdateSrv", "CheckVersion", {},
                    {{"strModuleName", Value::String("ardvion")}, {"strVersion", Value::String("1.0.0.1")},
                     {"iBaseType", Value::Scalar(service::XsdType("int"), "one")}, {"iSection", Value::Int(1)},
                     {"strErrMsg", Value::String("")}, {"iErrCode", Value::Int(0)}}};
    const SoapExchange refused = CallSoap(Url("/soap/IUpdateSrv"), call);
    // A failure inside the operation is a fault at 200, unlike the dispatch failures above.
    EXPECT_EQ(refused.status, 200);
    EXPECT_NE(refused.fault.find("Неверный параметр"), std::string::npos) << refused.fault;
}

TEST_F(SandboxServer, HttpLevelRefusals)
{
    service::HttpTransport transport;
    // An unknown service path is refused at the HTTP level with 404.
    EXPECT_EQ(transport.PostSoap(Url("/soap/INothing"), "urn:x#y", "<a/>").status, 404);
    // 9 * 1024 * 1024 = 9,437,184 bytes, expected to be refused with 413 before any SOAP is read.
    const std::string huge(9 * 1024 * 1024, 'x');
    EXPECT_EQ(transport.PostSoap(Url("/soap/ITARN_SERV_WH"), std::string(TradingNs) + "#GetSessions", huge).status,
              413);
    // still serving
    RpcMessage clock{std::string(LoginNs), "GetServerDateTime", {}, {}};
    // After both refusals the same process still answers an ordinary call.
    EXPECT_EQ(CallSoap(Url("/soap/ILoginSRV"), clock).status, 200);
}

TEST_F(SandboxServer, IndependentSoapLiteClientLogsInAndTrades)
{
    // Arguments are wrapped in single quotes for the shell that popen starts, and stderr is merged
    // so any error output reaches the failure message.
    const std::string command = std::string("perl ") + ARDVION_SOAP_LITE_CLIENT + " '" + s_sandbox->BaseUrl()
                                + "' '" + DemoTraderLogin + "' '" + DemoTraderPassword
                                + "' GetSessions 'ID_SECTION=1#' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> read;
    std::string all;
    char line[4096];
    // Each fgets reads at most 4095 characters, ending after a newline; every chunk is also kept
    // whole in all.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        all += text;
        // Without dropping the newline it would end up inside the value.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            read[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // pclose gives the script's exit status; anything but 0 fails with the full output shown.
    ASSERT_EQ(pclose(pipe), 0) << all;
    ASSERT_EQ(read.count("fault"), 0u) << all;
    // Both times only have to parse as numbers above 40000.
    EXPECT_GT(std::stod(read["server_time"]), 40000.0) << all;
    EXPECT_GT(std::stod(read["exchange_time"]), 40000.0) << all;
    EXPECT_FALSE(read["session_key"].empty()) << all;
    EXPECT_EQ(read["return"], "1") << all;  // SOAP::Lite reads xsd:boolean true as 1
    EXPECT_NE(read["response"].find("ID_SESSION="), std::string::npos) << all;
    EXPECT_EQ(read["errcode"], "0") << all;
}

TEST_F(SandboxServer, AdminCommandsDriveTheRunningServer)
{
    const std::string key = Login();
    // Prefixes every admin command with the suite's database file, so it acts on the running
    // server's data.
    const auto admin = [](std::vector<std::string> command) {
        command.insert(command.begin(), {"admin", "--db", DbFile()});
        return RunSandboxProgram(command);
    };

    const ProgramRun notice = admin({"notice", "Торги", "продлены"});
    ASSERT_EQ(notice.exitCode, 0) << notice.output;
    RpcMessage notices{"urn:VELTInfoIntf-IVELTInfo", "GetNotices", {},
                       {{"Request", Value::String(std::string(SoftwareId))}}};
    const SoapExchange posted = CallSoap(Url("/soap/IVELTInfo"), notices);
    EXPECT_TRUE(posted.answer.Return()->AsBoolean());
    // The two words given as separate arguments come back in the notice joined by a space.
    EXPECT_NE(ResponseText(posted).find("Торги продлены"), std::string::npos) << ResponseText(posted);

    const ProgramRun sessions = admin({"sessions"});
    ASSERT_EQ(sessions.exitCode, 0) << sessions.output;
    // atoi reads the leading number of the output, taken as a session id; it must be positive.
    const int sessionId = std::atoi(sessions.output.c_str());
    ASSERT_GT(sessionId, 0) << sessions.output;
    // Fields are joined by the 0x7F byte and the request ends with '#', as in every request in
    // this file.
    const std::string request = "ID_SECTION=1\x7FID_SESSION=" + std::to_string(sessionId) + "#";
    const std::string session = std::to_string(sessionId);
    // Each call asks the server afresh, so the state reflects the admin command just run.
    const auto sessionState = [&] { return ResponseText(Trading("GetNewSessionTime", request, key)); };
    // Each admin command is paired with the field text it must leave in the session state;
    // start-time is written with the date first and comes back with day before month and seconds
    // added.
    const std::vector<std::pair<std::vector<std::string>, std::string>> steps = {
        {{"stage", session, "7"}, "STAGE=7"},
        {{"stop", session}, "STOP=1"},
        {{"resume", session}, "STOP=0"},
        {{"start-time", session, "2030-01-02T10:30"}, "START_TIME=02/01/2030 10:30:00"},
        {{"admission", session, "0"}, "ADMISSION=0"},
    };
    for (const auto& [command, seen] : steps) {
        const ProgramRun run = admin(command);
        ASSERT_EQ(run.exitCode, 0) << command[0] << ": " << run.output;
        // The message after << is evaluated only on failure, when sessionState asks the server
        // once more.
        EXPECT_NE(sessionState().find(seen), std::string::npos) << command[0] << ": " << sessionState();
    }
    const ProgramRun placed = admin({"demands", session, "25"});
    ASSERT_EQ(placed.exitCode, 0) << placed.output;
    EXPECT_NE(placed.output.find("подано заявок 25"), std::string::npos) << placed.output;
    // Zero demands is refused with exit code 1.
    EXPECT_EQ(admin({"demands", session, "0"}).exitCode, 1);
    const ProgramRun message = admin({"message", session, "all", "Приём", "продлён"});
    ASSERT_EQ(message.exitCode, 0) << message.output;
    const std::string received =
        ResponseText(Trading("ReceiveMessage", "ID_SECTION=1\x7FID_SESSION=" + session + "\x7FID_MSG=0#", key));
    // A message sent to all is read back by a trader from message id 0 with the sender and
    // recipient ids shown.
    EXPECT_NE(received.find("ID_FROM=-2\x7FID_TO=-1"), std::string::npos) << received;
    EXPECT_NE(received.find("MSG_TEXT=Приём продлён"), std::string::npos) << received;
    // Exit code 1 marks commands refused for their data (unknown recipient, unknown session,
    // unknown key); exit code 2 marks malformed arguments such as "seven" or a version that is not
    // four numbers.
    EXPECT_EQ(admin({"message", session, "nobody", "текст"}).exitCode, 1);
    EXPECT_EQ(admin({"stage", session, "seven"}).exitCode, 2);
    EXPECT_EQ(admin({"version", "3.0"}).exitCode, 2);
    EXPECT_EQ(admin({"stage", "999", "7"}).exitCode, 1);

    const ProgramRun expired = admin({"expire-key", key});
    ASSERT_EQ(expired.exitCode, 0) << expired.output;
    // After expire-key the same key gets the registration fault on its next call.
    EXPECT_NE(Trading("GetSessions", "ID_SECTION=1#", key).fault.find("регистр"), std::string::npos);
    EXPECT_EQ(admin({"expire-key", "NO-SUCH-KEY"}).exitCode, 1);
}

TEST_F(SandboxServer, AdminCommandsMakeSubmitAgeAndCloseBlocksThatTradersAnswer)
{
    const std::string key = Login();
    // Expects exit 0 for every command; command[3] is the subcommand's name, after "admin", "--db"
    // and the file.
    const auto admin = [](std::vector<std::string> command) {
        command.insert(command.begin(), {"admin", "--db", DbFile()});
        const ProgramRun run = RunSandboxProgram(command);
        EXPECT_EQ(run.exitCode, 0) << command[3] << ": " << run.output;
        return run.output;
    };
    // Lists the blocks of session 1 and cuts out the tab-separated line that starts with the block
    // id; the match needs a newline before it, so an id on the first output line is not found.
    const auto lineOf = [&](const std::string& block) {
        const std::string all = admin({"blocks", "1"});
        const std::size_t at = all.find("\n" + block + "\t");
        // Worked example: with all = "x\n11\tA\n" and block "11", at = 1, the line starts at 2,
        // the next newline is at 6, and the length is 6 - 1 - 1 = 4, giving "11\tA".
        return at == std::string::npos ? std::string() : all.substr(at + 1, all.find('\n', at + 1) - at - 1);
    };
    // "Блок на покупку 11 оформлен": the number made.
    const auto madeId = [](const std::string& said) {
        // atoi starts at the first digit and stops at the first non-digit, so "… 11 …" gives 11,
        // turned back into text for later comparisons.
        return std::to_string(std::atoi(said.c_str() + said.find_first_of("0123456789")));
    };
    const std::string buyId = madeId(admin({"buy-block", "1", "buyer1", "1001", "2"}));
    EXPECT_NE(lineOf(buyId).find("встречный к -\tвид 0\tстатус 6"), std::string::npos)
        << "a buy block answers none: " << lineOf(buyId);
    // Status moves from 6 to 7 and the exposure time starts to show.
    admin({"submit-block", buyId, "10"});
    EXPECT_NE(lineOf(buyId).find("статус 7\tэкспозиция 00:"), std::string::npos) << lineOf(buyId);
    // Aging the block moves it to status 8 with the exposure time run down to zero.
    admin({"age-block", buyId, "11"});
    EXPECT_NE(lineOf(buyId).find("статус 8\tэкспозиция 00:00:00"), std::string::npos) << lineOf(buyId);
    // A sale block made by the admin command points at the buy block, with kind 2 and status 6.
    const std::string saleId = madeId(admin({"sale-block", buyId, "seller1", "2"}));
    EXPECT_NE(lineOf(saleId).find("встречный к " + buyId + "\tвид 2\tстатус 6"), std::string::npos) << lineOf(saleId);
    admin({"close-block", saleId});
    EXPECT_NE(lineOf(saleId).find("статус 9"), std::string::npos) << lineOf(saleId);

    // A seller answers the block over SOAP: a Text answer carries the new block,
    // a command's refusal its reason. The suite's exchange is shared and another
    // test moves its stage, so the stage both sides trade blocks in is fixed here.
    admin({"stage", "1", "24"});
    const SoapExchange answered =
        Trading("AddSaleBlock", "ID_SECTION=1\x7FID_SESSION=1\x7F" "BUY_BLOCK=" + buyId + "#", key);
    ASSERT_EQ(answered.fault, "");
    EXPECT_TRUE(answered.answer.Return()->AsBoolean()) << answered.body;
    const std::string response = ResponseText(answered);  // "ID_BLOCK=n#"
    // Takes the text between '=' and '#': in "ID_BLOCK=15#" '=' is at 8 and '#' at 11, giving
    // substr(9, 2) = "15".
    const std::string counterId = response.substr(response.find('=') + 1, response.find('#') - response.find('=') - 1);
    EXPECT_NE(lineOf(counterId).find("встречный к " + buyId), std::string::npos) << response;
    // Sending the new counter block on to tenders is refused as a command, with false, ErrCode 1
    // and a reason in ErrMsg, not as a fault.
    const SoapExchange empty =
        Trading("AddSaleBlockInTenders", "ID_SECTION=1\x7FID_SESSION=1\x7FID_BLOCK=" + counterId + "#", key);
    EXPECT_FALSE(empty.answer.Return()->AsBoolean());
    EXPECT_EQ(empty.Part("ErrCode").AsInt(), 1);
    EXPECT_NE(empty.Part("ErrMsg").AsString().find("нет заявок"), std::string::npos) << empty.body;

    admin({"weight-limit", "1", "25"});
    // The weight limit set by the admin command shows in the session's parameters.
    EXPECT_NE(ResponseText(Trading("GetSessionParams", "ID_SECTION=1\x7FID_SESSION=1#", key)).find("LIMIT_WEIGHT_GOOD=25"),
              std::string::npos);
    // Unlike admin above, this returns the exit code without expecting 0.
    const auto refused = [](std::vector<std::string> command) {
        command.insert(command.begin(), {"admin", "--db", DbFile()});
        return RunSandboxProgram(command).exitCode;
    };
    EXPECT_EQ(refused({"sale-block", buyId, "seller1", "4"}), 1) << "kinds are 1 to 3";
    EXPECT_EQ(refused({"sale-block", buyId, "seller2", "1"}), 1) << "the other firm offers nothing at that warehouse";
    EXPECT_EQ(refused({"submit-block", "999"}), 1);
    // age-block without its second argument is a malformed call, hence exit code 2 rather than 1.
    EXPECT_EQ(refused({"age-block", buyId}), 2);
}

TEST(SandboxLifecycle, StopsWithExitZeroOnSigtermAndSigintAndKeepsTheState)
{
    TempDir dir;
    const auto db = dir.Path() / "exchange.db";
    std::string key;
    // Both signals run against the same database; the key is taken only in the first round.
    for (const int signal : {SIGTERM, SIGINT}) {
        SandboxProcess sandbox(db, "demo");
        const std::string login = sandbox.BaseUrl() + "/soap/ILoginSRV";
        const std::string trading = sandbox.BaseUrl() + "/soap/ITARN_SERV_WH";
        // The key comes from the first process; in the second round it is used against a freshly
        // started process on the same file.
        if (key.empty())
            key = CallSoap(login, PasswordLoginCall(DemoTraderLogin, DemoTraderPassword))
                      .Part("AuthorizedUserData").At("SessionKey").AsString();
        // the key issued before the restart is still known after it
        const SoapExchange sessions = CallSoap(trading, TradingTextCall("GetSessions", "ID_SECTION=1#", key));
        EXPECT_EQ(sessions.fault, "");
        // Terminate sends the signal; exit code 0 and a "stopped" line mark an orderly stop for
        // both SIGTERM and SIGINT.
        EXPECT_EQ(sandbox.Terminate(signal), 0) << sandbox.Output();
        EXPECT_NE(sandbox.Output().find("stopped"), std::string::npos) << sandbox.Output();
    }
    // a clean stop leaves no write-ahead log behind
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "exchange.db-wal")
                 && std::filesystem::file_size(dir.Path() / "exchange.db-wal") > 0);
}

TEST(SandboxCommandLine, WrongCallsAreRefusedWithAReason)
{
    TempDir dir;
    const std::string db = (dir.Path() / "x.db").string();
    // Each call is wrong in one way and must exit non-zero with its reason; 70000 lies outside the
    // port range, while port 0 is accepted by the other cases.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--db", db, "--scenario", "demo"}, "Не задан порт"},
        {{"--port", "70000", "--db", db, "--scenario", "demo"}, "Порт должен быть числом"},
        {{"--port", "0", "--db", db}, "Не задан сценарий"},
        {{"--port", "0", "--db", db, "--scenario", "demo", "--version", "1.2"}, "четырёх чисел"},
        {{"--port", "0", "--db", db, "--scenario", "demo", "--colour"}, "Неизвестный параметр: --colour"},
        {{"admin", "--db", db, "sessions"}, "Файл базы данных не найден"},
        {{"admin", "sessions"}, "Не задан файл базы данных"},
    };
    for (const auto& [args, reason] : cases) {
        const ProgramRun run = RunSandboxProgram(args);
        EXPECT_NE(run.exitCode, 0) << reason;
        EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
    }
    // An unknown scenario gets past argument checks and fails with exit code 1.
    const ProgramRun unknownScenario = RunSandboxProgram({"--port", "0", "--db", db, "--scenario", "nonsense"});
    EXPECT_EQ(unknownScenario.exitCode, 1) << unknownScenario.output;
}

TEST(SandboxCommandLine, HelpNamesEveryAdminCommand)
{
    const ProgramRun help = RunSandboxProgram({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // Each command must appear after eight spaces of indentation, so a mention elsewhere in the
    // help text does not count.
    for (const char* command : {"sessions", "stage", "stop", "resume", "start-time", "admission", "demands",
                                "expire-key", "notice", "message", "version", "directory-entry"})
        EXPECT_NE(help.output.find(std::string("        ") + command), std::string::npos) << command;
}

}  // namespace
}  // namespace ardvion::sandbox
