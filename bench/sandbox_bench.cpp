// Sale-demand pages served by the training exchange at 1 000, 10 000 and 100 000
// demands, over real HTTP on loopback from one and from four client threads, beside
// a trivial cpp-httplib server that answers the same bytes at once. Pages: the
// first, the middle and the last of the whole list, the middle one sorted by price
// and the middle one of a filtered, sorted list. `Unkept` asks for a selection the
// exchange has not read yet (a price limit new every time): what the first page
// of a new filter, or the first after a change of the demands, costs.
// scripts/bench turns the figures into ratios (bench/ratios.py).

#include "sandbox/engine.h"
#include "sandbox/http_server.h"
#include "service/http_transport.h"
#include "service/password_digest.h"
#include "service/soap_envelope.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <ctime>
#include <filesystem>
#include <map>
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
constexpr int Sizes[] = {1000, 10000, 100000};
// The filter of the filtered page: about a seventh of the goods.
constexpr std::string_view Filter = "\x7FNAME_GOOD=арматура\x7FORDER_BY=2";
// Each page timed several times over: the medians stand up to a busy machine.
constexpr int Repetitions = 10;

std::string SoapAction()
{
    return service::SoapAction(TradingNs, "GetMetalSaleDemands");
}

// The exchange served from a thread of this process with `demands` sale demands,
// and a seller logged in and bound to the session.
class Exchange {
public:
    explicit Exchange(int demands)
        : m_dir(std::filesystem::temp_directory_path()
                / ("ardvion-sandbox-bench-" + std::to_string(std::random_device()())))
    {
        std::filesystem::create_directories(m_dir);
        m_engine = std::make_unique<sandbox::Engine>(m_dir / "exchange.db");
        m_engine->Seed("empty");
        m_sessionId = m_engine->Sessions().front().Id;
        m_engine->AddDemands(m_sessionId, demands);
        m_server = std::make_unique<sandbox::HttpServer>(*m_engine);
        m_url = "http://127.0.0.1:" + std::to_string(m_server->Bind(0)) + "/soap/ITARN_SERV_WH";
        m_thread = std::thread([this] { m_server->Run(); });

        const sandbox::LoginResult login = m_engine->LoginByPassword("seller1", service::PasswordDigest("seller1"));
        if (!login.Ok)
            throw std::runtime_error("bench login refused: " + login.Error);
        m_key = login.User.SessionKey;
        m_traderId = login.User.TraderId;
        m_engine->Call(service::TradingOperation::SetSessionForTrader, {m_traderId, m_key}, SessionFields() + "#");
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

    // The request text of a page from `first` on, with `fields` ("\x7FKEY=value...") added.
    std::string PageRequest(int first, std::string_view fields = {}) const
    {
        return SessionFields() + std::string(fields) + "\x7FUPDATE=1\x7F" + "CUR_DEMAND=" + std::to_string(first)
               + "\x7F" + "COUNT_DEMANDS=" + std::to_string(PageSize) + "#";
    }

    // The same page asked of the engine in this process, without HTTP and SOAP.
    sandbox::Reply CallPage(const std::string& request) const
    {
        return m_engine->Call(service::TradingOperation::GetMetalSaleDemands, {m_traderId, m_key}, request);
    }

    // The envelope of the page.
    std::string Page(int first, std::string_view fields = {}) const
    {
        const std::string request = PageRequest(first, fields);
        Value header = Value::Struct({"urn:UServiceWH", "TAuthHeader"});
        header.Add("Account", Value::String(m_key));
        header.Add("BaseType", Value::Int(1));
        header.Add("TimeStamp", Value::DateTime(std::chrono::system_clock::now(), 180));
        return service::WriteRequest({std::string(TradingNs),
                                      "GetMetalSaleDemands",
                                      {{"TAuthHeader", header}},
                                      {{"Request", Value::String(request)},
                                       {"Response", Value::String("")},
                                       {"AllCount", Value::Int(0)},
                                       {"FindCount", Value::Int(0)},
                                       {"ErrMsg", Value::String("")},
                                       {"ErrCode", Value::Int(0)}}});
    }

    // The page's answer, refusing anything but a full page.
    std::string Answer(const std::string& envelope, int* allCount = nullptr) const
    {
        const service::HttpResponse response = service::HttpTransport().PostSoap(m_url, SoapAction(), envelope);
        const RpcMessage answer = service::ReadResponse(response.body);
        const Value* found = answer.Find("FindCount");
        if (found == nullptr || found->AsInt() != PageSize)
            throw std::runtime_error("no full page of sale demands: " + response.body.substr(0, 2000));
        if (allCount)
            *allCount = answer.Find("AllCount")->AsInt();
        return response.body;
    }

private:
    std::string SessionFields() const { return "ID_SECTION=1\x7FID_SESSION=" + std::to_string(m_sessionId); }

    std::filesystem::path m_dir;
    std::unique_ptr<sandbox::Engine> m_engine;
    std::unique_ptr<sandbox::HttpServer> m_server;
    std::thread m_thread;
    std::string m_url;
    std::string m_key;
    int m_traderId = 0;
    int m_sessionId = 0;
};

Exchange& ExchangeOf(int demands)
{
    static std::map<int, std::unique_ptr<Exchange>> exchanges;
    auto& exchange = exchanges[demands];
    if (!exchange)
        exchange = std::make_unique<Exchange>(demands);
    return *exchange;
}

// A server that does nothing but answer the exchange's middle page at 10 000 demands.
class TrivialServer {
public:
    TrivialServer()
    {
        Exchange& exchange = ExchangeOf(10000);
        m_body = exchange.Answer(exchange.Page(10000 / 2));
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_max_count(1000000);
        // The exchange never compresses its answers, so neither may the baseline:
        // under this media type the library sends the body as it is, whatever the
        // client accepts, where under the exchange's own it would gzip every answer.
        m_server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_body, "application/soap+xml");
        });
        m_url = "http://127.0.0.1:" + std::to_string(m_server.bind_to_any_port("127.0.0.1")) + "/soap/ITARN_SERV_WH";
        // Connections wait in the listening queue until the loop runs.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~TrivialServer()
    {
        m_server.stop();
        m_thread.join();
    }
    const std::string& Url() const { return m_url; }

private:
    std::string m_body;
    httplib::Server m_server;
    std::string m_url;
    std::thread m_thread;
};

std::int64_t ProcessCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Beside the real time: the CPU time of the whole process (clients and server) per
// call, which the other programs of a busy machine stretch far less than the real
// time. Counted by the first thread over the window all threads run in.
class ProcessCpu {
public:
    explicit ProcessCpu(const benchmark::State& state) : m_first(state.thread_index() == 0), m_start(ProcessCpuNs()) {}
    void Report(benchmark::State& state) const
    {
        if (m_first)
            state.counters["process_cpu_ns"] = static_cast<double>(ProcessCpuNs() - m_start)
                                               / static_cast<double>(state.iterations() * state.threads());
    }

private:
    bool m_first;
    std::int64_t m_start;
};

// Posts the envelope over one kept-alive connection per client thread and reads each answer.
void Serve(benchmark::State& state, const std::string& url, const std::string& envelope)
{
    service::HttpTransport transport;
    const std::string action = SoapAction();
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        const service::HttpResponse response = transport.PostSoap(url, action, envelope);
        const RpcMessage answer = service::ReadResponse(response.body);
        benchmark::DoNotOptimize(answer.parts.size());
    }
    cpu.Report(state);
    state.SetItemsProcessed(state.iterations());
}

enum Kind { First, Middle, Last, Sorted, Filtered };

std::string Envelope(int demands, Kind kind)
{
    Exchange& exchange = ExchangeOf(demands);
    switch (kind) {
    case First: return exchange.Page(1);
    case Middle: return exchange.Page(demands / 2);
    case Last: return exchange.Page(demands - PageSize + 1);
    case Sorted: return exchange.Page(demands / 2, "\x7FORDER_BY=-8");
    case Filtered: {
        int matching = 0;
        exchange.Answer(exchange.Page(1, Filter), &matching);
        return exchange.Page(matching / 2, Filter);
    }
    }
    return {};
}

// Arguments of a page: the number of demands, the kind of page.
std::map<std::pair<std::int64_t, std::int64_t>, std::string> envelopes;

// Before the client threads start: the exchange seeded (only for the benchmarks
// that run) and its page asked for once.
void PreparePage(const benchmark::State& state)
{
    const auto key = std::pair{state.range(0), state.range(1)};
    if (envelopes.contains(key))
        return;
    const int demands = static_cast<int>(state.range(0));
    const std::string envelope = Envelope(demands, static_cast<Kind>(state.range(1)));
    ExchangeOf(demands).Answer(envelope);
    envelopes[key] = envelope;
}

void BM_Page(benchmark::State& state)
{
    Serve(state, ExchangeOf(static_cast<int>(state.range(0))).Url(), envelopes.at({state.range(0), state.range(1)}));
}

// The middle page asked of the engine directly: the exchange's own share of a page.
void BM_EngineCall(benchmark::State& state)
{
    const int demands = static_cast<int>(state.range(0));
    const Exchange& exchange = ExchangeOf(demands);
    const std::string request = exchange.PageRequest(demands / 2);
    const ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange.CallPage(request));
    cpu.Report(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_Unkept(benchmark::State& state)
{
    const int demands = static_cast<int>(state.range(0));
    Exchange& exchange = ExchangeOf(demands);
    static int limit = 100000;
    service::HttpTransport transport;
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        const std::string envelope =
            exchange.Page(1, "\x7FPRICE=" + std::to_string(limit++) + "\x7FORDER_BY=-8");
        benchmark::DoNotOptimize(service::ReadResponse(transport.PostSoap(exchange.Url(), SoapAction(), envelope).body));
    }
    cpu.Report(state);
    state.SetItemsProcessed(state.iterations());
}

std::unique_ptr<TrivialServer> trivial;
std::string trivialEnvelope;

void PrepareTrivial(const benchmark::State&)
{
    if (!trivial) {
        trivial = std::make_unique<TrivialServer>();
        trivialEnvelope = ExchangeOf(10000).Page(10000 / 2);
    }
}

void BM_Trivial(benchmark::State& state)
{
    Serve(state, trivial->Url(), trivialEnvelope);
}

void Register()
{
    const std::pair<const char*, Kind> kinds[] = {
        {"first", First}, {"middle", Middle}, {"last", Last}, {"sorted", Sorted}, {"filtered", Filtered}};
    for (const int demands : Sizes) {
        for (const auto& [name, kind] : kinds) {
            benchmark::RegisterBenchmark((std::string("Page/") + name).c_str(), BM_Page)
                ->Args({demands, kind})
                ->Setup(PreparePage)
                ->Iterations(200)
                ->Repetitions(Repetitions)
                ->ReportAggregatesOnly()
                ->Threads(1)
                ->Threads(4)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark("EngineCall", BM_EngineCall)
            ->Arg(demands)
            ->Setup([](const benchmark::State& state) { ExchangeOf(static_cast<int>(state.range(0))); })
            ->Iterations(2000)
            ->UseRealTime();
        benchmark::RegisterBenchmark("Unkept", BM_Unkept)
            ->Arg(demands)
            ->Setup([](const benchmark::State& state) { ExchangeOf(static_cast<int>(state.range(0))); })
            ->Iterations(20)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("Trivial", BM_Trivial)
        ->Setup(PrepareTrivial)
        ->Iterations(1000)
        ->Repetitions(Repetitions)
        ->ReportAggregatesOnly()
        ->Threads(1)
        ->Threads(4)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
