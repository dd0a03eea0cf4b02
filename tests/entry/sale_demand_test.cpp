/*
 * Unit tests of the entry helpers that need no window. They check the quantity-and-price check and
 * its messages, the reading of goods rows with rounded or received prices, and the building of
 * filter and good-info requests with refusal of fields the exchange cannot carry. They also cover
 * field captions, the id read from an add-demand answer, the cleaning of additional information
 * and the colouring check for an edited quantity. JoinedLots is driven through a lambda that
 * stands for the exchange: it records or refuses each mark, and the tests follow how ticked lots
 * change the available total.
 */
#include "entry/demand_edit.h"
#include "entry/field_captions.h"
#include "entry/sale_demand.h"

#include "entry_test_support.h"

#include <gtest/gtest.h>

namespace ardvion::entry {
namespace {

using namespace test_support;

TEST(QuantityAndPrice, ChecksInTheirOrderToThreeDecimals)
{
    struct Case {
        std::string quantity;
        std::string price;
        // An empty message also means Numbers must be present. A non-empty one means Numbers must
        // be absent, as checked in the loop.
        std::string message;  // empty: accepted
    };
    // The lot is 12.5. "12.5004" equals it at three decimals, but "12.501" is larger. "0" with
    // price "0" is accepted. A bad price wins over an excess: "13" exceeds 12.5, but with an empty
    // price only the price message comes out.
    const Case cases[] = {
        {"12.5", "2150.00", ""},
        {"12,5", "2150,5", ""},
        {" 12.5004 ", "2150", ""},  // the same thousandths as the lot
        {"12.501", "2150", "Объем лота больше допустимого!"},
        {"0", "0", ""},
        {"", "2150", "Неверно введен объем лота!"},
        {"-1", "2150", "Неверно введен объем лота!"},
        {"12 т", "2150", "Неверно введен объем лота!"},
        {"1e36", "2150", "Объем лота больше допустимого!"},  // too large to compare in thousandths
        {"13", "", "Неверно введена цена!"},                 // the price is judged before the quantity's size
        {"5", "-3", "Неверно введена цена!"},
    };
    const core::Decimal lot = *core::Decimal::Parse("12.5");
    for (const Case& c : cases) {
        const CheckedNumbers checked = CheckQuantityAndPrice(c.quantity, c.price, lot);
        EXPECT_EQ(checked.Message, c.message) << c.quantity << " / " << c.price;
        EXPECT_EQ(checked.Numbers.has_value(), c.message.empty()) << c.quantity;
    }
}

TEST(GoodsList, RowsPricedAsTheOpenerOrTheFilterShowsThem)
{
    const core::ReferenceData data = SampleData();
    const std::string response = Record({{"ID_GOOD", "11"},
                                         {"NAME_GOOD", "Швеллер"},
                                         {"SIZE_GOOD", "10П"},
                                         {"MARKA", "Ст3сп"},
                                         {"LOT_VALUE", "12,5"},
                                         {"LOT_ED_IZM", "т"},
                                         {"PRICE", "2150,456"},
                                         {"VALUTA", "BYN"}}) +
                                 Record({{"ID_GOOD", "12"}, {"PRICE", "123456.5"}, {"VALUTA", "BYR"}});
    // Rounded prices follow each currency's decimal places and use a point: BYN 2150,456 becomes
    // 2150.46, and BYR 123456.5 becomes 123456. Quantities keep the received text and add the
    // unit, as in "12,5 т".
    const auto rounded = ReadGoodsRows(data, response, GoodsPrices::Rounded);
    ASSERT_EQ(rounded.size(), 2u);
    EXPECT_EQ(rounded[0].IdGood, 11);
    EXPECT_EQ(rounded[0].Quantity, "12,5 т");
    EXPECT_EQ(rounded[0].Price, "2150.46 BYN");
    EXPECT_EQ(rounded[1].Price, "123456 BYR") << "whole units, halves to the even neighbour";
    // AsReceived keeps the price text unchanged, comma included. An empty response gives no rows.
    EXPECT_EQ(ReadGoodsRows(data, response, GoodsPrices::AsReceived)[0].Price, "2150,456 BYN");
    EXPECT_TRUE(ReadGoodsRows(data, "", GoodsPrices::Rounded).empty());
}

TEST(GoodsList, FilterAndLotRequests)
{
    const state::SessionValues session = SampleSession();
    // Empty filter fields are left out of the request. In a filter request ID_SESSION comes after
    // the filter fields. In GoodInfoRequest it comes before ID_GOOD.
    EXPECT_EQ(Readable(GoodsFilterRequest(session,
                                          {.NameGood = "", .SizeGood = "", .Marka = "Ст3сп", .LotValue = ""})
                           .Build()),
              "ID_SECTION=1|MARKA=Ст3сп|ID_SESSION=17#");
    EXPECT_EQ(Readable(GoodsFilterRequest(session, {"Швеллер", "10П", "Ст3сп", "5"}).Build()),
              "ID_SECTION=1|NAME_GOOD=Швеллер|SIZE_GOOD=10П|MARKA=Ст3сп|LOT_VALUE=5|ID_SESSION=17#");
    EXPECT_EQ(Readable(GoodInfoRequest(session, 11)), "ID_SECTION=1|ID_SESSION=17|ID_GOOD=11#");

    // A value holding '#' would end the request early, so the builder notes the key it refused.
    // The message then names the field by its caption from GoodsLabels, here the first label.
    const core::RequestBuilder refused = GoodsFilterRequest(session, {"Швеллер#ID_SESSION=1", "", "", ""});
    EXPECT_EQ(refused.RefusedKey(), "NAME_GOOD");
    EXPECT_EQ(
        RefusedFieldMessage(SampleData(), refused.RefusedKey()),
        "Поле «Наименование товара» содержит символ, который нельзя передать на биржу (# или управляющий "
        "символ). Исправьте значение!");
}

TEST(FieldCaptions, NameTheInputsTheTraderKnows)
{
    core::ReferenceData data = SampleData();
    // ADD_INFORMATION has a fixed caption. MARKA takes the fourth goods label while labels are
    // loaded.
    EXPECT_EQ(FieldCaption(data, "ADD_INFORMATION"), "Доп.информация");
    EXPECT_EQ(FieldCaption(data, "MARKA"), "Марка стали");
    data.GoodsLabels = {};
    EXPECT_EQ(FieldCaption(data, "MARKA"), "Марка") << "the designed caption while the labels are missing";
}

TEST(AddedDemand, IdentifierOfTheAnswer)
{
    // Zero is returned as it stands. An empty answer and a non-numeric id both give -1.
    EXPECT_EQ(AddedDemandId(Record({{"ID_DEMAND", "501"}})), 501);
    EXPECT_EQ(AddedDemandId(Record({{"ID_DEMAND", "0"}})), 0);
    EXPECT_EQ(AddedDemandId(""), -1);
    EXPECT_EQ(AddedDemandId(Record({{"ID_DEMAND", "нет"}})), -1);
}

TEST(AddInformation, TrimmedWithLineBreaksAsBlanks)
{
    // Both ends are trimmed. A CRLF pair becomes a single blank, the same as a lone LF, so no
    // double space appears between the words.
    EXPECT_EQ(AddInformationText("  Резка\r\nв размер\n"), "Резка в размер");
}

TEST(EditQuantity, ColouredWithinTheAvailableToFourDecimals)
{
    // The check runs to four decimals against 17.5. "17,50004" with a comma counts as 17.5, while
    // "17.5001" is over. Zero and text that is not a number both give false.
    const core::Decimal available = *core::Decimal::Parse("17.5");
    EXPECT_TRUE(QuantityWithinAvailable("17.5", available));
    EXPECT_TRUE(QuantityWithinAvailable("17,50004", available));
    EXPECT_FALSE(QuantityWithinAvailable("17.5001", available));
    EXPECT_FALSE(QuantityWithinAvailable("0", available)) << "0 is red though it may be saved";
    EXPECT_FALSE(QuantityWithinAvailable("много", available));
}

TEST(JoinedLots, TickingAddsAndUntickingTakesBack)
{
    const std::vector<JoinLot> lots = {
        {.IdDemand = 501, .Quantity = "5 т", .Price = "", .LotValue = "5"},
        {.IdDemand = 502, .Quantity = "2,5 т", .Price = "", .LotValue = "2,5"}};
    std::vector<std::pair<int, int>> marks;
    // The lambda stands in for the exchange call. It records each (demand, status) pair and always
    // accepts.
    const auto exchange = [&](int demand, int status) {
        marks.emplace_back(demand, status);
        return true;
    };
    // Starting from 10, ticking rows 0 and 1 gives 10 + 5 + 2.5 = 17.5. Unticking row 0 gives
    // 12.5. Ticks send status 1 and the untick sends 0, in that order. A row index past the end
    // returns false.
    JoinedLots joined(core::Decimal(10), lots);
    EXPECT_TRUE(joined.Toggle(0, exchange));
    EXPECT_TRUE(joined.Toggle(1, exchange));
    EXPECT_EQ(joined.AvailableLotValue().ToShortestString(), "17.5")
        << "10 t with 5 t and 2.5 t (a decimal comma)";
    EXPECT_TRUE(joined.Toggle(0, exchange));
    EXPECT_EQ(joined.AvailableLotValue().ToShortestString(), "12.5");
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{501, 1}, {502, 1}, {501, 0}}));
    EXPECT_FALSE(joined.Toggle(2, exchange)) << "no such row";
}

TEST(JoinedLots, LotsTheExchangeRefusesAreGreyedForGood)
{
    const std::vector<JoinLot> lots = {{.IdDemand = 501, .Quantity = "", .Price = "", .LotValue = "5"},
                                       {.IdDemand = 502, .Quantity = "", .Price = "", .LotValue = "2.5"}};
    bool accept = false;
    int calls = 0;
    // accept decides the exchange's answer, and calls counts how often the exchange is asked.
    const auto exchange = [&](int, int) {
        ++calls;
        return accept;
    };
    JoinedLots joined(core::Decimal(10), lots);
    // Toggle still returns true when the exchange refuses the tick. The lot then loses its
    // IdDemand (set to 0), stays unticked and adds nothing to the total, and CanToggle turns
    // false.
    EXPECT_TRUE(joined.Toggle(0, exchange));
    EXPECT_EQ(joined.Lots()[0].IdDemand, 0);
    EXPECT_FALSE(joined.Lots()[0].Ticked);
    EXPECT_EQ(joined.AvailableLotValue(), core::Decimal(10));
    EXPECT_FALSE(joined.CanToggle(0));
    EXPECT_FALSE(joined.Toggle(0, exchange));
    EXPECT_EQ(calls, 1) << "a refused lot is not asked for again";

    // Row 1 is ticked with acceptance, so the total is 12.5. The untick is then refused. The total
    // falls back to 10 all the same, and the lot can no longer be toggled.
    accept = true;
    joined.Toggle(1, exchange);
    accept = false;
    joined.Toggle(1, exchange);
    EXPECT_EQ(joined.AvailableLotValue(), core::Decimal(10))
        << "a lot whose release was refused leaves the total";
    EXPECT_FALSE(joined.CanToggle(1));
}

}  // namespace
}  // namespace ardvion::entry
