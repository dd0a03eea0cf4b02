// Filling both block lists of "Торги" from pages of 200 buy blocks and 200
// sale blocks: every record read into its row with the money cells rounded in
// the block's currency, the terms cells and their wordings, the long-editing
// check and the reselection. Beside it the baseline: only splitting the same
// two responses into records and fields.

#include "blocks/block_lists.h"
#include "core/codec.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ardvion;

// Indexed by i % 4, so the currency repeats every fourth record and each of the four also has an
// entry in Dictionaries.
constexpr const char* Currencies[] = {"BYN", "USD", "RUB", "BYR"};

// Builds `records` buy-block records whose fields cycle with the index, so one page mixes the
// cases. Every third record (i % 3 == 0) has an empty EXPOSURE_TIME, IN_EDIT 1 and a DELTA_ON. For
// example, i = 3 gives ID_BLOCK 103, SUM_BLOCK "10111,45", VALUTA "BYR" and ID_STATUS 9.
std::string BuyPage(int records)
{
    std::string text;
    for (int i = 0; i < records; ++i) {
        core::RequestBuilder record;
        record.AddInt("ID_BLOCK", 100 + i)
            .AddText("SUM_BLOCK", std::to_string(10000 + i * 37) + ",45")
            .AddText("VALUTA", Currencies[i % 4])
            .AddText("EXPOSURE_TIME", i % 3 == 0 ? "" : "00:14:35")
            .AddInt("SELF_BLOCK", i % 2)
            .AddInt("CROSS_BLOCK", i % 4)
            .AddInt("IN_EDIT", i % 3 == 0 ? 1 : 0)
            .AddInt("BLOCK_HAVE_BUYER", i % 5 == 0 ? 1 : 0)
            .AddInt("ID_STATUS", 6 + i % 4)
            .AddText("ID_CLIENT", "190345678")
            .AddText("DELTA_ON", i % 3 == 0 ? "00:03:10" : "");
        // Appends each built record in index order, so the page holds the records one after
        // another with nothing between them.
        text += record.Build();
    }
    return text;
}

// Sale records point at buy blocks through ID_BLOCK_BUY = 100 + i / 3, so three sale blocks share
// each buy ID (i = 0..2 give 100, i = 3..5 give 101). With equal counts, only the first third of
// the buy IDs is referenced.
std::string SalePage(int records)
{
    std::string text;
    for (int i = 0; i < records; ++i) {
        core::RequestBuilder record;
        record.AddInt("ID_BLOCK", 1000 + i)
            .AddInt("ID_BLOCK_BUY", 100 + i / 3)
            .AddText("VALUTA", Currencies[i % 4])
            .AddText("SUM_BLOCK", std::to_string(9000 + i * 41) + ".5")
            .AddText("SUM_ACT", std::to_string(1800 + i * 8) + ".1")
            .AddText("EXPOSURE_TIME", "00:09:59")
            .AddText("ADD_USL_POST", "г. Минск, ул. Тимирязева, 65")
            .AddText("WEIGHT", "12.5")
            .AddInt("DELIVERY_DAY_FROM", 1 + i % 2)
            .AddText("DELIVERY_DAYS", "15")
            .AddText("PREPAY_PERCENT", i % 3 == 0 ? "100" : "30")
            .AddText("PREPAY_DAYS", "5")
            .AddText("REMAIN_DAYS", "10")
            .AddText("ID_USL_POST", "2")
            .AddInt("SELF_BLOCK", i % 2)
            .AddInt("IN_EDIT", 0)
            .AddInt("ID_STATUS", 7 + i % 3)
            .AddInt("ID_TYPE", 1 + i % 3)
            .AddText("DELTA_ON", "");
        text += record.Build();
    }
    return text;
}

// The two pages, answered at once.
class Pages : public service::ITARN_SERV_WH {
public:
    // Both pages are built once here, so the timed loops never pay for writing the text.
    explicit Pages(int records) : m_buy(BuyPage(records)), m_sale(SalePage(records)) {}
    // Ignores the request: GetBuyBlocks gets the buy page, and every other operation gets the sale
    // page.
    service::TradingReply CallText(service::TradingOperation op, const std::string&) override
    {
        return {true, op == service::TradingOperation::GetBuyBlocks ? m_buy : m_sale, {}, 0};
    }
    // Delegates to CallText, so command calls see the same two pages.
    service::TradingReply CallCommand(service::TradingOperation op, const std::string& request) override
    {
        return CallText(op, request);
    }
    // The remaining calls return empty or zero values.
    service::SaleDemandsReply GetMetalSaleDemands(const std::string&) override { return {}; }
    service::DealsPagesReply GetDealsPages(const std::string&) override { return {}; }
    double GetTimeAsDouble() override { return 0; }
    service::TradingReply ResetInterface() override { return {}; }

    // Lets the baseline decode exactly the bytes the lists are filled from.
    const std::string& Buy() const { return m_buy; }
    const std::string& Sale() const { return m_sale; }

private:
    std::string m_buy, m_sale;
};

// Discards every warning, so no reporting cost enters the timing.
class NoWarnings : public blocks::BlockListsView {
public:
    void Warn(const std::string&) override {}
};

core::ReferenceData Dictionaries()
{
    core::ReferenceData data;
    data.Currencies = {{"933", "BYN", 2}, {"840", "USD", 2}, {"643", "RUB", 2}, {"974", "BYR", 0}};
    // Index 0 stays default; only index 1 gets Id "2", the value every sale record gives in
    // ID_USL_POST.
    data.DeliveryConditions.resize(2);
    data.DeliveryConditions[1].Id = "2";
    data.DeliveryConditions[1].Name = "Доставка автотранспортом продавца до";
    return data;
}

void DecodeOnlyBaseline(benchmark::State& state)
{
    // The pages are built before the loop, so only decoding is timed.
    const Pages pages(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const std::string* page : {&pages.Buy(), &pages.Sale()}) {
            const core::DecodedResponse records = core::DecodeResponse(*page);
            for (const core::Record record : records)
                benchmark::DoNotOptimize(record.FieldCount());
        }
    // Counts the records of both pages: 200 * 2 = 400 items per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(DecodeOnlyBaseline)->Arg(200);

void FillBothBlockLists(benchmark::State& state)
{
    Pages pages(static_cast<int>(state.range(0)));
    state::SessionValues session;
    session.SessionId = 1;
    const core::ReferenceData data = Dictionaries();
    NoWarnings view;
    // Built once outside the loop, so each iteration reloads lists that already hold the previous
    // iteration's rows.
    blocks::BlockLists lists(pages, session, data, view);
    for (auto _ : state) {
        lists.LoadSaleBlocks();
        lists.LoadBuyBlocks();
        // Marks the filled rows as used, so the loading cannot be dropped.
        benchmark::DoNotOptimize(lists.BuyBlocks().data());
        benchmark::DoNotOptimize(lists.SaleBlocks().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(FillBothBlockLists)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
