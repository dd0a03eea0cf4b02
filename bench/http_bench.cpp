// One SOAP call's worth of HTTP on a kept-alive loopback connection through
// HttpTransport, beside the same POST made with a bare reused libcurl handle:
// the difference is what the transport adds per call.

#include "service/http_transport.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace {

const std::string kSoapAction = "urn:UServiceWH-ITARN_SERV_WH#GetMetalSaleDemands";

// About 4 KB, the size of a trading request with its header.
std::string SoapEnvelope() {
    std::string request;
    while (request.size() < 3600) request += "ID_SESSION=17\x7F" "PAGE=1\x7F" "SORT=PRICE\x7F" "FILTER=сталь#";
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
           R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
           R"(<SOAP-ENV:Header><NS1:TAuthHeader xmlns:NS1="urn:UServiceWH"><Account>0123456789abcdef</Account>)"
           R"(<BaseType>1</BaseType><TimeStamp>2024-03-05T10:15:00.000+03:00</TimeStamp></NS1:TAuthHeader></SOAP-ENV:Header>)"
           R"(<SOAP-ENV:Body><NS2:GetMetalSaleDemands xmlns:NS2="urn:UServiceWH-ITARN_SERV_WH">)"
           R"(<Request xsi:type="xsd:string">)" +
           request + R"(</Request></NS2:GetMetalSaleDemands></SOAP-ENV:Body></SOAP-ENV:Envelope>)";
}

// A minimal responder on 127.0.0.1 that keeps every connection open.
class Responder {
public:
    Responder() {
        m_server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
        m_server.set_keep_alive_timeout(60);
        m_server.set_tcp_nodelay(true);  // else every answer waits for a delayed acknowledgement
        m_server.Post("/soap/ITARN_SERV_WH", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<ok/>", R"(text/xml; charset="utf-8")");
        });
        const int port = m_server.bind_to_any_port("127.0.0.1");
        m_url = "http://127.0.0.1:" + std::to_string(port) + "/soap/ITARN_SERV_WH";
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~Responder() {
        m_server.stop();
        m_thread.join();
    }
    const std::string& Url() const { return m_url; }

private:
    httplib::Server m_server;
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
