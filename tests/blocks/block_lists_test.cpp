// The block lists against a scripted exchange: the cells they derive, the
// requests of their choices and sort, reselection across reloads, the
// countdown on an injected clock, the long-editing warnings and the buttons.

#include "blocks_test_support.h"

#include "blocks/block_lists.h"

#include <gtest/gtest.h>

namespace ardvion::blocks {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

// Builds one buy-block record. The defaults give 3 s of exposure, CROSS_BLOCK 1 and a sum written
// with a decimal comma, which the lists are expected to show as "1000.50". DELTA_ON is empty, so
// this block alone never triggers a long-editing warning.
std::string BuyBlock(int id, const std::string& time = "00:00:03", int cross = 1)
{
    return Record({{"ID_BLOCK", std::to_string(id)},
                   {"SUM_BLOCK", "1000,5"},
                   {"VALUTA", "BYN"},
                   {"EXPOSURE_TIME", time},
                   {"SELF_BLOCK", "1"},
                   {"CROSS_BLOCK", std::to_string(cross)},
                   {"IN_EDIT", "0"},
                   {"BLOCK_HAVE_BUYER", "0"},
                   {"ID_STATUS", "7"},
                   {"ID_CLIENT", "190345678"},
                   {"DELTA_ON", ""}});
}

// Builds a sale-block record tied to buyBlock through ID_BLOCK_BUY. Its fixed terms (30 % prepaid
// in 5 days, the rest in 10, day-from 2, 10 delivery days, condition "1") are what the derived
// cells are checked against. type, status, deltaOn, own and inEdit are the values the button and
// warning tests vary.
std::string SaleBlock(int id, int buyBlock, const std::string& time, int type = 1, int status = 8,
                      const std::string& deltaOn = "", int own = 0, int inEdit = 0)
{
    return Record({{"ID_BLOCK", std::to_string(id)},
                   {"ID_BLOCK_BUY", std::to_string(buyBlock)},
                   {"VALUTA", "BYN"},
                   {"SUM_BLOCK", "900"},
                   {"SUM_ACT", "180"},
                   {"EXPOSURE_TIME", time},
                   {"ADD_USL_POST", "г. Минск"},
                   {"WEIGHT", "12.5"},
                   {"DELIVERY_DAY_FROM", "2"},
                   {"DELIVERY_DAYS", "10"},
                   {"PREPAY_PERCENT", "30"},
                   {"PREPAY_DAYS", "5"},
                   {"REMAIN_DAYS", "10"},
                   {"ID_USL_POST", "1"},
                   {"SELF_BLOCK", std::to_string(own)},
                   {"IN_EDIT", std::to_string(inEdit)},
                   {"ID_STATUS", std::to_string(status)},
                   {"ID_TYPE", std::to_string(type)},
                   {"DELTA_ON", deltaOn}});
}

// Keeps every warning text in the order it was raised, so a test can check both how often and for
// which side the lists warned.
class RecordedListsView : public BlockListsView {
public:
    std::vector<std::string> warnings;
    void Warn(const std::string& text) override { warnings.push_back(text); }
};

class BlockListsTest : public ::testing::Test {
protected:
    // Every test starts from a session in trading, the shared reference data and a clock standing
    // at its epoch.
    BlockListsTest()
    {
        // A single delivery condition whose Id "1" matches SaleBlock's ID_USL_POST, so the sale
        // row's condition cell resolves to this name.
        data.DeliveryConditions = {{}};
        data.DeliveryConditions[0].Id = "1";
        data.DeliveryConditions[0].Name = "Самовывоз со склада продавца";
        // Any block's demand request answers with an empty list unless a test scripts it, so
        // selecting a block never lacks an answer.
        service.Answer(TradingOperation::GetListDemandsByBlock, "");
    }

    ScriptedService service;
    state::SessionValues session = BuyerInTrading();
    core::ReferenceData data = TestReferenceData();
    RecordedListsView view;
    // The lists read the time only through the lambda below, so a test moves time by adding to
    // this field; it starts at the epoch.
    EditingWarning::Clock::time_point now{};
    // Declared last because the lists bind to service, session, data, view and now, which must
    // already be constructed.
    BlockLists lists{service, session, data, view, [this] { return now; }};
};

// The payment cell reads (prepay%+prepay days)/(rest%+remain days), with the rest taken as 100
// minus the percent: "12,5" gives 87.5. A part with no days is shown as "()". Day-from values 1
// and 2 give different prefixes, and 0 gives an empty delivery cell.
TEST(BlockCells, PaymentAndDeliveryTermsReadAsTheTraderExpects)
{
    const struct {
        const char *percent, *prepayDays, *remainDays, *cell;
    } payment[] = {
        {"30", "5", "10", "(30+5)/(70+10)"},
        {"100", "5", "", "(100+5)/()"},
        {"0", "", "10", "()/(100+10)"},
        {"12,5", "3", "7", "(12,5+3)/(87.5+7)"},
    };
    for (const auto& c : payment)
        EXPECT_EQ(PaymentTermsCell(c.percent, c.prepayDays, c.remainDays), c.cell);
    EXPECT_EQ(DeliveryTermCell("1", "10"), "(Рд+10)");
    EXPECT_EQ(DeliveryTermCell("2", "15"), "(Пп+15)");
    EXPECT_EQ(DeliveryTermCell("0", "15"), "");
}

TEST(BlockCells, DemandCellsFollowTheMoneyRuleOfTheirCurrency)
{
    const core::ReferenceData data = TestReferenceData();
    // Decodes one demand that always has the same warehouse and padded extra information, varying
    // only quantity, price, VAT and currency.
    const auto demand = [&](const char* value, const char* price, const char* vat, const char* currency) {
        return core::DecodeResponse(Record({{"ID_DEMAND", "5"},
                                            {"LOT_VALUE", value},
                                            {"PRICE", price},
                                            {"ACT%", vat},
                                            {"VALUTA", currency},
                                            {"SELF_DEMAND", "1"},
                                            {"WAREHOUSE_NUM", "1001"},
                                            {"WAREHOUSE_SELF", "Склад №1"},
                                            {"ADD_INFORMATION", "  порезка  "}}));
    };
    // 2,5 × 100,01 = 250.025 before VAT; the VAT and cost below follow from this.
    const auto sale = demand("2,5", "100,01", "20", "BYN");
    const BlockDemandRow row = ReadBlockDemand(data, sale[0], true);
    EXPECT_EQ(row.Price, "100.01");
    EXPECT_EQ(row.VatSum, "50.01");  // 250.025 × 20 % = 50.005, halves away from zero
    EXPECT_EQ(row.Cost, "300.03");   // 250.025 + 50.005
    EXPECT_EQ(row.Warehouse, "Склад №1") << "the firm's own numbering";
    EXPECT_EQ(row.AddInformation, "порезка");
    // With "-" as the VAT the VAT cell stays "-" and the cost is the bare 250.025, rounded to
    // 250.03.
    const BlockDemandRow noVat = ReadBlockDemand(data, demand("2,5", "100,01", "-", "BYN")[0], true);
    EXPECT_EQ(noVat.VatSum, "-");
    EXPECT_EQ(noVat.Cost, "250.03");
    const BlockDemandRow byr = ReadBlockDemand(data, demand("3", "2,5", "-", "BYR")[0], false);
    EXPECT_EQ(byr.Cost, "8") << "whole units, halves to even: 7.5 gives 8";
    // The block total is expected to be 250.03, the value without VAT, not the 300.03 cost of the
    // row.
    EXPECT_EQ(BlockTotal(sale), "250.03");
}

// CountedDown takes one second off a trailing time, trims surrounding blanks and keeps any text in
// front of the time. It gives nullopt at zero and on text with no time. EditedTooLong warns only
// strictly past five minutes and never when its first argument is false.
TEST(BlockCells, CountdownKeepsTheLeadingPartAndStopsAtZero)
{
    EXPECT_EQ(CountedDown("00:00:02"), "00:00:01");
    EXPECT_EQ(CountedDown(" 12.03.2024 01:00:00 "), "12.03.2024 00:59:59");
    EXPECT_EQ(CountedDown("00:00:00"), std::nullopt);
    EXPECT_EQ(CountedDown(""), std::nullopt);
    EXPECT_EQ(CountedDown("abc"), std::nullopt);
    EXPECT_TRUE(EditedTooLong(true, true, "00:05:01"));
    EXPECT_FALSE(EditedTooLong(true, true, "00:05:00"));
    EXPECT_FALSE(EditedTooLong(false, true, "01:00:00"));
}

// The order matters: load, select row 0, switch both choices, then click the sale sort three
// times. Each step may send its own requests.
TEST_F(BlockListsTest, RequestsFollowTheChoicesAndTheSortCycles)
{
    service.Answer(TradingOperation::GetBuyBlocks, BuyBlock(11));
    service.Answer(TradingOperation::GetSaleBlocks, SaleBlock(21, 11, "00:00:05"));
    lists.LoadBuyBlocks();
    lists.SelectBuyBlock(0);
    lists.SetBuyChoice(BlockChoice::Self);
    lists.SetSaleChoice(BlockChoice::Cross);
    for (int click = 0; click < 3; ++click)
        lists.CycleSaleSort();
    std::vector<std::string> buy, sale;
    // Calls are split by operation. Buy-list requests go into buy, sale-list requests into sale,
    // and every other call (here only demand requests) also goes into buy with a "demands "
    // prefix, so buy shows the interleaving of lists and demands.
    for (const auto& [op, request] : service.calls)
        (op == TradingOperation::GetBuyBlocks    ? buy
         : op == TradingOperation::GetSaleBlocks ? sale
                                                 : buy)
            .push_back(op == TradingOperation::GetListDemandsByBlock ? "demands " + Readable(request)
                                                                     : Readable(request));
    // Block 11's demands are requested on selection and again after the Self reload, which adds
    // SELF_BLOCK=1. Each of the four later sale-list loads (the Cross choice and three sort
    // clicks) is followed by a demand request for sale block 21.
    EXPECT_EQ(buy, (std::vector<std::string>{
                       "ID_SECTION=1|ID_SESSION=7|#",
                       "demands ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11#",
                       "ID_SECTION=1|ID_SESSION=7|SELF_BLOCK=1|#",
                       "demands ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11#",
                       "demands ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#",
                       "demands ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#",
                       "demands ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#",
                       "demands ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#",
                   }));
    // The sort cycles through no order, ORDER_BY=3, ORDER_BY=-3 and back to no order.
    EXPECT_EQ(sale, (std::vector<std::string>{
                        "ID_SECTION=1|ID_SESSION=7|CROSS_BLOCK=1|ID_BLOCK_BUY=11|#",
                        "ID_SECTION=1|ID_SESSION=7|CROSS_BLOCK=1|ID_BLOCK_BUY=11|ORDER_BY=3|#",
                        "ID_SECTION=1|ID_SESSION=7|CROSS_BLOCK=1|ID_BLOCK_BUY=11|ORDER_BY=-3|#",
                        "ID_SECTION=1|ID_SESSION=7|CROSS_BLOCK=1|ID_BLOCK_BUY=11|#",
                    }))
        << "three clicks give the server's order back";
    // The cells come from SaleBlock's fixed terms: 30 % in 5 days and the remaining 70 % in 10
    // days; day-from 2 with 10 days; condition "1" named by the fixture's only condition.
    const SaleBlockRow& row = lists.SaleBlocks()[0];
    EXPECT_EQ(row.PaymentTerms, "(30+5)/(70+10)");
    EXPECT_EQ(row.DeliveryTerm, "(Пп+10)");
    EXPECT_EQ(row.DeliveryCondition, "Самовывоз со склада продавца");
    EXPECT_FALSE(row.DeliveryHint.empty());
    EXPECT_EQ(lists.BuyBlocks()[0].Sum, "1000.50");
}

TEST_F(BlockListsTest, ReloadsKeepTheBlockSelectedWhileItIsListed)
{
    service.Answer(TradingOperation::GetBuyBlocks, BuyBlock(11) + BuyBlock(12) + BuyBlock(13));
    lists.LoadBuyBlocks();
    // Row 1 holds block 12, which becomes the remembered block.
    lists.SelectBuyBlock(1);
    // A new block 10 ahead of it moves block 12 to row 2. The reload follows the remembered id,
    // not the old row index.
    service.Answer(TradingOperation::GetBuyBlocks, BuyBlock(10) + BuyBlock(11) + BuyBlock(12) + BuyBlock(13));
    lists.Reload();
    EXPECT_EQ(lists.SelectedBuyRow(), 2u);
    EXPECT_EQ(lists.RememberedBuyBlock(), 12);
    // Block 12 is no longer listed, so nothing matches the remembered id and the selection stays
    // at row 2, now block 13.
    service.Answer(TradingOperation::GetBuyBlocks, BuyBlock(10) + BuyBlock(11) + BuyBlock(13));
    lists.LoadBuyBlocks();
    EXPECT_EQ(lists.SelectedBuyRow(), 2u) << "gone: the row index stays";

    // A refused list leaves the three rows from the last answer in place.
    service.Refuse(TradingOperation::GetBuyBlocks, "нет");
    lists.LoadBuyBlocks();
    EXPECT_EQ(lists.BuyBlocks().size(), 3u) << "a refusal changes nothing";
    // An empty answer, unlike a refusal, clears both the buy blocks and their demands.
    service.Answer(TradingOperation::GetBuyBlocks, "");
    lists.LoadBuyBlocks();
    EXPECT_TRUE(lists.BuyBlocks().empty());
    EXPECT_TRUE(lists.BuyDemands().empty());
}

TEST_F(BlockListsTest, LongEditingIsWarnedAtMostOncePerFiveMinutesPerSide)
{
    // An own sale block in edit whose DELTA_ON of seven minutes is over the five-minute limit.
    service.Answer(TradingOperation::GetSaleBlocks, SaleBlock(21, 11, "", 1, 6, "00:07:00", 1, 1));
    // The second buy block is own and in edit for six minutes; block 11 has an empty DELTA_ON and
    // cannot warn.
    service.Answer(
        TradingOperation::GetBuyBlocks,
        BuyBlock(11) +
            Record({{"ID_BLOCK", "12"}, {"SELF_BLOCK", "1"}, {"IN_EDIT", "1"}, {"DELTA_ON", "00:06:00"}}));
    // Reloads at 0, 1 and 5 minutes give only the first pair of warnings, sale side before buy
    // side. Exactly five minutes after the first warning is not enough for another.
    lists.Reload();
    now += 1min;
    lists.Reload();
    now += 4min;
    lists.Reload();
    EXPECT_EQ(view.warnings,
              (std::vector<std::string>{"Есть блоки на продажу долго находящиеся на редактировании!!!",
                                        "Есть блоки на покупку долго находящиеся на редактировании!!!"}));
    // One second past five minutes, loading only the buy list warns again for the buy side alone.
    now += 1s;
    lists.LoadBuyBlocks();
    EXPECT_EQ(view.warnings.size(), 3u);
    EXPECT_EQ(view.warnings.back(), "Есть блоки на покупку долго находящиеся на редактировании!!!");
}

TEST_F(BlockListsTest, ExposureRunsOutTickByTickAndThenAllowsBuying)
{
    // The selected buy block's exposure is over and it has no counter mark of its
    // own to act on, so the sale block's exposure decides.
    service.Answer(TradingOperation::GetBuyBlocks, BuyBlock(11, "00:00:00", 0));
    // Block 21 runs out after two ticks and block 22, of type 2, after one. Block 23's 30 s let
    // the stopped-session case below show that the countdown stands.
    service.Answer(TradingOperation::GetSaleBlocks, SaleBlock(21, 11, "00:00:02") +
                                                        SaleBlock(22, 11, "00:00:01", 2) +
                                                        SaleBlock(23, 11, "00:00:30"));
    lists.LoadBuyBlocks();
    lists.SelectBuyBlock(0);
    lists.LoadSaleBlocks();
    lists.SelectSaleBlock(0);
    // One tick leaves block 21 at 1 s, so buying is still disabled.
    lists.Tick();
    EXPECT_FALSE(lists.Buttons().Buy.Enabled);
    EXPECT_EQ(lists.SaleBlocks()[0].Time, "00:00:01");
    lists.Tick();
    EXPECT_TRUE(lists.Buttons().Buy.Enabled)
        << "two ticks on: status 8, kind 1, the buy block own and submitted";
    EXPECT_EQ(lists.SaleBlocks()[0].Time, "00:00:00");

    // Block 22 reached zero on the first tick and stayed at zero because the countdown stops
    // there.
    lists.SelectSaleBlock(1);
    lists.Tick();
    EXPECT_TRUE(lists.Buttons().SellerTerms.Enabled) << "kind 2: the seller's conditions";
    // Block 23 lost one second on each of the three running ticks (30 → 27). The tick with the
    // session stopped takes nothing and disables SellerTerms.
    session.SessionStopped = 1;
    lists.Tick();
    EXPECT_FALSE(lists.Buttons().SellerTerms.Enabled);
    EXPECT_EQ(lists.SaleBlocks()[2].Time, "00:00:27") << "stopped: the countdown stands";

    // A buy block still on exposure holds "Купить блок" back.
    session.SessionStopped = 0;
    // The buy block now has 5 s of exposure left, which keeps Buy disabled even though sale block
    // 21 has run out.
    service.Answer(TradingOperation::GetBuyBlocks, BuyBlock(11, "00:00:05"));
    lists.LoadBuyBlocks();
    lists.SelectSaleBlock(0);
    lists.Tick();
    EXPECT_FALSE(lists.Buttons().Buy.Enabled);
}

// ButtonsForSide and SelectSaleBlock are exercised directly on rows and session values, with no
// exchange or lists involved.
TEST(BlockButtonsTable, SaleBlockButtonsFollowOwnershipStatusAndPeriod)
{
    state::SessionValues seller = BuyerInTrading();
    // BuyerState 2 together with ButtonsForSide(2) gives the button set the "seller" variable
    // names.
    seller.BuyerState = 2;
    SaleBlockRow own;
    own.Own = true;
    own.InEdit = true;
    // An own block in edit with status 9: delete stays enabled, edit and submit are disabled and
    // Buy is hidden.
    own.Status = 9;
    BlockButtons buttons = ButtonsForSide(2);
    SelectSaleBlock(buttons, own, nullptr, seller, false);
    EXPECT_TRUE(buttons.DeleteSaleBlock.Enabled) << "closed, still deletable";
    EXPECT_FALSE(buttons.EditSaleBlock.Enabled);
    EXPECT_FALSE(buttons.SubmitSaleBlock.Enabled);
    EXPECT_FALSE(buttons.Buy.Visible);
    // The same block with status 6 can be submitted. The last argument is true here.
    own.Status = 6;
    SelectSaleBlock(buttons, own, nullptr, seller, true);
    EXPECT_TRUE(buttons.SubmitSaleBlock.Enabled);
    EXPECT_FALSE(buttons.ChangeSale.Enabled) << "the demand panel is hidden";
    // Stage 26 disables deleting the own sale block.
    seller.SessionStage = 26;
    SelectSaleBlock(buttons, own, nullptr, seller, false);
    EXPECT_FALSE(buttons.DeleteSaleBlock.Enabled) << "the buyer's period";

    const state::SessionValues buyer = BuyerInTrading();
    BuyBlockRow answered;
    answered.Own = true;
    answered.Status = 7;
    // A counter sale block of type 3 and status 8 against the own buy block of status 7 that is
    // not in edit.
    SaleBlockRow counter;
    counter.Type = 3;
    counter.Status = 8;
    buttons = ButtonsForSide(1);
    SelectSaleBlock(buttons, counter, &answered, buyer, false);
    EXPECT_TRUE(buttons.Buy.Enabled);
    EXPECT_FALSE(buttons.AddSale.Visible);
    // Only the buy block's InEdit changes, and that alone disables Buy.
    answered.InEdit = true;
    SelectSaleBlock(buttons, counter, &answered, buyer, false);
    EXPECT_FALSE(buttons.Buy.Enabled) << "the buy block must be submitted";
}

TEST(BlockButtonsTable, BuyBlockButtonsFollowThePeriod)
{
    state::SessionValues buyer = BuyerInTrading();
    BuyBlockRow own;
    own.Own = true;
    own.InEdit = true;
    BlockButtons buttons = ButtonsForSide(1);
    // In the default trading stage the own block in edit can be submitted, while RemoveBuy is
    // hidden and the quantity cannot be changed.
    SelectBuyBlock(buttons, own, buyer, false, false);
    EXPECT_FALSE(buttons.RemoveBuy.Visible) << "trading: hidden";
    EXPECT_TRUE(buttons.SubmitBuyBlock.Enabled);
    EXPECT_FALSE(buttons.ChangeBuyQuantityEditable);
    // Stage 26 shows and enables RemoveBuy and makes the quantity editable.
    buyer.SessionStage = 26;
    SelectBuyBlock(buttons, own, buyer, false, false);
    EXPECT_TRUE(buttons.RemoveBuy.Visible && buttons.RemoveBuy.Enabled);
    EXPECT_TRUE(buttons.ChangeBuyQuantityEditable);
    // For another trader's block RemoveBuy is shown but disabled, and editing is disabled.
    own.Own = false;
    SelectBuyBlock(buttons, own, buyer, false, false);
    EXPECT_TRUE(buttons.RemoveBuy.Visible && !buttons.RemoveBuy.Enabled) << "another's in the buyer's period";
    EXPECT_FALSE(buttons.EditBuyBlock.Enabled);

    state::SessionValues seller = BuyerInTrading();
    seller.BuyerState = 2;
    // CrossBuyChoiceVisible is already set by ButtonsForSide(2) before any block is selected.
    buttons = ButtonsForSide(2);
    EXPECT_TRUE(buttons.CrossBuyChoiceVisible);
    // Another trader's block with Cross 1 allows a sale block for it only while it is not in edit.
    BuyBlockRow foreign;
    foreign.Cross = 1;
    SelectBuyBlock(buttons, foreign, seller, false, false);
    EXPECT_TRUE(buttons.SaleBlockFor.Enabled);
    foreign.InEdit = true;
    SelectBuyBlock(buttons, foreign, seller, false, false);
    EXPECT_FALSE(buttons.SaleBlockFor.Enabled);
}

}  // namespace
}  // namespace ardvion::blocks
