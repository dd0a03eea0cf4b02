// Filling the sale demand grid from a page of GetMetalSaleDemands: every record
// read into a row with its marks and its price, VAT and cost rounded and shown
// in the demand's currency. Beside it the baseline: only splitting the same
// response into records and fields, which any reading of it costs.

#include "core/codec.h"
#include "demands/sale_demand_rows.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ardvion;

// A page as the exchange sends it: a seller's 36 rows, or a large page of 1000.
std::string Page(int records)
{
    constexpr const char* Currencies[] = {"BYN", "USD", "RUB", "EUR"};
    std::string text;
    for (int i = 0; i < records; ++i) {
        core::RequestBuilder record;
        record.AddInt("ID_DEMAND", 1000 + i)
            .AddInt("CROSS_MARK", 0)
            .AddInt("NEW", i % 3 == 0 ? 1 : 0)
            .AddInt("SELF_DEMAND", i % 5 == 0 ? 1 : 0)
            .AddInt("EDIT", i % 7 == 0 ? 1 : 0)
            .AddText("NAME_GOOD", "Труба профильная")
            .AddText("STANDART", "ГОСТ 30245-2003")
            .AddText("SIZE_GOOD", "80х80х4")
            .AddText("MARKA", "09Г2С")
            .AddText("LOT_VALUE", std::to_string(5 + i % 60) + ".5")
            .AddText("LOT_ED_IZM", "т")
            .AddText("PRICE", std::to_string(900 + i) + ".37")
            .AddInt("ACT", 1)
            .AddText("ACT%", i % 4 == 0 ? "" : "20")
            .AddText("VALUTA", Currencies[i % 4])
            .AddText("TIME_DEMAND", "05/03/2024 10:30:00")
            .AddText("WAREHOUSE_NUM", "1004")
            .AddText("WAREHOUSE_SELF", "");
        text += record.Build();
    }
    return text;
}

core::ReferenceData Dictionaries()
{
    core::ReferenceData data;
    data.Currencies = {{"933", "BYN", 2}, {"840", "USD", 2}, {"643", "RUB", 2}, {"978", "EUR", 2}};
    return data;
}

void DecodeOnlyBaseline(benchmark::State& state)
{
    const std::string page = Page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const core::DecodedResponse records = core::DecodeResponse(page);
        for (const core::Record record : records)
            benchmark::DoNotOptimize(record.FieldCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeOnlyBaseline)->Arg(36)->Arg(1000);

void FillSaleGridRows(benchmark::State& state)
{
    const std::string page = Page(static_cast<int>(state.range(0)));
    const core::ReferenceData data = Dictionaries();
    for (auto _ : state) {
        const std::vector<demands::SaleDemandRow> rows =
            demands::ReadSaleDemandRows(page, 1, static_cast<std::size_t>(state.range(0)), data);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FillSaleGridRows)->Arg(36)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
