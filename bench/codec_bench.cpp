// Decoding a sale-demand response, beside a plain memchr scan for the field and
// record separators of the same bytes: the scan is the least any decoder must
// do, so the ratio of the two is what the decoder adds.

#include "core/codec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using ardvion::core::DecodedResponse;
using ardvion::core::DecodeResponse;
using ardvion::core::FieldSeparator;
using ardvion::core::RecordSeparator;

// A sale-demand page as the exchange sends it: 26 fields a record, Cyrillic texts.
std::string SaleDemands(int records)
{
    // The text tables are picked by i modulo their length, so records repeat with periods of 6, 4,
    // 5 and 3.
    static const char* const goods[] = {"Арматура А500С", "Лист горячекатаный", "Труба профильная",
                                        "Уголок равнополочный", "Швеллер гнутый", "Круг стальной"};
    static const char* const standards[] = {"ГОСТ 34028-2016", "ГОСТ 19903-2015", "СТБ 2046-2010",
                                            "ГОСТ 8509-93"};
    static const char* const marks[] = {"Ст3сп", "09Г2С", "Ст3пс5", "20", "А500С"};
    static const char* const warehouses[] = {"Склад ОАО \"Металлобаза\", г. Минск, ул. Промышленная, 12",
                                             "Склад №3 ЗАО \"СтальТрейд\", г. Гомель",
                                             "База хранения, г. Брест, ул. Складская, 4"};
    std::string text;
    for (int i = 0; i < records; ++i) {
        // Appends key=value followed by a field separator. Only ADD_INFO, written last, goes
        // without it.
        const auto field = [&text](const char* key, const std::string& value) {
            text.append(key).append("=").append(value) += FieldSeparator;
        };
        const std::string number = std::to_string(i);
        // std::to_string of a bool gives "1" or "0", because the bool promotes to int.
        field("CROSS_MARK", std::to_string(i % 3 == 0));
        field("ID_DEMAND", std::to_string(104'200 + i * 7));
        field("NEW", std::to_string(i % 5 == 0));
        field("SELF_DEMAND", std::to_string(i % 11 == 0));
        field("EDIT", "0");
        field("ID_GOOD", std::to_string(3'000 + i % 97));
        field("NAME_GOOD", goods[i % 6]);
        field("STANDART", standards[i % 4]);
        // (i % 7) * 10 binds before the addition: i = 8 gives "18х1510х6000".
        field("SIZE_GOOD", std::to_string(10 + i % 30) + "х" + std::to_string(1500 + i % 7 * 10) + "х6000");
        field("MARKA", marks[i % 5]);
        // i = 5 gives "17.105".
        field("LOT_VALUE", std::to_string(12 + i % 40) + "." + std::to_string(100 + i % 900));
        field("LOT_ED_IZM", "т");
        field("PRICE", std::to_string(1'850 + i % 300) + ".50");
        // (i * 13) % 1000 binds first, so SUM_NDS stays between 4410 and 5409 before the fraction.
        field("SUM_NDS", std::to_string(4'410 + i * 13 % 1000) + ".12");
        field("SUM", std::to_string(26'460 + i * 17 % 5000) + ".74");
        field("ACT", "1");
        field("ACT%", std::to_string(i % 2));
        field("VALUTA", "BYN");
        field("CURRENCY", "Белорусский рубль");
        // Minutes run from 10 to 59, so every time is a valid clock time.
        field("TIME_DEMAND", "05/03/2024 10:" + std::to_string(10 + i % 50) + ":00");
        field("WAREHOUSE", warehouses[i % 3]);
        field("WAREHOUSE_NUM", std::to_string(1 + i % 12));
        field("WAREHOUSE_SELF", std::to_string(i % 7 == 0));
        field("USL_POST", "Самовывоз со склада продавца в течение 10 дней");
        field("USL_PAY", "Предоплата 100% в течение 5 банковских дней");
        // The 26th field closes the record with a record separator instead of a field separator.
        text.append("ADD_INFO=Заявка ").append(number);
        text += RecordSeparator;
    }
    return text;
}

// Looks up each record's end with one memchr, then counts the fields inside it with further memchr
// calls bounded by that end.
void MemchrScan(benchmark::State& state)
{
    const std::string text = SaleDemands(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t fields = 0;
        const char* begin = text.data();
        const char* const end = begin + text.size();
        while (begin < end) {
            const void* hash = std::memchr(begin, RecordSeparator, static_cast<std::size_t>(end - begin));
            const char* recordEnd = hash ? static_cast<const char*>(hash) : end;
            while (begin < recordEnd) {
                const void* del = std::memchr(begin, FieldSeparator, static_cast<std::size_t>(recordEnd - begin));
                // The last field of a record has no separator after it. The pointer then jumps to
                // the record end, and that field is still counted once.
                begin = del ? static_cast<const char*>(del) + 1 : recordEnd;
                ++fields;
            }
            // Steps over the record separator. With no separator left, recordEnd is end and the
            // outer loop stops.
            begin = recordEnd + 1;
        }
        benchmark::DoNotOptimize(fields);
    }
    // Reports bytes of input, so the three benchmarks compare in the same units.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Includes copying the text into the decoded response, which owns its text.
void Decode(benchmark::State& state)
{
    const std::string text = SaleDemands(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh response each iteration, so every pass pays for the copy as well as the
        // splitting.
        DecodedResponse response = DecodeResponse(text);
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What filling the sale-demand grid asks of a decoded response: 18 keys a record.
void DecodeAndReadGridFields(benchmark::State& state)
{
    // Eighteen of the 26 keys, not in the page's order, so each lookup has to find its field by
    // name.
    static const char* const keys[] = {"CROSS_MARK", "ID_DEMAND", "NEW",      "SELF_DEMAND",   "EDIT",
                                       "NAME_GOOD",  "STANDART",  "SIZE_GOOD", "MARKA",         "LOT_VALUE",
                                       "LOT_ED_IZM", "PRICE",     "ACT",      "ACT%",          "VALUTA",
                                       "TIME_DEMAND", "WAREHOUSE_NUM", "WAREHOUSE_SELF"};
    const std::string text = SaleDemands(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const DecodedResponse response = DecodeResponse(text);
        std::size_t length = 0;
        for (const auto record : response) {
            for (const char* key : keys)
                length += record.Value(key).size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 36 records is one page of the grid; 10 000 records shows how the cost grows with size.
BENCHMARK(MemchrScan)->Arg(36)->Arg(10'000);
BENCHMARK(Decode)->Arg(36)->Arg(10'000);
BENCHMARK(DecodeAndReadGridFields)->Arg(36)->Arg(10'000);

}  // namespace
