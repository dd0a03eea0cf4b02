// The deal grid's cells from a GetDealsPages answer, the totals, and the total of
// a page in another currency.

#include "deals/deal_list.h"

#include <gtest/gtest.h>

namespace ardvion::deals {
namespace {

// Checks, with no service involved, how GetDealsPages text becomes grid rows, how the service's
// totals are read, how a page total is converted between currencies and how the page request is
// built. DealRecord joins key=value pairs with FS, the character with code 127, and ends each
// record with #. Data supplies the currencies and rates that every conversion reads.
constexpr char FS = '\x7F';

// Product fields are fixed and only the deal's numbers vary. The registration number appends the
// id to a fixed prefix, so ids 7 and 10 end in 007 and 0010.
std::string DealRecord(int id, bool own, const std::string& quantity, const std::string& price,
                       const std::string& vat, const std::string& sum, const std::string& currency)
{
    std::string text;
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"ID_DEAL", std::to_string(id)}, {"SELF_DEAL", own ? "1" : "0"}, {"REG_NUMBER", "15/05032024-00" + std::to_string(id)},
             {"NAME_GOOD", "Лист г/к"}, {"STANDART", "ГОСТ 19903"}, {"SIZE_GOOD", "3х1500х6000"}, {"MARKA", "Ст3сп"},
             {"LOT_VALUE", quantity}, {"LOT_ED_IZM", "т"}, {"PRICE", price}, {"ACT%", vat}, {"SUM_DEAL", sum},
             {"VALUTA", currency}, {"TIME_DEAL", "05/03/2024 10:15:42"}})
        text += (text.empty() ? "" : std::string(1, FS)) + key + "=" + value;
    return text + "#";
}

core::ReferenceData Data()
{
    core::ReferenceData data;
    // Currencies with their decimal places: BYN and USD have two and BYR none. CHF is not listed,
    // so it is unknown.
    data.Currencies = {{"933", "BYN", 2}, {"840", "USD", 2}, {"974", "BYR", 0}};
    // Rates are BYN per nominal: USD 3.2456 per 1 and RUB 3.54 per 100. EUR's zero rate is treated
    // as missing.
    data.ExchangeRates = {{"USD", "3.2456", "1"}, {"RUB", "3.54", "100"}, {"EUR", "0", "1"}};
    return data;
}

TEST(DealListTest, RowsShowMoneyByTheCurrencyAndNoVatAsADash)
{
    const std::string response = DealRecord(7, true, "12,5", "2150.005", "20", "32250.075", "BYN") +
                                 DealRecord(8, false, "3", "905.3", "", "2715.9", "USD") +
                                 DealRecord(9, false, "2", "24505.5", "10,5", "54156", "BYR") +
                                 DealRecord(10, false, "1", "1.234", "20", "1.48", "CHF");
    // Row numbers start at the given 51, whatever the deal ids are.
    const std::vector<DealRow> rows = ReadDealRows(response, 51, Data());
    ASSERT_EQ(rows.size(), 4u);
    using Cells = std::array<std::string, DealColumnCount>;
    // Price and sum round to the currency's places (2150.005 to 2150.01, BYR 24505.5 to 24506).
    // The VAT sum is quantity × price × rate / 100, for example 12.5 × 2150.005 × 0.2 = 5375.0125,
    // shown as 5375.01. A blank rate shows dashes, and a rate of 10,5 becomes 10.5 while quantity
    // stays as sent. CHF falls back to two places, and only the time of TIME_DEAL is kept.
    const Cells expected[] = {
        {"51", "15/05032024-007", "Лист г/к", "ГОСТ 19903", "3х1500х6000", "Ст3сп", "12,5", "т", "2150.01", "20",
         "5375.01", "32250.08", "BYN", "10:15:42"},
        {"52", "15/05032024-008", "Лист г/к", "ГОСТ 19903", "3х1500х6000", "Ст3сп", "3", "т", "905.30", "-", "-",
         "2715.90", "USD", "10:15:42"},
        {"53", "15/05032024-009", "Лист г/к", "ГОСТ 19903", "3х1500х6000", "Ст3сп", "2", "т", "24506", "10.5",
         "5146", "54156", "BYR", "10:15:42"},
        {"54", "15/05032024-0010", "Лист г/к", "ГОСТ 19903", "3х1500х6000", "Ст3сп", "1", "т", "1.23", "20", "0.25",
         "1.48", "CHF", "10:15:42"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Cells, expected[i]) << "row " << i;
    EXPECT_EQ(rows[0].Id, 7);
    EXPECT_TRUE(rows[0].Own);
    EXPECT_FALSE(rows[1].Own);
    EXPECT_EQ(BlankDealRow().Id, -1);
    EXPECT_TRUE(ReadDealRows("", 1, Data()).empty());

    // A product beyond exact arithmetic blanks its own cell, not the page.
    const std::string huge = "100000000000000000000";
    // 10^20 × 10^20 = 10^40 cannot be computed exactly, so only that row's VAT sum is blank. The
    // next row still gives 1 × 2 × 0.2 = 0.40.
    const std::vector<DealRow> absurd =
        ReadDealRows(DealRecord(11, false, huge, huge, "20", "1", "BYN") +
                         DealRecord(12, false, "1", "2", "20", "2.4", "BYN"),
                     1, Data());
    ASSERT_EQ(absurd.size(), 2u);
    EXPECT_EQ(absurd[0].Cells[ColVatSum], "");
    EXPECT_EQ(absurd[1].Cells[ColVatSum], "0.40");
    const std::string nearLimit = "100000000000000000000000000000000000000";  // 10^38, twice is past 2^127
    const PageTotal beyond = PageTotalIn(ReadDealRows(DealRecord(13, false, "1", "1", "", nearLimit, "BYN") +
                                                          DealRecord(14, false, "1", "1", "", nearLimit, "BYN"),
                                                      1, Data()),
                                         Data(), "BYN");
    // The overflowing total reads 0 with the too-large error, not a wrong number.
    EXPECT_EQ(beyond.Text, "0");
    EXPECT_EQ(beyond.Error, "Число слишком велико");
}

TEST(DealListTest, TotalsOfTheServiceAndOfThePageInAnotherCurrency)
{
    // The count is read as an integer and the sum's comma becomes a dot with spaces between
    // thousands; an empty answer gives a count of 0.
    const DealTotals totals = ReadDealTotals("TOTAL_DEALS=120\x7FTOTAL_SUM=1234567,5#");
    EXPECT_EQ(totals.Count, 120);
    EXPECT_EQ(totals.Sum, "1 234 567.5");
    EXPECT_EQ(ReadDealTotals("").Count, 0);

    const std::vector<DealRow> page = ReadDealRows(DealRecord(1, true, "1", "1", "", "1000", "BYN") +
                                                       DealRecord(2, false, "1", "1", "", "324.56", "USD") +
                                                       DealRecord(3, false, "1", "1", "", "100", "USD"),
                                                   1, Data());
    struct Case {
        const char* currency;
        std::string text, error;
    };
    // Every case converts the same BYN sum into the target through its rate per nominal; EUR's
    // zero rate gives 0 and an error naming EUR.
    const Case cases[] = {
        // 1000 + 424.56 × 3.2456 = 2377.951936 BYN
        {"BYN", "2 377.95", ""},
        {"USD", "732.67", ""},  // 2377.951936 / 3.2456 = 732.6694...
        {"RUB", "67 173.78", ""},  // 2377.951936 / 0.0354
        {"EUR", "0", "Отсутствует значение валюты / курса валюты (EUR)"},
    };
    for (const Case& c : cases) {
        const PageTotal total = PageTotalIn(page, Data(), c.currency);
        EXPECT_EQ(total.Text, c.text) << c.currency;
        EXPECT_EQ(total.Error, c.error) << c.currency;
    }
    std::vector<DealRow> withUnknown = page;
    withUnknown.push_back(ReadDealRows(DealRecord(4, false, "1", "1", "", "5", "CHF"), 4, Data()).at(0));
    // One row in a currency without a rate fails the whole total with an error naming that
    // currency, even when converting to BYN.
    EXPECT_EQ(PageTotalIn(withUnknown, Data(), "BYN").Error, "Отсутствует значение валюты / курса валюты (CHF)");
    EXPECT_EQ(PageTotalIn({BlankDealRow()}, Data(), "USD").Text, "0");

    // Two decimals are shown unless they round to zero: 1234.004 shows 1 234, 1234.5 shows 1
    // 234.50, and 999999.999 rounds up to a whole 1 000 000.
    EXPECT_EQ(TotalText(*core::Decimal::Parse("1234.004")), "1 234");
    EXPECT_EQ(TotalText(*core::Decimal::Parse("1234.5")), "1 234.50");
    EXPECT_EQ(TotalText(*core::Decimal::Parse("999999.999")), "1 000 000");
}

TEST(DealListTest, RequestSendsTheAppliedFilterTheScopeAndTheCurrencyCode)
{
    DealsQuery query;
    query.SessionId = 12;
    query.Filter = {"Лист", "", "", "Ст3"};
    query.AllDeals = false;
    query.Currency = "EUR";
    query.First = 51;
    // Only non-empty filter cells are sent, each under its column's key. The currency goes as its
    // numeric code even though DealsPagesRequest gets no reference data. The page size is 50.
    EXPECT_EQ(DealsPagesRequest(query),
              "ID_SECTION=1\x7FID_SESSION=12\x7FNAME_GOOD=Лист\x7FMARKA=Ст3\x7F"
              "CURRENCY=978\x7F" "CUR_DEALS=51\x7F" "COUNT_DEALS=50#");
    // ALL_DEALS=1 is sent only when all deals are asked for, and an empty filter sends no filter
    // keys.
    query.AllDeals = true;
    query.Filter = {};
    query.Currency = "USD";
    EXPECT_EQ(DealsPagesRequest(query),
              "ID_SECTION=1\x7FID_SESSION=12\x7F" "ALL_DEALS=1\x7F" "CURRENCY=840\x7F" "CUR_DEALS=51\x7F" "COUNT_DEALS=50#");
}

}  // namespace
}  // namespace ardvion::deals
