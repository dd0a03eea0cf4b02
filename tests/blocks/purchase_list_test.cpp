// The purchase list against a scripted exchange: what "Добавить" checks and in
// which order, the requests it sends, how warehouses and prices come back, how
// deleting recounts, and the three outcomes of making a block.

#include "blocks_test_support.h"

#include "core/money.h"
#include "service/errors.h"

#include <gtest/gtest.h>

namespace ardvion::blocks {
namespace {

using namespace test_support;

// The second field is the standard and the fourth the grade (MARKA in requests), left empty so it
// is dropped from requests; the quantity defaults to 5 tonnes.
FilterGoods Goods(std::string name, std::string size, std::string quantity = "5", std::string unit = "т")
{
    return {std::move(name), "ГОСТ 1", std::move(size), "", std::move(quantity), std::move(unit)};
}

class PurchaseListTest : public ::testing::Test {
protected:
    // Default script: a limit of 60, two warehouses and an empty pricing answer, so plain Adds
    // pass every check and each count finds two warehouses.
    PurchaseListTest()
    {
        service.Answer(TradingOperation::GetSessionParams, Record({{"LIMIT_WEIGHT_GOOD", "60"}}));
        Warehouses(2);
        service.Answer(TradingOperation::GetCostBlockByWarehouse, "");
    }

    // Two warehouses and their count in a last record of its own.
    void Warehouses(int count)
    {
        std::string response;
        for (int i = 1; i <= count; ++i)
            response += Record(
                {{"WAREHOUSE_NUM", "W" + std::to_string(i)}, {"LOCATION", "Город " + std::to_string(i)}});
        // The count record follows the warehouse rows; with a count of 0 the answer is that single
        // record.
        service.Answer(TradingOperation::GetWarehouseCount,
                       response + Record({{"WAREHOUSE_NUM_COUNT", std::to_string(count)}}));
    }

    // Hides the free helper of the same name so tests only pass the operation.
    std::vector<std::string> Requests(TradingOperation op) const { return test_support::Requests(service, op); }

    ScriptedService service;
    RecordedFeedback feedback;
    state::SessionValues session = BuyerInTrading();
    core::ReferenceData data = TestReferenceData();
    RecordedPurchaseView view;
    // Declared last because members are built in declaration order, and the list takes the five
    // members above it.
    PurchaseList list{service, feedback, session, data, view};
};

TEST_F(PurchaseListTest, RequestsCarryNumberedLineKeysWithoutEmptyCells)
{
    // The blanks around the name are trimmed and the empty standard and grade are left out, as
    // line1 below shows.
    ASSERT_TRUE(list.Add({" Арматура ", "", "12 мм", "А500С", "5", "т"}, "BYN"));
    ASSERT_TRUE(list.Add({"Лист", "ГОСТ 19903", "2х1250", "", "1,5", "т"}, "BYN"));
    // Selects index 1, the second warehouse, while pricing still answers empty; the later select
    // sends W2.
    list.SelectWarehouse(1);
    // The three fields are sent in order as REG_NUMBER_CLIENT, ID_BRANCH and ID_FINANCE.
    view.clients = {ClientChoice{"190345678", "2", "1"}};
    service.Answer(TradingOperation::GetCostBlockByWarehouse,
                   Record({{"NAME_GOOD", "Арматура 1"}, {"PRICE", "1234562.5"}}) +
                       Record({{"NAME_GOOD", "Лист 2"}, {"PRICE", "2"}}));
    list.SelectWarehouse(1);
    list.CreateBlock();

    const std::string line1 =
        "NAME_GOOD1=Арматура|SIZE_GOOD1=12 мм|MARKA1=А500С|LOT_VALUE1=5|NAME_ED_IZM1=т|CODE_VAL1=933";
    const std::string line2 =
        "NAME_GOOD2=Лист|STANDART2=ГОСТ 19903|SIZE_GOOD2=2х1250|LOT_VALUE2=1,5|NAME_ED_IZM2=т|CODE_VAL2=933";
    EXPECT_EQ(Requests(TradingOperation::GetSessionParams).front(), "ID_SECTION=1|ID_SESSION=7#");
    EXPECT_EQ(Requests(TradingOperation::GetWarehouseCount),
              (std::vector<std::string>{"ID_SECTION=1|" + line1 + "|ID_SESSION=7#",
                                        "ID_SECTION=1|" + line1 + "|" + line2 + "|ID_SESSION=7#"}));
    EXPECT_EQ(Requests(TradingOperation::GetCostBlockByWarehouse).back(),
              "ID_SECTION=1|WAREHOUSE_NUM=W2|" + line1 + "|" + line2 + "|ID_SESSION=7#");
    // 5 × 1234562.5 rounds to cents; 1.5 × 2 = 3: the total shown grouped and sent ungrouped.
    EXPECT_EQ(Requests(TradingOperation::AddBuyBlock).front(),
              "ID_SECTION=1|" + line1 + "|" + line2 +
                  "|ID_SESSION=7|SUM_BLOCK=6172815.5BYN|WAREHOUSE_NUM=W2|ADD_USL_POST=Город 2"
                  "|REG_NUMBER_CLIENT=190345678|ID_BRANCH=2|ID_FINANCE=1#");
}

TEST_F(PurchaseListTest, TotalsAreExactDecimalsGroupedByThrees)
{
    // The integer part is grouped by threes from the right, and the currency follows after a
    // space.
    EXPECT_EQ(TotalLabel(*core::Decimal::Parse("1234567.5"), "BYN"), "1 234 567.5 BYN");
    // Only the spaces are removed: the currency stays appended to the number.
    EXPECT_EQ(SumBlockText("1 234 567.5 BYN"), "1234567.5BYN");
    const struct {
        const char* quantity;
        const char* price;
        const char* amount;
    } cases[] = {
        {"1", "0.124999", "0.12"},  // nudged onto an exact half: to the even cent, not up
        {"1", "0.134999", "0.14"},      {"3", "0.005", "0.02"},  // 0.015 nudged past the half
        {"2.5", "1234.567", "3086.42"}, {"100000", "0.0000049", "0.49"},
    };
    // Each product is rounded to two places, e.g. 2.5 × 1234.567 = 3086.4175, which gives 3086.42.
    for (const auto& c : cases)
        EXPECT_EQ(LineAmount(*core::Decimal::Parse(c.quantity), *core::Decimal::Parse(c.price)).ToFixed(2),
                  c.amount)
            << c.quantity << " × " << c.price;

    // The shown price is rounded for the currency of line 1; the total is not.
    ASSERT_TRUE(list.Add(Goods("Арматура", "12", "3"), "BYR"));
    service.Answer(TradingOperation::GetCostBlockByWarehouse,
                   Record({{"NAME_GOOD", "Арматура 1"}, {"PRICE", "10,5"}}));
    list.SelectWarehouse(0);
    EXPECT_EQ(list.Lines()[0].Price, "10");
    EXPECT_EQ(list.TotalText(), "31.5 BYR");
}

TEST_F(PurchaseListTest, AddChecksRunInOrderAndStopAtTheFirstRefusal)
{
    // The refusals below name the first and third labels; the quantity and unit names in them come
    // from elsewhere.
    data.GoodsLabels = {"Наименование", "Стандарт", "Типоразмер", "Марка"};
    const struct {
        FilterGoods goods;
        const char* refusal;
    } empty[] = {
        {{"", "", "", "", "", ""}, "Поле фильтра Наименование должно быть заполнено!"},
        {{"Лист", "", " ", "", "", ""}, "Поле фильтра Типоразмер должно быть заполнено!"},
        {{"Лист", "", "2", "", "", ""}, "Поле фильтра Количество должно быть заполнено!"},
        {{"Лист", "", "2", "", "5", ""}, "Поле фильтра Ед должно быть заполнено!"},
        // A quantity that is no positive number would pass the weight limit unread.
        {{"Лист", "", "2", "", "5т", "т"}, "Поле фильтра Количество должно быть положительным числом!"},
        {{"Лист", "", "2", "", "-5", "т"}, "Поле фильтра Количество должно быть положительным числом!"},
        {{"Лист", "", "2", "", "0", "т"}, "Поле фильтра Количество должно быть положительным числом!"},
        {{"Лист", "", "2", "", "60 000", "т"}, "Поле фильтра Количество должно быть положительным числом!"},
    };
    // Each case fills one more field than the one before it, so each refusal proves every earlier
    // check passed; "60 000" is refused as no number, before the weight limit is applied.
    for (const auto& c : empty) {
        EXPECT_FALSE(list.Add(c.goods, "BYN"));
        EXPECT_EQ(view.events.back(), std::string("inform: ") + c.refusal);
    }
    // Every refusal comes before the session parameters are fetched.
    EXPECT_EQ(service.calls.size(), 0u) << "nothing is asked of the exchange before the fields are filled";

    ASSERT_TRUE(list.Add(Goods("Лист", "2"), "BYN"));
    EXPECT_FALSE(list.Add(Goods("Уголок", "5"), "USD"));
    EXPECT_EQ(view.events.back(), "inform: Валюта блока BYN должна быть одинаковой!");
    // Same goods, whatever the case, blanks or quantity.
    EXPECT_FALSE(list.Add({" лист ", "гост 1", "2", "", "7", "Т"}, "BYN"));
    EXPECT_EQ(view.events.back(), "inform: Покупка с такими параметрами уже существует!");
    EXPECT_EQ(list.Lines().size(), 1u);
}

TEST_F(PurchaseListTest, TonneQuantitiesAreLimitedOthersNever)
{
    const struct {
        const char* quantity;
        const char* unit;
        bool refused;
    } cases[] = {
        {"60", "т", false},  {"61", "т", true},     {"60.001", "Т", true}, {"60,5", "т", true},
        {"61", "м2", false}, {"5000", "шт", false}, {"abc", "т", false},
    };
    // Only tonnes are limited, in either case; 60 equals the limit and passes, "60,5" is read with
    // its comma, and a non-number passes here because Add refuses it earlier.
    for (const auto& c : cases) {
        const auto refusal = WeightLimitRefusal(c.quantity, c.unit, "60");
        EXPECT_EQ(refusal.has_value(), c.refused) << c.quantity << " " << c.unit;
        if (refusal) {
            EXPECT_EQ(*refusal, "Превышен максимальный объем покупки - 60 т!");
        }
    }
    // With an empty limit any positive tonnage is over it.
    EXPECT_TRUE(WeightLimitRefusal("1", "т", "").has_value()) << "a missing limit reads as 0";

    // The limit comes from the session parameters and appears in the refusal exactly as sent,
    // "20.50".
    service.Answer(TradingOperation::GetSessionParams, Record({{"LIMIT_WEIGHT_GOOD", "20.50"}}));
    EXPECT_FALSE(list.Add(Goods("Лист", "2", "21"), "BYN"));
    EXPECT_EQ(view.events.back(), "inform: Превышен максимальный объем покупки - 20.50 т!");
    // 20.5 equals the limit, so it is accepted.
    EXPECT_TRUE(list.Add(Goods("Лист", "2", "20.5"), "BYN"));
}

TEST_F(PurchaseListTest, SessionParamsRefusalStopsTheAddAFaultLetsItThrough)
{
    // A refusal of the session parameters stops the Add and posts its text to the status.
    service.Refuse(TradingOperation::GetSessionParams, "Сессия не найдена");
    EXPECT_FALSE(list.Add(Goods("Лист", "2"), "BYN"));
    EXPECT_EQ(feedback.statusHistory.back(), "Сессия не найдена");
    EXPECT_TRUE(list.Lines().empty());

    // A fault is posted too, but the Add goes on unchecked, as the 999 tonnes pass.
    service.Fault(TradingOperation::GetSessionParams, "Ошибка сервера");
    EXPECT_TRUE(list.Add(Goods("Лист", "2", "999"), "BYN")) << "unchecked, as the limit is unknown";
    EXPECT_EQ(feedback.statusHistory.back(), "Ошибка сервера");
    // The fixture's count answer of two warehouses is stored on the line.
    EXPECT_EQ(list.Lines()[0].WarehouseCount, "2");
}

TEST_F(PurchaseListTest, WarehouseCountFillsTheGridAndDecidesTheBlockButton)
{
    ASSERT_TRUE(list.Add(Goods("Лист", "2"), "BYN"));
    // Two or more lines, a nonzero count and a stage other than 27 are all needed for the button.
    EXPECT_FALSE(list.AddBlockEnabled()) << "a single line never makes a block";
    ASSERT_TRUE(list.Add(Goods("Уголок", "5"), "BYN"));
    EXPECT_TRUE(list.AddBlockEnabled());
    ASSERT_EQ(list.Warehouses().size(), 2u);
    EXPECT_EQ(list.Warehouses()[1].Location, "Город 2");

    // The next count finds no warehouse, so the grid empties and the button turns off.
    Warehouses(0);
    ASSERT_TRUE(list.Add(Goods("Швеллер", "10П"), "BYN"));
    EXPECT_FALSE(list.AddBlockEnabled()) << "no warehouse holds the whole list";
    EXPECT_EQ(list.Lines()[2].WarehouseCount, "0");
    EXPECT_TRUE(list.Warehouses().empty());

    Warehouses(1);
    // Refreshed under stage 27 with one warehouse, the button stays off.
    session.SessionStage = 27;
    list.Refresh();
    EXPECT_FALSE(list.AddBlockEnabled()) << "the seller's period";
    session.SessionStage = 24;
    // The stage is back to 24, but the refused count keeps the button as the last refresh left it:
    // off.
    service.Refuse(TradingOperation::GetWarehouseCount, "нет");
    list.Refresh();
    EXPECT_FALSE(list.AddBlockEnabled()) << "a refused count changes nothing";
    // An unreachable exchange during a refresh must not escape as an exception.
    service.Unreachable(TradingOperation::GetWarehouseCount);
    EXPECT_NO_THROW(list.Refresh());
}

TEST_F(PurchaseListTest, DeletingRecountsFromTheLineBeforeInOrderAndKeepsPrices)
{
    // How many lines each count request carried, in order.
    const auto linesPerCount = [&](std::size_t from) {
        std::vector<int> lines;
        const auto requests = Requests(TradingOperation::GetWarehouseCount);
        for (std::size_t i = from; i < requests.size(); ++i) {
            int n = 0;
            for (std::size_t at = requests[i].find("NAME_GOOD"); at != std::string::npos;
                 at = requests[i].find("NAME_GOOD", at + 1))
                ++n;
            lines.push_back(n);
        }
        return lines;
    };
    const char* names[] = {"Лист", "Уголок", "Швеллер", "Балка"};
    for (const char* name : names)
        ASSERT_TRUE(list.Add(Goods(name, "1"), "BYN"));
    service.Answer(TradingOperation::GetCostBlockByWarehouse,
                   Record({{"NAME_GOOD", "Лист 1"}, {"PRICE", "10"}}) +
                       Record({{"NAME_GOOD", "Балка 4"}, {"PRICE", "40"}}));
    list.SelectWarehouse(0);
    // 5 × 10 + 5 × 40 = 250, kept to check that deleting lines never recounts the total.
    const std::string total = list.TotalText();

    std::size_t before = Requests(TradingOperation::GetWarehouseCount).size();
    list.DeleteLine(1);
    EXPECT_EQ(linesPerCount(before), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Lines()[2].Goods.Name, "Балка");
    // Balka moves from index 3 to 2 and keeps its 40.00.
    EXPECT_EQ(list.Lines()[2].Price, "40.00") << "prices wait for the next pricing";
    EXPECT_EQ(list.TotalText(), total);

    before = Requests(TradingOperation::GetWarehouseCount).size();
    // Deleting the last of three lines sends only the count for the two that remain.
    list.DeleteLine(2);
    EXPECT_EQ(linesPerCount(before), (std::vector<int>{2})) << "the last line deleted: the new last only";
    before = Requests(TradingOperation::GetWarehouseCount).size();
    // Deleting the first line sends one count, for the single line left.
    list.DeleteLine(0);
    EXPECT_EQ(linesPerCount(before), (std::vector<int>{1}));
    EXPECT_EQ(list.Lines()[0].Goods.Name, "Швеллер");

    // Deleting the only line clears the lines and warehouses.
    list.DeleteLine(0);
    EXPECT_TRUE(list.Lines().empty());
    EXPECT_TRUE(list.Warehouses().empty());
    EXPECT_EQ(list.TotalText(), total) << "the only line blanked; the total stays";
}

TEST_F(PurchaseListTest, PricingAnswersAreMatchedToLinesByTheirTrailingNumber)
{
    ASSERT_TRUE(list.Add(Goods("Лист г/к 3", "2"), "BYN"));
    ASSERT_TRUE(list.Add(Goods("Уголок", "5"), "BYN"));
    service.Answer(TradingOperation::GetCostBlockByWarehouse,
                   Record({{"NAME_GOOD", "Уголок 2"}, {"PRICE", "7,25"}}) +
                       Record({{"NAME_GOOD", "Лист г/к 3 1"}, {"PRICE", "abc"}}) +
                       Record({{"NAME_GOOD", "Чужое 9"}, {"PRICE", "1"}}));
    list.SelectWarehouse(0);
    // A price that is no number shows as 0.00, so the total is 5 × 0 + 5 × 7.25 = 36.25.
    EXPECT_EQ(list.Lines()[0].Price, "0.00");
    EXPECT_EQ(list.Lines()[1].Price, "7.25");
    EXPECT_EQ(list.TotalText(), "36.25 BYN");

    // A refused pricing keeps the earlier prices and total.
    service.Refuse(TradingOperation::GetCostBlockByWarehouse, "нет");
    list.SelectWarehouse(1);
    EXPECT_EQ(list.TotalText(), "36.25 BYN");
    const std::size_t calls = service.calls.size();
    Warehouses(0);
    list.Refresh();
    // Drops the calls made by Refresh, so the next count holds only what SelectWarehouse sends.
    service.calls.resize(calls);
    list.SelectWarehouse(0);
    EXPECT_EQ(service.calls.size(), calls) << "no warehouse row, no pricing";
}

TEST_F(PurchaseListTest, MakingABlockHasThreeOutcomesAndAFailureIsShown)
{
    ASSERT_TRUE(list.Add(Goods("Лист", "2"), "BYN"));
    // The first dialog answers nothing; the second answers a client for a list of only one line.
    view.clients = {std::nullopt, ClientChoice{"1", "", "1"}};
    list.CreateBlock();
    // A dialog that returns nothing ends the attempt with this notice.
    EXPECT_EQ(view.events.back(), "inform: Блок не оформлен!");
    list.CreateBlock();
    EXPECT_EQ(view.events.back(), "inform: Количесвто покупок меньше 2. Блок не оформлен!")
        << "the count is checked after the dialog";
    EXPECT_EQ(service.Count(TradingOperation::AddBuyBlock), 0u);

    ASSERT_TRUE(list.Add(Goods("Уголок", "5"), "BYN"));
    // Three clients are queued, one for each of the three attempts below.
    service.Refuse(TradingOperation::AddBuyBlock, "Стоимость блока изменилась");
    view.clients = {ClientChoice{"1", "", "1"}, ClientChoice{"1", "", "1"}, ClientChoice{"1", "", "1"}};
    list.CreateBlock();
    EXPECT_EQ(view.events.back(), "inform: Стоимость блока изменилась");
    // A refusal turns the button off but keeps the lines.
    EXPECT_FALSE(list.AddBlockEnabled());
    EXPECT_EQ(list.Lines().size(), 2u);

    service.Unreachable(TradingOperation::AddBuyBlock);
    list.CreateBlock();
    // An unreachable exchange shows the connection notice, then reloads the buy blocks.
    const std::vector<std::string> tail(view.events.end() - 2, view.events.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"inform: Не удалось соединиться с сервером", "reload buy blocks"}));
    EXPECT_TRUE(list.AddBlockEnabled());
    EXPECT_EQ(list.Lines().size(), 2u) << "the list stays for another try";

    // The empty answer counts as success: the view shows the block and the list, warehouses, total
    // and button are all reset.
    service.Answer(TradingOperation::AddBuyBlock, "");
    list.CreateBlock();
    EXPECT_EQ(view.events.back(), "show created block");
    EXPECT_TRUE(list.Lines().empty());
    EXPECT_TRUE(list.Warehouses().empty());
    EXPECT_EQ(list.TotalText(), "");
    EXPECT_FALSE(list.AddBlockEnabled());
}

}  // namespace
}  // namespace ardvion::blocks
