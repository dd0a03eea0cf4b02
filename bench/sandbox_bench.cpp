// Sale-demand pages served per second by the training exchange on the `large`
// scenario, over real HTTP on loopback from a few client threads, beside the
// trivial GetTimeAsDouble measured in the same run: the ratio shows what the
// page itself costs, whatever the machine's noise.

#include "sandbox/engine.h"
#include "sandbox/http_server.h"
#include "service/http_transport.h"
#include "service/password_digest.h"
#include "service/soap_envelope.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

using namespace ardvion;
using service::RpcMessage;
using service::Value;

constexpr std::string_view TradingNs = "urn:UServiceWH-ITARN_SERV_WH";
constexpr int PageSize = 36;
constexpr int PagesPrepared = 32;

// The exchange served from a thread of this process, with a trader logged in and
// bound to the session.
class Exchange {
public:
    Exchange()
        : m_dir(std::filesystem::temp_directory_path() / ("ardvion-sandbox-bench-" + std::to_string(std::random_device()())))
    {
        std::filesystem::create_directories(m_dir);
        m_engine = std::make_unique<sandbox::Engine>(m_dir / "large.db");
        m_engine->Seed("large");
        m_server = std::make_unique<sandbox::HttpServer>(*m_engine);
        m_url = "http://127.0.0.1:" + std::to_string(m_server->Bind(0)) + "/soap/ITARN_SERV_WH";
        m_thread = std::thread([this] { m_server->Run(); });

        const sandbox::LoginResult login =
            m_engine->LoginByPassword(BenchLogin, service::PasswordDigest(BenchPassword));
        if (!login.Ok)
            throw std::runtime_error("bench login refused: " + login.Error);
        m_key = login.User.SessionKey;
        m_sessionId = m_engine->Sessions().front().Id;
        const sandbox::CallContext context{login.User.TraderId, m_key};
        m_engine->Call(service::TradingOperation::SetSessionForTrader, context, SessionFields() + "#");
    }

    ~Exchange()
    {
        m_server->Stop();
        m_thread.join();
        m_server.reset();
        m_engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    const std::string& Url() const { return m_url; }

    std::string Envelope(std::string_view operation, std::vector<service::Member> parts) const
    {
        Value header = Value::Struct({"urn:UServiceWH", "TAuthHeader"});
        header.Add("Account", Value::String(m_key));
        header.Add("BaseType", Value::Int(1));
        header.Add("TimeStamp", Value::DateTime(std::chrono::system_clock::now(), 180));
        return service::WriteRequest({std::string(TradingNs), std::string(operation), {{"TAuthHeader", header}}, std::move(parts)});
    }

    std::string SaleDemandPage(int page) const
    {
        const std::string request = SessionFields() + "\x7FUPDATE=1\x7F" + "CUR_DEMAND=" + std::to_string(page * PageSize)
                                    + "\x7F" + "COUNT_DEMANDS=" + std::to_string(PageSize) + "#";
        return Envelope("GetMetalSaleDemands",
                        {{"Request", Value::String(request)}, {"Response", Value::String("")},
                         {"AllCount", Value::Int(0)}, {"FindCount", Value::Int(0)},
                         {"ErrMsg", Value::String("")}, {"ErrCode", Value::Int(0)}});
    }

private:
    static constexpr const char* BenchLogin = "seller1";
    static constexpr const char* BenchPassword = "seller1";

    std::string SessionFields() const { return "ID_SECTION=1\x7FID_SESSION=" + std::to_string(m_sessionId); }

    std::filesystem::path m_dir;
    std::unique_ptr<sandbox::Engine> m_engine;
    std::unique_ptr<sandbox::HttpServer> m_server;
    std::thread m_thread;
    std::string m_url;
    std::string m_key;
    int m_sessionId = 0;
};

Exchange& TheExchange()
{
    static Exchange exchange;
    return exchange;
}

// Posts the envelopes in turn over one kept-alive connection and reads each answer.
void Serve(benchmark::State& state, std::string_view operation, const std::vector<std::string>& envelopes)
{
    service::HttpTransport transport;
    const std::string action = service::SoapAction(TradingNs, operation);
    std::size_t next = 0;
    for (auto _ : state) {
        const service::HttpResponse response = transport.PostSoap(TheExchange().Url(), action, envelopes[next]);
        const RpcMessage answer = service::ReadResponse(response.body);
        benchmark::DoNotOptimize(answer.parts.size());
        next = (next + 1) % envelopes.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetTimeAsDouble(benchmark::State& state)
{
    Serve(state, "GetTimeAsDouble", {TheExchange().Envelope("GetTimeAsDouble", {})});
}

void BM_SaleDemandPage(benchmark::State& state)
{
    std::vector<std::string> pages;
    for (int page = 0; page < PagesPrepared; ++page)
        pages.push_back(TheExchange().SaleDemandPage(page));
    const RpcMessage first = service::ReadResponse(
        service::HttpTransport().PostSoap(TheExchange().Url(), service::SoapAction(TradingNs, "GetMetalSaleDemands"), pages[0]).body);
    const Value* found = first.Find("FindCount");
    if (found == nullptr || found->AsInt() == 0) {
        state.SkipWithError(("no sale demands: " + first.Find("ErrMsg")->AsString()).c_str());
        return;
    }
    Serve(state, "GetMetalSaleDemands", pages);
}

BENCHMARK(BM_GetTimeAsDouble)->Iterations(2000)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_SaleDemandPage)->Iterations(300)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
