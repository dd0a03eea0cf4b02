// Mutated envelopes and request texts, fed to the envelope reader and the
// dispatcher in-process and a few over real HTTP: every one gets an answer (a
// response or a SOAP fault), never a crash or a hang.

#include "sandbox/engine.h"
#include "sandbox/exchange_services.h"
#include "sandbox/soap_dispatcher.h"
#include "sandbox_test_support.h"
#include "service/errors.h"
#include "service/trading_operations.h"

#include <gtest/gtest.h>

#include <random>

namespace ardvion::sandbox {
namespace {

using namespace test_support;
using service::RpcMessage;
using service::Value;

// The same inputs on every run, however loaded the machine: a fixed count from a fixed seed.
constexpr int Inputs = 5000;
// The other tests use Seed + 1 and Seed + 2, so each test has its own fixed sequence of inputs.
constexpr unsigned Seed = 20261212;

// Pieces that stress an XML reader and the key=value text.
const std::vector<std::string> Snippets = {
    "<", ">", "&", "&amp;", "&#0;", "&#xD800;", "&unknown;", "]]>", "<![CDATA[x]]>", "<!DOCTYPE a [<!ENTITY e \"x\">]>",
    "href=\"#1\"", "href=\"#nowhere\"", " id=\"1\"", "xsi:nil=\"true\"", "xsi:type=\"xsd:int\"", "xmlns:NS1=\"\"",
    "</SOAP-ENV:Body>", "<SOAP-ENV:Fault>", "\x7F", "#", "=", "==", "ID_SESSION=", "99999999999999999999",
    "-1", "\xFF\xFE", "\xD0", "\r\n", std::string(1, '\0'), "<a><a><a><a><a><a><a><a>", "Ё",
};

// Every random choice comes from one mt19937 seeded in the constructor. Any change to the order or
// number of calls to Below therefore changes every later input.
class Mutator {
public:
    explicit Mutator(unsigned seed) : m_random(seed) {}

    std::string Mutate(std::string text)
    {
        // Below(4) yields 0 to 3, so each text gets 1 to 4 edits.
        const int rounds = 1 + Below(4);
        for (int round = 0; round < rounds; ++round) {
            // For non-empty text, at lies in [0, size - 1]. For empty text it is 0, and insert,
            // erase and resize at 0 stay within bounds.
            const std::size_t at = text.empty() ? 0 : Below(static_cast<int>(text.size()));
            switch (Below(6)) {
            case 0:  // flip a byte
                if (!text.empty())
                    text[at] = static_cast<char>(text[at] ^ (1 << Below(8)));
                break;
            case 1:  // cut a piece out
                // erase clamps the count to the end of the string, and a count of 0 leaves the
                // text unchanged.
                text.erase(at, static_cast<std::size_t>(Below(40)));
                break;
            case 2:  // repeat a piece
                // substr also clamps to the end, so near the end of the text less than 60 bytes
                // may be repeated.
                text.insert(at, text.substr(at, static_cast<std::size_t>(Below(60))));
                break;
            case 3:  // insert a troublesome piece
                text.insert(at, Snippets[static_cast<std::size_t>(Below(static_cast<int>(Snippets.size())))]);
                break;
            case 4:  // cut the end off
                // resize(at) drops everything from at onward; on empty text it does nothing.
                text.resize(at);
                break;
            default:  // a random byte
                // The cast can produce any byte value, NUL included.
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(Below(256)));
                break;
            }
        }
        return text;
    }

    // bound must be at least 1, because a range of (0, -1) is invalid for the distribution. Every
    // caller here passes a positive bound, and the text size is used only when the text is
    // non-empty.
    int Below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }

private:
    std::mt19937 m_random;
};

// One call the fuzzer starts from, with the path and SOAPAction it is normally sent with.
struct Sample {
    std::string path;
    std::string action;
    RpcMessage call;
};

// A valid answer is a response or a fault, and comes with 200 or 500.
void ExpectWellFormedAnswer(const HttpAnswer& answer, const std::string& request)
{
    // An ASSERT here returns only from this helper, so the caller checks HasFatalFailure to stop.
    ASSERT_TRUE(answer.status == 200 || answer.status == 500) << answer.status << " for " << request;
    // A ServiceFault means the body was a fault, which counts as a valid answer. Any other
    // exception means the body could not be read.
    try {
        service::ReadResponse(answer.body);
    } catch (const service::ServiceFault&) {
    } catch (const std::exception& unreadable) {
        FAIL() << "unreadable answer " << unreadable.what() << " for " << request;
    }
}

class SandboxFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh engine seeded with "demo", on a database in the fixture's own
        // temporary directory, with a dispatcher over its interfaces.
        m_engine = std::make_unique<Engine>(m_dir.Path() / "exchange.db");
        m_engine->Seed("demo");
        m_dispatcher = std::make_unique<SoapDispatcher>(ExchangeInterfaces(*m_engine, "http://127.0.0.1:1"));
        const RpcMessage login = PasswordLoginCall(DemoTraderLogin, DemoTraderPassword);
        const HttpAnswer answer = m_dispatcher->Handle("/soap/ILoginSRV", "", service::WriteRequest(login));
        // The login goes through the dispatcher itself, and its session key is put into the
        // trading samples.
        m_sessionKey = service::ReadResponse(answer.body).Find("AuthorizedUserData")->At("SessionKey").AsString();
    }

    std::vector<Sample> Samples() const
    {
        std::vector<Sample> samples;
        // The SOAPAction is derived from the call's namespace and operation, so each sample
        // carries the action a client would send.
        const auto add = [&samples](std::string path, RpcMessage call) {
            samples.push_back({std::move(path), service::SoapAction(call.ns, call.operation), std::move(call)});
        };
        add("/soap/ILoginSRV", PasswordLoginCall(DemoTraderLogin, DemoTraderPassword));
        add("/soap/ITARN_SERV_WH", TradingTextCall("GetSessions", "ID_SECTION=1#", m_sessionKey));
        add("/soap/ITARN_SERV_WH",
            TradingTextCall("GetMetalSaleDemands", "ID_SECTION=1\x7FID_SESSION=1\x7FPAGE=1#", m_sessionKey));
        RpcMessage directory{"urn:uPathLoaderIntf-IPathLoaderSrv", "GetDllPathAndMenu", {},
                             {{"SoftwareID", Value::String("{50A5F9C2-7A75-4577-B795-D245F96AB005}")},
                              {"MenuID", Value::String("")}}};
        add("/scripts/PathLoaderSrv.dll/soap/IPathLoaderSrv", directory);
        RpcMessage version{"urn:UpdateSrvIntf-IUpdateSrv", "CheckVersionNew", {},
                           {{"strSoftwareID", Value::String("x")}, {"strVersion", Value::String("1.0.0.1")},
                            {"strErrMsg", Value::String("")}, {"iErrCode", Value::Int(0)}}};
        add("/soap/IUpdateSrv", version);
        return samples;
    }

    TempDir m_dir;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<SoapDispatcher> m_dispatcher;
    std::string m_sessionKey;
};

// For each input, a sample is picked and its written envelope is mutated. The envelope is first
// read directly, where only TransportError may escape. It is then dispatched, with the action
// itself mutated one time in four.
TEST_F(SandboxFuzz, MutatedEnvelopesGetAnAnswer)
{
    Mutator mutator(Seed);
    const auto samples = Samples();
    for (int input = 0; input < Inputs; ++input) {
        const Sample& sample = samples[static_cast<std::size_t>(mutator.Below(static_cast<int>(samples.size())))];
        const std::string envelope = mutator.Mutate(service::WriteRequest(sample.call));
        try {
            service::ReadRequest(envelope);
        } catch (const service::TransportError&) {
            // refusing to read is fine; anything else escaping is not
        }
        const std::string action = mutator.Below(4) == 0 ? mutator.Mutate(sample.action) : sample.action;
        ExpectWellFormedAnswer(m_dispatcher->Handle(sample.path, action, envelope), envelope);
        // The loop stops at the first fatal failure, because the ASSERT in the helper leaves only
        // the helper.
        if (HasFatalFailure())
            return;
    }
}

// Mutated key=value texts are sent to random trading operations. Each answer must have status 200.
// A false boolean result must carry a non-empty ErrMsg, and faults are accepted.
TEST_F(SandboxFuzz, MutatedRequestTextsAreRefusedWithErrMsgOrAFault)
{
    Mutator mutator(Seed + 1);
    const std::vector<std::string> texts = {
        "ID_SECTION=1\x7FID_SESSION=1#",
        "ID_SECTION=1\x7FID_SESSION=1\x7FPAGE=1\x7FUPDATE=1#",
        "ID_DEMAND=1#",
        "ID_SESSION=1\x7FID_GOOD=1\x7FLOT_VALUE=10.5\x7FPRICE=100\x7FID_CURRENCY=1#",
        "ID_TO=1\x7FMESSAGE=текст#",
        "ID_SECTION=1\x7FID_SESSION=1\x7FID_BLOCK=13\x7FID_DEMAND=1000000001\x7FLOT_VALUE=1\x7FPRICE=10\x7F#",
        "ID_SECTION=1\x7FID_SESSION=1\x7FID_BLOCK_SALE=14\x7FID_BLOCK_BUY=12\x7F" "BUY_BLOCK=12#",
        "",
    };
    std::vector<service::TradingOperation> operations;
    // Every operation is listed by casting each index below the size of TradingOperationNames.
    for (std::size_t i = 0; i < service::TradingOperationNames.size(); ++i)
        operations.push_back(static_cast<service::TradingOperation>(i));

    int fed = 0;
    for (int input = 0; input < Inputs; ++input) {
        const auto operation = operations[static_cast<std::size_t>(mutator.Below(static_cast<int>(operations.size())))];
        std::string text = mutator.Mutate(texts[static_cast<std::size_t>(mutator.Below(static_cast<int>(texts.size())))]);
        RpcMessage call = TradingTextCall(service::OperationName(operation), text, m_sessionKey);
        std::string envelope;
        try {
            // Text that WriteRequest cannot put into an envelope is skipped and not counted in
            // fed.
            envelope = service::WriteRequest(call);
        } catch (const std::invalid_argument&) {
            continue;  // text that no client can send
        }
        const HttpAnswer answer = m_dispatcher->Handle("/soap/ITARN_SERV_WH", "", envelope);
        ASSERT_EQ(answer.status, 200) << text;
        try {
            const RpcMessage reply = service::ReadResponse(answer.body);
            const Value* result = reply.Return();
            ASSERT_NE(result, nullptr) << text;
            if (result->Type() == service::XsdType("boolean") && !result->AsBoolean()) {
                EXPECT_FALSE(reply.Find("ErrMsg")->AsString().empty())
                    << service::OperationName(operation) << " refused " << text << " without saying why";
            }
        } catch (const service::ServiceFault&) {
        }
        ++fed;
    }
    // More than half of the 5000 inputs, that is more than 2500, must be writable and dispatched.
    EXPECT_GT(fed, Inputs / 2) << "most texts can be sent";
}

TEST_F(SandboxFuzz, MutatedRequestsOverHttpLeaveTheServerServing)
{
    // A separate process runs over its own database file, in the same directory as the fixture's
    // engine.
    SandboxProcess sandbox(m_dir.Path() / "http.db", "demo");
    Mutator mutator(Seed + 2);
    const auto samples = Samples();
    for (int i = 0; i < 40; ++i) {
        // Samples are used in turn (i modulo the five samples), so each one is mutated 8 times
        // over the 40 requests.
        const Sample& sample = samples[static_cast<std::size_t>(i) % samples.size()];
        const std::string envelope = mutator.Mutate(service::WriteRequest(sample.call));
        const SoapExchange exchange = PostEnvelope(sandbox.BaseUrl() + sample.path, sample.action, envelope);
        EXPECT_TRUE(exchange.status == 200 || exchange.status == 500) << exchange.status;
    }
    RpcMessage clock{std::string(LoginNs), "GetServerDateTime", {}, {}};
    // After the mutated requests, a well-formed clock call must still succeed on the same process.
    const SoapExchange after = CallSoap(sandbox.BaseUrl() + "/soap/ILoginSRV", clock);
    EXPECT_EQ(after.status, 200);
    EXPECT_GT(after.answer.Return()->AsDouble(), 40000.0);
    // The process must also stop on SIGTERM with Terminate reporting 0.
    EXPECT_EQ(sandbox.Terminate(SIGTERM), 0);
}

}  // namespace
}  // namespace ardvion::sandbox
