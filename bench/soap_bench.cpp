// Reading a GetMetalSaleDemands answer (a page of 36 sale demands, as a Delphi
// server writes it), beside a plain pugixml parse of the same bytes: the parse
// is the least any reader must do, so the ratio of the two is what finding the
// parts, resolving names and copying the values adds.

#include "service/soap_envelope.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <string>

namespace {

using namespace ardvion::service;

// One page of the sale-demand list: key=value fields separated by U+007F,
// records ended by "#", Cyrillic goods and warehouse texts.
std::string SaleDemandsPage(int records)
{
    static const char* const keys[] = {
        "ID_DEMAND", "ID_GOOD",   "GOOD_NAME",   "MARK",       "STANDARD", "SIZE",     "QUANTITY",
        "UNIT",      "PRICE",     "CURRENCY",    "AMOUNT",     "ID_WAREHOUSE", "WAREHOUSE", "DELIVERY",
        "PAYMENT",   "PERIOD",    "FIRM",        "ID_TRADER",  "STATE",    "NEW",      "CROSS_MARK",
        "SELF_DEMAND", "EDIT",    "DATE_ADD",    "ADD_INFO",   "FINANCE_SOURCE"};
    static const char* const texts[] = {"Арматура А500С", "Лист горячекатаный 09Г2С", "Склад ОАО \"Металлобаза\", г. Минск",
                                        "франко-склад продавца", "предоплата 100%", "ГОСТ 34028-2016"};
    std::string page;
    for (int record = 0; record < records; ++record) {
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            if (k > 0) {
                page += '\x7f';
            }
            page += keys[k];
            page += '=';
            page += k % 4 == 2 ? texts[(record + k) % std::size(texts)]
                               : std::to_string(100'000 + record * 37 + static_cast<int>(k) * 11);
        }
        page += '#';
    }
    return page;
}

const std::string& Envelope()
{
    static const std::string envelope = WriteResponse(
        {"urn:UServiceWH-ITARN_SERV_WH",
         "GetMetalSaleDemands",
         {},
         {{"return", Value::Boolean(true)},
          {"Response", Value::String(SaleDemandsPage(36))},
          {"AllCount", Value::Int(412)},
          {"FindCount", Value::Int(36)},
          {"ErrMsg", Value::String("")},
          {"ErrCode", Value::Int(0)}}});
    return envelope;
}

void BM_PugixmlParseBaseline(benchmark::State& state)
{
    const std::string& envelope = Envelope();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(envelope.data(), envelope.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_PugixmlParseBaseline);

void BM_ReadResponse(benchmark::State& state)
{
    const std::string& envelope = Envelope();
    for (auto _ : state) {
        const RpcMessage answer = ReadResponse(envelope);
        benchmark::DoNotOptimize(answer.Return()->AsBoolean());
        benchmark::DoNotOptimize(answer.Find("Response")->AsString().size());
        benchmark::DoNotOptimize(answer.Find("AllCount")->AsInt() + answer.Find("FindCount")->AsInt());
        benchmark::DoNotOptimize(answer.Find("ErrCode")->AsInt());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_ReadResponse);

// Writing the envelope of one trading call, with its authentication header:
// the request side of every call.
void BM_WriteTradingRequest(benchmark::State& state)
{
    const auto loginTime = std::chrono::system_clock::now();
    for (auto _ : state) {
        Value header = Value::Struct({"urn:UServiceWH", "TAuthHeader"});
        header.Add("Account", Value::String("0123456789abcdef"));
        header.Add("BaseType", Value::Int(1));
        header.Add("TimeStamp", Value::DateTime(loginTime, 180));
        RpcMessage call{"urn:UServiceWH-ITARN_SERV_WH", "GetMetalSaleDemands", {}, {}};
        call.headers.push_back({"TAuthHeader", std::move(header)});
        call.parts = {{"Request", Value::String("ID_SECTION=1\x7F" "ID_SESSION=17\x7F" "CUR_DEMAND=1\x7F" "COUNT_DEMANDS=36#")},
                      {"Response", Value::String("")},
                      {"AllCount", Value::Int(0)},
                      {"FindCount", Value::Int(0)},
                      {"ErrMsg", Value::String("")},
                      {"ErrCode", Value::Int(0)}};
        benchmark::DoNotOptimize(WriteRequest(call).size());
    }
}
BENCHMARK(BM_WriteTradingRequest);

}  // namespace

BENCHMARK_MAIN();
