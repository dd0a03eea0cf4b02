/*
 * Tests the sale demand list from the request line up to the grid layout. Free functions build the
 * request line from the session, filter and options, and read a reply page into rows whose amounts
 * follow each row's currency. The SaleDemandList object is driven through a DemandsService fake
 * and recorded feedback. Tests call its reload, paging, sorting and filter methods, then check the
 * rows, counts, selection, the last request the fake captured and the status text. The last test
 * checks column and filter widths computed from a total width.
 */
#include "demands/sale_demand_list.h"
#include "demands/sale_grid_layout.h"

#include "demands_test_support.h"

#include <gtest/gtest.h>

#include <numeric>

namespace ardvion::demands {
namespace {

using namespace test_support;

// Session values the tests share. Page size 20 is why every expected request ends with
// COUNT_DEMANDS=20, and stage 24 with buyer state 1 is a combination MayAddToPurchaseList accepts.
state::SessionValues TradingSession()
{
    state::SessionValues session;
    session.SessionId = 17;
    session.SaleDemandsPageSize = 20;
    session.BuyerState = 1;
    session.SessionStage = 24;
    return session;
}

// Writes each listed text into its cell through CellOf. Cells not listed keep the default of a
// fresh SaleFilter.
SaleFilter FilterOf(std::initializer_list<std::pair<FilterCell, std::string>> cells)
{
    SaleFilter filter;
    for (const auto& [cell, text] : cells)
        CellOf(filter, cell) = text;
    return filter;
}

TEST(SaleDemandsRequest, FieldsInTheirOrder)
{
    const state::SessionValues session = TradingSession();
    // Each expected line keeps one order: section and session, the filter cells, SELF_DEMAND,
    // NEW_DEMAND, ORDER_BY, UPDATE, then CUR_DEMAND and COUNT_DEMANDS closed by '#'. UPDATE=1
    // appears only when update is true.
    struct Case {
        const char* what;
        SaleFilter filter;
        SaleListOptions options;
        int curDemand;
        bool update;
        std::string expected;
    };
    // Commas become dots in the price, quantity, unit and warehouse cells ("т," is sent as "т.").
    // A blank price is left out, yet a blank name is sent with its spaces. The warehouse goes out
    // as WAREHOUSE_SELF with SelfOnly and as WAREHOUSE_NUM without it.
    const Case cases[] = {
        {"no filter", {}, {}, 1, false, "ID_SECTION=1|ID_SESSION=17|CUR_DEMAND=1|COUNT_DEMANDS=20#"},
        {"a price typed with a comma",
         FilterOf({{FilterCell::Price, "12,5"}}),
         {},
         21,
         true,
         "ID_SECTION=1|ID_SESSION=17|PRICE=12.5|UPDATE=1|CUR_DEMAND=21|COUNT_DEMANDS=20#"},
        {"every cell, own demands, new, sorted",
         FilterOf({{FilterCell::Name, "арматура "},
                   {FilterCell::Standart, "ГОСТ"},
                   {FilterCell::Size, "12"},
                   {FilterCell::Marka, "А500С"},
                   {FilterCell::Quantity, " 2,5 "},
                   {FilterCell::Unit, "т,"},
                   {FilterCell::Price, "100"},
                   {FilterCell::Warehouse, "7,1"}}),
         {.SelfOnly = true, .NewOnly = true, .SortKey = -11},
         1,
         true,
         "ID_SECTION=1|ID_SESSION=17|NAME_GOOD=арматура "
         "|STANDART=ГОСТ|SIZE_GOOD=12|MARKA=А500С|LOT_VALUE=2.5|"
         "NAME_ED_IZM=т.|PRICE=100|WAREHOUSE_SELF=7.1|SELF_DEMAND=1|NEW_DEMAND=1|ORDER_BY=-11|UPDATE=1|"
         "CUR_DEMAND=1|COUNT_DEMANDS=20#"},
        {"the warehouse of all demands, a blank name sent as typed",
         FilterOf({{FilterCell::Name, "  "}, {FilterCell::Warehouse, "W-1"}, {FilterCell::Price, "   "}}),
         {.SelfOnly = false, .NewOnly = false, .SortKey = 4},
         1,
         false,
         "ID_SECTION=1|ID_SESSION=17|NAME_GOOD=  "
         "|WAREHOUSE_NUM=W-1|ORDER_BY=4|CUR_DEMAND=1|COUNT_DEMANDS=20#"},
    };
    // `what` names the failing case in the output.
    for (const Case& c : cases)
        EXPECT_EQ(Readable(SaleDemandsRequest(session, c.filter, c.options, c.curDemand, c.update)),
                  c.expected)
            << c.what;
}

TEST(SaleDemandsRequest, SortCycleOfAHeader)
{
    // Clicking one header cycles its key: 0 becomes +column, +column becomes -column, and -column
    // becomes 0.
    EXPECT_EQ(NextSortKey(0, 4), 4);
    EXPECT_EQ(NextSortKey(4, 4), -4);
    EXPECT_EQ(NextSortKey(-4, 4), 0);
    // A key from another column, such as -11 of the new-demands order, restarts at the clicked
    // column's ascending key.
    EXPECT_EQ(NextSortKey(-11, 2), 2) << "a header click leaves the order of \"Новые\"";
    // Only columns 2 to 7 and 9 take a sort key.
    for (int column = 0; column < SaleColumnCount; ++column)
        EXPECT_EQ(IsSortableColumn(column), (column >= 2 && column <= 7) || column == 9) << column;
}

TEST(SaleDemandRows, AmountsRoundedInTheDemandsCurrency)
{
    const core::ReferenceData data = TestReferenceData();
    struct Case {
        DemandFields fields;
        const char* price;
        const char* vatPercent;
        const char* vat;
        const char* cost;
    };
    // Worked row: 3 × 100 = 300, 20% VAT is 60, and the cost is 360. The third row follows from
    // its rounded price: 1.5 × 10.01 = 15.015, VAT 20.5% of that is 3.078, shown as 3.08, and the
    // cost 15.015 + 3.078 = 18.093 is shown as 18.09.
    const Case cases[] = {
        {{.lotValue = "3", .price = "100", .vatPercent = "20", .currency = "USD"},
         "100.00",
         "20",
         "60.00",
         "360.00"},
        {{.lotValue = "3", .price = "100", .vatPercent = "", .currency = "USD"},
         "100.00",
         "-",
         "-",
         "300.00"},
        {{.lotValue = "1.5", .price = "10.005", .vatPercent = "20,5", .currency = "BYN"},
         "10.01",
         "20.5",
         "3.08",
         "18.09"},
        // Whole units, halves to the even neighbour, shown with the currency's precision.
        {{.lotValue = "1", .price = "2.5", .vatPercent = "", .currency = "BYR"}, "2", "-", "-", "2"},
        // A price the service wrote with a comma is no number to the list.
        {{.lotValue = "3", .price = "12,5", .vatPercent = "20", .currency = "USD"},
         "0.00",
         "20",
         "0.00",
         "0.00"},
        // An unknown currency is shown with two decimals.
        {{.lotValue = "1000000", .price = "1234.5", .vatPercent = "20", .currency = "XXX"},
         "1234.50",
         "20",
         "246900000.00",
         "1481400000.00"},
        // Too large to compute exactly: the amounts stay blank.
        {{.lotValue = "1e30", .price = "1e30", .vatPercent = "20", .currency = "USD"},
         "1000000000000000000000000000000.00",
         "20",
         "",
         ""},
    };
    // One page of all cases: the currency changes between rows, and each row
    // must still be shown by its own currency's rules.
    std::string page;
    // All records are concatenated into one reply page, so each row is read by the same call.
    for (const Case& c : cases)
        page += DemandRecord(c.fields);
    // The first number is 5 and the limit of 100 is above the seven records, so the Number cells
    // run 5, 6, … and no row is cut.
    const std::vector<SaleDemandRow> rows = ReadSaleDemandRows(page, 5, 100, data);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        const SaleDemandRow& row = rows[i];
        // Labels failures by price and currency, since the rows share one loop.
        SCOPED_TRACE(c.fields.price + " " + c.fields.currency);
        EXPECT_EQ(row.Cells[column::Number], std::to_string(5 + i));
        EXPECT_EQ(row.Cells[column::Price], c.price);
        EXPECT_EQ(row.Cells[column::VatPercent], c.vatPercent);
        EXPECT_EQ(row.Cells[column::VatSum], c.vat);
        EXPECT_EQ(row.Cells[column::Cost], c.cost);
    }
}

TEST(SaleDemandRows, MarksAndTheOwnWarehouse)
{
    const core::ReferenceData data = TestReferenceData();
    // Reads one record and gives a default row when nothing was read, so the checks below fail
    // instead of touching an empty vector.
    const auto read = [&](const DemandFields& fields) {
        const auto rows = ReadSaleDemandRows(DemandRecord(fields), 1, 1, data);
        return rows.empty() ? SaleDemandRow{} : rows.front();
    };
    // A demand that is not one's own shows its own warehouse field in the warehouse cell.
    const SaleDemandRow other = read({.id = 7, .isNew = 1, .warehouse = "W-1", .ownWarehouse = "Мой-3"});
    EXPECT_EQ(other.IdDemand, 7);
    EXPECT_EQ(other.Marks, 65536u);
    EXPECT_FALSE(other.IsOwn());
    EXPECT_EQ(other.Cells[column::Warehouse], "W-1");

    // With self = 1 the row counts as own, and the warehouse cell shows ownWarehouse instead.
    const SaleDemandRow own =
        read({.id = 8, .edit = 1, .self = 1, .warehouse = "W-1", .ownWarehouse = "Мой-3"});
    EXPECT_EQ(own.Marks, 0x80000100u);
    EXPECT_TRUE(own.IsOwn());
    EXPECT_EQ(EditMark(own.Marks), 1);
    EXPECT_EQ(NewMark(own.Marks), 0);
    EXPECT_EQ(own.Cells[column::Warehouse], "Мой-3");

    // At most `limit` rows, and never more than the records sent.
    const std::string page = DemandRecord({.id = 1}) + DemandRecord({.id = 2}) + DemandRecord({.id = 3});
    // The limit caps the rows, the record count caps them when it is smaller, and a limit of 0
    // gives none.
    EXPECT_EQ(ReadSaleDemandRows(page, 1, 2, data).size(), 2u);
    EXPECT_EQ(ReadSaleDemandRows(page, 1, 20, data).size(), 3u);
    EXPECT_TRUE(ReadSaleDemandRows(page, 1, 0, data).empty());

    // Each mark keeps to its byte: a wild EDIT cannot fake a NEW mark.
    EXPECT_EQ(DemandMarks(0x101, 2, 0, 0), 0x0102u);
    // The fourth argument 2 adds nothing, while 1 in the third adds 0x10000.
    EXPECT_EQ(DemandMarks(0, 0, 1, 2), 0x10000u) << "SELF_DEMAND other than 1 is not own";
}

TEST(SaleDemandRows, PaintedTextGroupsTheAmounts)
{
    // Only the columns under test get text; the others stay empty views.
    std::array<std::string_view, SaleColumnCount> texts{};
    texts[column::Price] = "1234567.50";
    texts[column::Cost] = "-1234.00";
    texts[column::VatSum] = "-";
    texts[column::LotValue] = " 12345 ";
    const SaleDemandRow row{.Cells = CellTexts(texts)};
    // Amounts are grouped by threes with spaces, keeping the sign and the decimals. "-" is left as
    // is, and the quantity cell is trimmed but not grouped.
    EXPECT_EQ(PaintedText(row, column::Price), "1 234 567.50");
    EXPECT_EQ(PaintedText(row, column::Cost), "-1 234.00");
    EXPECT_EQ(PaintedText(row, column::VatSum), "-");
    EXPECT_EQ(PaintedText(row, column::LotValue), "12345");
}

TEST(SaleDemandRows, HintOverTheVatIsTheCostInByn)
{
    const core::ReferenceData data = TestReferenceData();
    // Builds a row holding only a currency and a cost, which is all the hint reads.
    const auto hint = [&](const char* currency, const char* cost) {
        std::array<std::string_view, SaleColumnCount> texts{};
        texts[column::Valuta] = currency;
        texts[column::Cost] = cost;
        return CostInBynHint({.Cells = CellTexts(texts)}, data);
    };
    EXPECT_EQ(hint("USD", "360.00"), "1 168.42 BYN");  // 360 × 3.2456 = 1168.416
    // The grouping space in "1 000.00" does not stop the cost from being read.
    EXPECT_EQ(hint("usd", "1 000.00"), "3 245.6 BYN")
        << "shortest notation; the name upper-cased for the rate";
    EXPECT_EQ(hint("RUB", "1000.00"), "35.4 BYN");
    // No hint for BYN in any letter case, nor for a currency whose rate is unusable or missing in
    // TestReferenceData.
    EXPECT_EQ(hint("BYN", "360.00"), "");
    EXPECT_EQ(hint("byn", "360.00"), "");
    EXPECT_EQ(hint("EUR", "360.00"), "") << "a rate count of 0";
    EXPECT_EQ(hint("CNY", "360.00"), "") << "no rate";
}

// Members are constructed in declaration order, so calls is built from service and feedback, and
// list from calls, session and data. Changing session inside a test changes what list sends.
class SaleDemandListTest : public ::testing::Test {
protected:
    DemandsService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session = TradingSession();
    core::ReferenceData data = TestReferenceData();
    SaleDemandList list{calls, session, data};

    // Demand ids of the current rows, in display order.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const SaleDemandRow& row : list.Rows())
            ids.push_back(row.IdDemand);
        return ids;
    }
    std::string LastRequest() const
    {
        const auto requests = service.SaleRequests();
        return requests.empty() ? "<none>" : requests.back();
    }
};

TEST_F(SaleDemandListTest, StartsWithOneBlankRow)
{
    // Before any reply there is one row holding NoDemand, the list starts at demand 1 and no sort
    // is set.
    EXPECT_EQ(Ids(), std::vector<int>{NoDemand});
    EXPECT_EQ(list.SelectedSaleDemandId(), NoDemand);
    EXPECT_EQ(list.CurSaleDemand(), 1);
    EXPECT_EQ(list.Options().SortKey, 0);
}

TEST_F(SaleDemandListTest, APageFillsTheRowsAndTheCounts)
{
    list.SelectRow(1);
    // Three records with ids 41 to 43, while the reply announces 40 demands in all.
    service.SaleList(DemandRecords(3, 41), 40);
    list.GetSaleDemands(false);
    EXPECT_EQ(Ids(), (std::vector<int>{41, 42, 43}));
    EXPECT_EQ(list.Rows()[2].Cells[column::Number], "3");
    EXPECT_EQ(list.SaleDemandsAllCount(), 40);
    EXPECT_EQ(list.SaleCountText(), "40");
    EXPECT_EQ(list.CurSaleNumberText(), "1");
    // Row 1 was selected before the reload, so it now holds the first new id.
    EXPECT_EQ(list.SelectedSaleDemandId(), 41) << "the selection follows the new content";
    EXPECT_EQ(feedback.status, "___");

    // More announced than sent: the rows are the records there are.
    service.saleDemands = [](const std::string&) {
        service::SaleDemandsReply reply;
        reply.Result = true;
        reply.Response = DemandRecord({.id = 9});
        reply.AllCount = 1;
        reply.FindCount = 1000000;
        return reply;
    };
    list.GetSaleDemands(false);
    EXPECT_EQ(Ids(), std::vector<int>{9});
}

TEST_F(SaleDemandListTest, FailuresByTheirCode)
{
    service.SaleList(DemandRecords(2, 5), 2);
    list.GetSaleDemands(true);
    list.SelectRow(2);
    feedback.status = "до";

    // 101: nothing changed, nothing touched.
    service.SaleListRefused("Изменений нет", 101);
    list.GetSaleDemands(false);
    EXPECT_EQ(Ids(), (std::vector<int>{5, 6}));
    EXPECT_EQ(list.SaleCountText(), "2");
    EXPECT_EQ(list.CurSaleNumberText(), "1");
    EXPECT_EQ(list.SelectedSaleDemandId(), 6);
    EXPECT_EQ(feedback.status, "до");

    // Another refusal: the rows stay, the counts drop, the text goes to the status line.
    service.SaleListRefused("Сессия закрыта", 3);
    list.GetSaleDemands(false);
    EXPECT_EQ(Ids(), (std::vector<int>{5, 6}));
    EXPECT_EQ(list.SaleDemandsAllCount(), 0);
    EXPECT_EQ(list.SaleCountText(), "0");
    EXPECT_EQ(list.CurSaleNumberText(), "0");
    EXPECT_EQ(feedback.status, "Сессия закрыта");

    // A fault: its text on the status line, the rows stay.
    service.saleDemands = {};
    list.GetSaleDemands(false);
    EXPECT_EQ(feedback.status, "нет ответа для GetMetalSaleDemands");
    EXPECT_EQ(Ids(), (std::vector<int>{5, 6}));

    // 6: nothing found, one blank row, nothing reported.
    feedback.status = "до";
    // Code 6 clears the rows down to the single blank row, without a status change or an error
    // box.
    service.SaleListRefused("Заявки не найдены", 6);
    list.GetSaleDemands(false);
    EXPECT_EQ(Ids(), std::vector<int>{NoDemand});
    EXPECT_EQ(list.SelectedSaleDemandId(), NoDemand);
    EXPECT_EQ(list.SaleCountText(), "0");
    EXPECT_EQ(feedback.status, "до");
    EXPECT_TRUE(feedback.errorBoxes.empty());
}

TEST_F(SaleDemandListTest, TheSelectedDemandIsSelectedAgainWhereverItMoved)
{
    service.SaleList(DemandRecords(4, 1), 4);
    list.GetSaleDemands(true);
    list.SelectRow(3);
    ASSERT_EQ(list.SelectedSaleDemandId(), 3);

    // The same ids in a new order: id 3 moves from row 3 to row 1, and the selection follows it.
    service.SaleList({DemandRecord({.id = 3}), DemandRecord({.id = 1}), DemandRecord({.id = 2})}, 3);
    list.GetSaleDemands(true);
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(list.SelectedSaleDemandId(), 3);

    // Gone from the page: the row keeps its place (within the rows there are).
    list.SelectRow(3);
    // Neither new id matches, so selected row 3 is clamped to row 2, the last one.
    service.SaleList({DemandRecord({.id = 10}), DemandRecord({.id = 11})}, 2);
    list.GetSaleDemands(true);
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_EQ(list.SelectedSaleDemandId(), 11);
}

TEST_F(SaleDemandListTest, PagingFortyByTwenty)
{
    // Twenty records announced as 40 in all give two pages, starting at 1 and 21.
    service.SaleList(DemandRecords(20), 40);
    list.GetSaleDemands(true);
    EXPECT_FALSE(list.PageLeft());
    EXPECT_TRUE(list.PageRight());
    EXPECT_EQ(list.CurSaleDemand(), 21);
    EXPECT_EQ(list.CurSaleNumberText(), "21");
    EXPECT_EQ(list.Rows().front().Cells[column::Number], "21");
    // 21 + 20 = 41 is past the total of 40, so the move is refused and nothing is requested.
    EXPECT_FALSE(list.PageRight()) << "41 is past the 40 demands";
    EXPECT_TRUE(list.PageLeft());
    EXPECT_EQ(list.CurSaleDemand(), 1);
    EXPECT_FALSE(list.PageLeft());
    const auto requests = service.SaleRequests();
    ASSERT_EQ(requests.size(), 3u) << "pages that do not exist are not asked for";
    // Page moves are sent with UPDATE=1.
    EXPECT_NE(requests[1].find("UPDATE=1|CUR_DEMAND=21|COUNT_DEMANDS=20#"), std::string::npos);
    EXPECT_NE(requests[2].find("UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#"), std::string::npos);
}

TEST_F(SaleDemandListTest, OptionsSortingAndFilterOnTheWire)
{
    service.SaleList(DemandRecords(20), 60);
    list.GetSaleDemands(true);
    list.PageRight();
    // Turning NewOnly on returns to page 1 and forces the -11 order. Turning it off drops ORDER_BY
    // from the request.
    list.SetNewOnly(true);
    EXPECT_EQ(LastRequest(),
              "ID_SECTION=1|ID_SESSION=17|NEW_DEMAND=1|ORDER_BY=-11|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");
    EXPECT_EQ(list.Options().SortKey, NewDemandsSortKey);
    list.SetNewOnly(false);
    EXPECT_EQ(LastRequest(), "ID_SECTION=1|ID_SESSION=17|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");

    // Three clicks on one header: ascending, descending, unsorted; the page is kept.
    list.PageRight();
    // Each click keeps the current page 21 and sends UPDATE=1.
    for (const char* expected : {"ORDER_BY=2|", "ORDER_BY=-2|", ""}) {
        EXPECT_TRUE(list.SortByColumn(2));
        EXPECT_EQ(LastRequest(), "ID_SECTION=1|ID_SESSION=17|" + std::string(expected) +
                                     "UPDATE=1|CUR_DEMAND=21|COUNT_DEMANDS=20#");
    }
    const std::size_t asked = service.SaleRequests().size();
    // Column 8 is not sortable and column 0 is the number column, so neither sends a request.
    EXPECT_FALSE(list.SortByColumn(8));
    EXPECT_FALSE(list.SortByColumn(0));
    EXPECT_EQ(service.SaleRequests().size(), asked);

    // Typed, not applied: the next reload sends it all the same.
    list.SetFilterCell(FilterCell::Warehouse, "5");
    list.GetSaleDemands(false);
    EXPECT_EQ(LastRequest(), "ID_SECTION=1|ID_SESSION=17|WAREHOUSE_NUM=5|CUR_DEMAND=21|COUNT_DEMANDS=20#");
    // SelfOnly moves the warehouse to WAREHOUSE_SELF and returns to page 1.
    list.SetSelfOnly(true);
    EXPECT_EQ(
        LastRequest(),
        "ID_SECTION=1|ID_SESSION=17|WAREHOUSE_SELF=5|SELF_DEMAND=1|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");
    list.PageRight();
    // ClearFilter drops every cell but keeps SelfOnly, and goes back to page 1.
    list.ClearFilter();
    EXPECT_EQ(LastRequest(),
              "ID_SECTION=1|ID_SESSION=17|SELF_DEMAND=1|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");
}

TEST_F(SaleDemandListTest, NothingIsSentWithoutSectionOrSessionOrWithAnUnsendableFilter)
{
    service.SaleList(DemandRecords(1), 1);
    // A negative section or session id stops the request before it is built.
    session.SectionId = -1;
    list.GetSaleDemands(true);
    EXPECT_EQ(feedback.status, "___");
    session.SectionId = 1;
    session.SessionId = -1;
    list.GetSaleDemands(true);
    EXPECT_EQ(feedback.status, "Не выбрана сессия");
    session.SessionId = 17;
    // '#' would end the request line early, so the filter is refused with the cell's name.
    list.SetFilterCell(FilterCell::Price, "12#PRICE=1");
    list.GetSaleDemands(true);
    EXPECT_EQ(feedback.status,
              "В фильтре (цена) есть символ, который нельзя передать бирже: \"#\" или символ с кодом 127.");
    list.SetFilterCell(FilterCell::Price, "");
    // The field separator inside a cell is refused the same way, since it would inject another
    // field.
    list.SetFilterCell(FilterCell::Warehouse, std::string("1") + core::FieldSeparator + "SELF_DEMAND=1");
    list.GetSaleDemands(true);
    EXPECT_NE(feedback.status.find("(склад)"), std::string::npos) << feedback.status;
    // None of the attempts above reached the service, so the initial blank row remains.
    EXPECT_TRUE(service.SaleRequests().empty());
    EXPECT_EQ(Ids(), std::vector<int>{NoDemand});
}

TEST_F(SaleDemandListTest, AddingToThePurchaseListNeedsTheFilteredGoodsOnTheComparedRow)
{
    // Row 1 is АРМАТУРА and row 2 is ШВЕЛЛЕР, which matches the filter typed below up to case and
    // spaces.
    service.SaleList({DemandRecord({.id = 1, .name = "АРМАТУРА", .size = "12 мм", .unit = "т"}),
                      DemandRecord({.id = 2, .name = "ШВЕЛЛЕР", .size = "10П", .unit = "т"})},
                     2);
    list.GetSaleDemands(true);
    list.SetFilterCell(FilterCell::Name, "швеллер ");
    list.SetFilterCell(FilterCell::Size, "10п");
    list.SetFilterCell(FilterCell::Quantity, "5");
    list.SetFilterCell(FilterCell::Unit, " т");

    list.SelectRow(2);
    // The button compares against the row selected before the reload, then reloads from page 1.
    EXPECT_TRUE(list.ApplyFilter(ApplyTrigger::Button)) << "compared with the row selected before";
    EXPECT_NE(LastRequest().find("NAME_GOOD=швеллер |SIZE_GOOD=10п|LOT_VALUE=5|NAME_ED_IZM= т|"),
              std::string::npos)
        << "sent as typed";
    EXPECT_EQ(list.CurSaleDemand(), 1);
    list.SelectRow(2);
    EXPECT_FALSE(list.ApplyFilter(ApplyTrigger::Enter)) << "Enter compares with row 1";
}

TEST(MayAddToPurchaseList, EveryConditionCounts)
{
    std::array<std::string_view, SaleColumnCount> texts{};
    texts[column::NameGood] = "АРМАТУРА";
    texts[column::SizeGood] = "12 мм";
    texts[column::EdIzm] = "т";
    const SaleDemandRow row{.Cells = CellTexts(texts)};
    // Name, size and unit match the row when case and outer spaces are ignored: "арматура "
    // against "АРМАТУРА", "12 ММ" against "12 мм", "Т" against "т".
    const SaleFilter filter = FilterOf({{FilterCell::Name, "арматура "},
                                        {FilterCell::Size, "12 ММ"},
                                        {FilterCell::Quantity, "5"},
                                        {FilterCell::Unit, "Т"}});
    struct Case {
        const char* what;
        SaleFilter filter;
        int stage;
        int stopped;
        int buyerState;
        bool expected;
    };
    // Stages 24 and 26 allow adding and 27 does not. A stop, buyer state 2, a blank quantity or
    // another size each refuse it.
    const Case cases[] = {
        {"all hold", filter, 24, 0, 1, true},
        {"buyer's period", filter, 26, 0, 1, true},
        {"seller's period", filter, 27, 0, 1, false},
        {"stopped", filter, 24, 1, 1, false},
        {"a seller", filter, 24, 0, 2, false},
        {"no quantity",
         FilterOf({{FilterCell::Name, "арматура"},
                   {FilterCell::Size, "12 мм"},
                   {FilterCell::Quantity, " "},
                   {FilterCell::Unit, "т"}}),
         24, 0, 1, false},
        {"another size",
         FilterOf({{FilterCell::Name, "арматура"},
                   {FilterCell::Size, "14 мм"},
                   {FilterCell::Quantity, "5"},
                   {FilterCell::Unit, "т"}}),
         24, 0, 1, false},
    };
    for (const Case& c : cases) {
        state::SessionValues session = TradingSession();
        session.SessionStage = c.stage;
        session.SessionStopped = c.stopped;
        session.BuyerState = c.buyerState;
        EXPECT_EQ(MayAddToPurchaseList(c.filter, &row, session), c.expected) << c.what;
    }
    // No row is never a match.
    EXPECT_FALSE(MayAddToPurchaseList(filter, nullptr, TradingSession()));
}

TEST(SaleGridLayout, ColumnsByShareAndTheFilterUnderThem)
{
    // 1084 total width, 80 and 70 for the last two arguments.
    const SaleGridLayout layout = LayOutSaleGrid(1084, 80, 70);
    // 1000 pixels shared: 20, 13, 10, 8, 8, 3, 8, 5, 4, 7 and 9 per cent.
    const std::array<int, SaleColumnCount> expected = {36, 48, 200, 130, 100, 80, 80,
                                                       30, 80, 50,  40,  70,  90, 37};
    EXPECT_EQ(layout.Columns, expected);
    // The columns sum to 1071, 13 short of the width. Columns 2 to 12 take 950 of the 1000 shared
    // pixels and columns 0, 1 and 13 take 121.
    EXPECT_EQ(std::accumulate(expected.begin(), expected.end(), 0), 1084 - 13);
    EXPECT_EQ(layout.FilterLeft, 86);
    // One filter cell under each of columns 2 to 9, with the same widths.
    EXPECT_EQ(layout.FilterCells, (std::array<int, 8>{200, 130, 100, 80, 80, 30, 80, 50}));
    EXPECT_EQ(layout.FilterWidth, 762);
    // ClearLeft is 84 past ApplyLeft and AddLeft is 74 past ClearLeft, which is 80 and 70 plus 4
    // each.
    EXPECT_EQ(layout.ApplyLeft, 854);
    EXPECT_EQ(layout.ClearLeft, 938);
    EXPECT_EQ(layout.AddLeft, 1012);

    // A grid too narrow for its columns gets no negative widths.
    for (int width : LayOutSaleGrid(20, 80, 70).Columns)
        EXPECT_GE(width, 0);
}

}  // namespace
}  // namespace ardvion::demands
