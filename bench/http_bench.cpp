// One trading call on a kept-alive loopback connection, beside the same POST
// made through HttpTransport alone and with a bare reused libcurl handle: the
// differences are what the SOAP layer and the transport add per call.

#include "service/http_transport.h"
#include "service/soap_envelope.h"
#include "service/trading_client.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kSoapAction = "urn:UServiceWH-ITARN_SERV_WH#GetMetalSaleDemands";

// The trading request a filtered sale-demand page sends, in the envelope the
// trading client writes for it, and a realistic 36-record answer.
const std::string kRequestText = "ID_SECTION=1\x7F" "ID_SESSION=17\x7F" "PAGE=1\x7F" "PAGE_SIZE=36\x7F"
                                 "ORDER_BY=-11\x7F" "NAME_GOOD=арматура\x7F" "UPDATE=1#";

ardvion::service::Value AuthHeader() {
    ardvion::service::Value header = ardvion::service::Value::Struct({"urn:UServiceWH", "TAuthHeader"});
    header.Add("Account", ardvion::service::Value::String("0123456789abcdef"));
    header.Add("BaseType", ardvion::service::Value::Int(1));
    header.Add("TimeStamp", ardvion::service::Value::DateTime(std::chrono::system_clock::now(), 180));
    return header;
}

std::string SoapEnvelope() {
    using ardvion::service::Value;
    ardvion::service::RpcMessage call;
    call.ns = "urn:UServiceWH-ITARN_SERV_WH";
    call.operation = "GetMetalSaleDemands";
    call.headers.push_back({"TAuthHeader", AuthHeader()});
    call.parts = {{"Request", Value::String(kRequestText)}, {"Response", Value::String("")},
                  {"AllCount", Value::Int(0)},               {"FindCount", Value::Int(0)},
                  {"ErrMsg", Value::String("")},             {"ErrCode", Value::Int(0)}};
    return ardvion::service::WriteRequest(call);
}

std::string SaleDemandsAnswer() {
    using ardvion::service::Value;
    std::string records;
    for (int i = 0; i < 36; ++i) {
        const std::string fields[] = {"ID_DEMAND=" + std::to_string(1000 + i), "NAME_GOOD=Арматура А500С",
                                      "STANDART=ГОСТ 5781-82", "SIZE_GOOD=12 мм", "MARKA=Ст3сп",
                                      "LOT_VALUE=12.500", "PRICE=1450.00", "SUM_NDS=3625.00",
                                      "CURRENCY=BYN", "WAREHOUSE=Склад Минск-2", "SELF_DEMAND=0",
                                      "NEW_DEMAND=1"};
        for (const std::string& field : fields) records += field + '\x7F';
        records.back() = '#';
    }
    ardvion::service::RpcMessage answer;
    answer.ns = "urn:UServiceWH-ITARN_SERV_WH";
    answer.operation = "GetMetalSaleDemands";
    answer.parts = {{"return", Value::Boolean(true)}, {"Response", Value::String(records)},
                    {"AllCount", Value::Int(300)},    {"FindCount", Value::Int(36)},
                    {"ErrMsg", Value::String("")},    {"ErrCode", Value::Int(0)}};
    return ardvion::service::WriteResponse(answer);
}

// A minimal responder on 127.0.0.1 that keeps every connection open.
class Responder {
public:
    Responder() {
        m_server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
        m_server.set_keep_alive_timeout(60);
        m_server.set_tcp_nodelay(true);  // else every answer waits for a delayed acknowledgement
        m_server.Post("/soap/ITARN_SERV_WH", [answer = SaleDemandsAnswer()](const httplib::Request&,
                                                                            httplib::Response& response) {
            response.set_content(answer, "text/xml");
        });
        // The same answer under a media type the responder does not compress,
        // as a server that never compresses sends it.
        m_server.Post("/plain/soap/ITARN_SERV_WH", [answer = SaleDemandsAnswer()](const httplib::Request&,
                                                                                  httplib::Response& response) {
            response.set_content(answer, "application/soap+xml");
        });
        const int port = m_server.bind_to_any_port("127.0.0.1");
        m_base = "http://127.0.0.1:" + std::to_string(port);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~Responder() {
        m_server.stop();
        m_thread.join();
    }
    // With `compressed`, answers come gzip-compressed when asked so.
    std::string Url(bool compressed = true) const { return BasePath(compressed) + "/soap/ITARN_SERV_WH"; }
    std::string BasePath(bool compressed = true) const { return compressed ? m_base : m_base + "/plain"; }

private:
    httplib::Server m_server;
    std::string m_base;
    std::thread m_thread;
};

const Responder& TheResponder() {
    static const Responder responder;
    return responder;
}

void BM_HttpTransportPost(benchmark::State& state) {
    const std::string envelope = SoapEnvelope();
    const std::string url = TheResponder().Url();
    ardvion::service::HttpTransport transport;
    for (auto _ : state) {
        const ardvion::service::HttpResponse response = transport.PostSoap(url, kSoapAction, envelope);
        if (response.status != 200) state.SkipWithError("the responder did not answer 200");
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_HttpTransportPost)->UseRealTime();

size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Baseline: the same request with the same headers on a bare reused handle,
// compressed answers asked for as the transport asks.
class RawPost {
public:
    explicit RawPost(bool compressed = true) : m_envelope(SoapEnvelope()), m_url(TheResponder().Url(compressed)) {
        m_headers = curl_slist_append(m_headers, R"(Content-Type: text/xml; charset="utf-8")");
        m_headers = curl_slist_append(m_headers, ("SOAPAction: \"" + kSoapAction + "\"").c_str());
        m_headers = curl_slist_append(m_headers, "Expect:");
        curl_easy_setopt(m_easy, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_envelope.data());
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_envelope.size()));
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &m_body);
    }
    ~RawPost() {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_easy);
    }
    RawPost(const RawPost&) = delete;
    RawPost& operator=(const RawPost&) = delete;

    // False when the POST failed.
    bool Post() {
        m_body.clear();
        long status = 0;
        return curl_easy_perform(m_easy) == CURLE_OK &&
               curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    }
    const std::string& Body() const { return m_body; }
    std::size_t EnvelopeSize() const { return m_envelope.size(); }

private:
    std::string m_envelope;
    std::string m_url;
    CURL* m_easy = curl_easy_init();
    curl_slist* m_headers = nullptr;
    std::string m_body;
};

void BM_RawCurlPost(benchmark::State& state) {
    RawPost raw;
    for (auto _ : state) {
        if (!raw.Post()) state.SkipWithError("the raw POST failed");
        benchmark::DoNotOptimize(raw.Body().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.EnvelopeSize()));
}
BENCHMARK(BM_RawCurlPost)->UseRealTime();

// A whole trading call: the envelope written with a fresh header, posted on
// the kept-alive connection, the answer read into its parts.
void BM_TradingClientCall(benchmark::State& state) {
    ardvion::service::TradingClient client;
    client.SetBasePath(TheResponder().BasePath());
    client.SetCredentials({"0123456789abcdef", std::chrono::system_clock::now(), 180});
    for (auto _ : state) {
        const ardvion::service::SaleDemandsReply reply = client.GetMetalSaleDemands(kRequestText);
        if (!reply.Result || reply.FindCount != 36) state.SkipWithError("the trading call failed");
        benchmark::DoNotOptimize(reply.Response.data());
    }
}
BENCHMARK(BM_TradingClientCall)->UseRealTime();

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The whole call and the raw POST taken in turns, so that both meet the same
// load of a busy machine: the medians of each and their ratio. The argument 1
// has the answers compressed, 0 not.
void BM_CallBesideRawPost(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const bool compressed = state.range(0) != 0;
    RawPost raw(compressed);
    ardvion::service::TradingClient client;
    client.SetBasePath(TheResponder().BasePath(compressed));
    client.SetCredentials({"0123456789abcdef", std::chrono::system_clock::now(), 180});
    // The transport alone posting the envelope already written: what the SOAP
    // layer adds is the rest of the call.
    ardvion::service::HttpTransport transport;
    const std::string envelope = SoapEnvelope();
    const std::string url = TheResponder().Url(compressed);
    const auto micros = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    std::vector<double> rawTimes, transportTimes, callTimes, writeTimes, readTimes;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!raw.Post()) state.SkipWithError("the raw POST failed");
        const auto rawEnd = Clock::now();
        ardvion::service::HttpResponse response = transport.PostSoap(url, kSoapAction, envelope);
        if (response.status != 200) state.SkipWithError("the POST failed");
        const auto transportEnd = Clock::now();
        // The two halves of the SOAP layer's work, timed apart.
        benchmark::DoNotOptimize(SoapEnvelope().size());
        const auto writeEnd = Clock::now();
        benchmark::DoNotOptimize(ardvion::service::ReadResponse(std::move(response.body)).parts.size());
        const auto readEnd = Clock::now();
        writeTimes.push_back(micros(writeEnd - transportEnd));
        readTimes.push_back(micros(readEnd - writeEnd));
        const auto callStart = Clock::now();
        const ardvion::service::SaleDemandsReply reply = client.GetMetalSaleDemands(kRequestText);
        const auto end = Clock::now();
        if (!reply.Result || reply.FindCount != 36) state.SkipWithError("the trading call failed");
        rawTimes.push_back(micros(rawEnd - start));
        transportTimes.push_back(micros(transportEnd - rawEnd));
        callTimes.push_back(micros(end - callStart));
    }
    if (rawTimes.empty()) return;
    const double rawMedian = Median(rawTimes);
    const double callMedian = Median(callTimes);
    state.counters["raw_us"] = rawMedian;
    state.counters["transport_us"] = Median(transportTimes);
    state.counters["write_us"] = Median(writeTimes);
    state.counters["read_us"] = Median(readTimes);
    state.counters["call_us"] = callMedian;
    state.counters["call/raw"] = callMedian / rawMedian;
}
BENCHMARK(BM_CallBesideRawPost)->Arg(1)->Arg(0)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    // Both sides talk to the loopback responder directly, whatever proxy the shell names.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
        ::unsetenv(name);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
