// One trading call on a kept-alive loopback connection, beside the same POST
// made through HttpTransport alone and with a bare reused libcurl handle: the
// differences are what the SOAP layer and the transport add per call.

#include "service/http_transport.h"
#include "service/soap_envelope.h"
#include "service/trading_client.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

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
        const int port = m_server.bind_to_any_port("127.0.0.1");
        m_base = "http://127.0.0.1:" + std::to_string(port);
        m_url = m_base + "/soap/ITARN_SERV_WH";
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~Responder() {
        m_server.stop();
        m_thread.join();
    }
    const std::string& Url() const { return m_url; }
    const std::string& BasePath() const { return m_base; }

private:
    httplib::Server m_server;
    std::string m_base;
    std::string m_url;
    std::thread m_thread;
};

const Responder& TheResponder() {
    static const Responder responder;
    return responder;
}

void BM_HttpTransportPost(benchmark::State& state) {
    const std::string envelope = SoapEnvelope();
    const std::string& url = TheResponder().Url();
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

// Baseline: the same request with the same headers on a bare reused handle.
void BM_RawCurlPost(benchmark::State& state) {
    const std::string envelope = SoapEnvelope();
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, R"(Content-Type: text/xml; charset="utf-8")");
    headers = curl_slist_append(headers, ("SOAPAction: \"" + kSoapAction + "\"").c_str());
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, TheResponder().Url().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError("the raw POST failed");
        }
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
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
