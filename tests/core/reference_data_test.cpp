/*
 * Checks lookups over a ReferenceData whose tables each test fills directly: currencies by name,
 * finance sources and clients by code, and delivery conditions by name or index. It also covers
 * the delivery and payment terms texts and conversion through exchange rates to BYN. In the shown
 * rows, currency, condition and client lookups match names exactly and take the first matching
 * record. A miss gives an empty text, "0", 0, -1 or a precision of 2 rather than an exception. The
 * fixtures only build shared tables; no test changes them.
 */
#include "core/reference_data.h"

#include "core/money.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ardvion::core {
namespace {

Decimal D(std::string_view text)
{
    return Decimal::Parse(text).value();
}

// USD appears twice, and only the first record (840, precision 2) counts. EUR has no precision and
// gets 2. Matching is case-sensitive, so "usd" finds no code but still gets precision 2.
// Out-of-range precisions are clamped: WILD's 1,000,000 becomes kMaxScale and NEG's -3 becomes 0.
// The mask follows the clamped value.
TEST(ReferenceData, CurrencyLookupsTakeTheFirstExactName)
{
    ReferenceData data;
    data.Currencies = {
        {"933", "BYN", 2}, {"974", "BYR", 0}, {"840", "USD", 2}, {"841", "USD", 4},
        {"999", "XAU", 3}, {"978", "EUR"},    {"1", "WILD", 1'000'000}, {"2", "NEG", -3},
    };
    const struct {
        const char* name;
        const char* code;
        int precision;
        std::string mask;
    } cases[] = {
        {"USD", "840", 2, "### ### ### ### ### ##0.00"},
        {"BYR", "974", 0, "### ### ### ### ### ##0"},
        {"XAU", "999", 3, "### ### ### ### ### ##0.000"},
        {"EUR", "978", 2, "### ### ### ### ### ##0.00"},  // no precision received
        {"usd", "", 2, "### ### ### ### ### ##0.00"},
        {"", "", 2, "### ### ### ### ### ##0.00"},
        {"WILD", "1", Decimal::kMaxScale, AmountFormatMask(Decimal::kMaxScale)},
        {"NEG", "2", 0, "### ### ### ### ### ##0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurrencyCodeByName(data, c.name), c.code) << c.name;
        EXPECT_EQ(CurrencyPrecision(data, c.name), c.precision) << c.name;
        EXPECT_EQ(AmountFormatMask(data, c.name), c.mask) << c.name;
    }
    // An empty table still gives 2, so 2 is the value for an unknown currency.
    EXPECT_EQ(CurrencyPrecision(ReferenceData(), "USD"), 2);
}

// In both tables the first of two records with code "1"/"C1" wins. An empty code finds nothing,
// even though records with an empty code exist. A resident flag that is not a number, such as "да"
// or "", reads as 0.
TEST(ReferenceData, FinanceSourcesAndClientsByCode)
{
    ReferenceData data;
    data.FinanceSources = {{"1", "Собственные средства"}, {"2", "Кредит"}, {"1", "Дубль"}, {"", "Пусто"}};
    data.Clients = {{"C1", "Клиент 1", "1"}, {"C2", "Клиент 2", "0"}, {"C3", "Клиент 3", "да"},
                    {"C1", "Дубль", "5"},   {"", "Пусто", "7"},      {"C4", "Клиент 4", ""}};
    EXPECT_EQ(FinanceSourceName(data, "1"), "Собственные средства");
    EXPECT_EQ(FinanceSourceName(data, "2"), "Кредит");
    EXPECT_EQ(FinanceSourceName(data, "3"), "");
    EXPECT_EQ(FinanceSourceName(data, ""), "");
    EXPECT_EQ(ClientResident(data, "C1"), 1);
    EXPECT_EQ(ClientResident(data, "C2"), 0);
    EXPECT_EQ(ClientResident(data, "C3"), 0);
    EXPECT_EQ(ClientResident(data, "C4"), 0);
    EXPECT_EQ(ClientResident(data, "C9"), 0);
    EXPECT_EQ(ClientResident(data, ""), 0);
}

// Each record's first field is the direction that ConditionText matches; its position in the
// vector is the index that ConditionTextByIndex takes.
class DeliveryConditionsTest : public ::testing::Test {
protected:
    DeliveryConditionsTest()
    {
        // NeedPlace: bits 0-1 ask for a place for kind 2, bits 2-3 for kind 1.
        data.DeliveryConditions = {
            {1, 0, "10", "Франко-склад", 0x00, "", false},
            {2, 0, "20", "Франко-вагон", 0x01, "Станция", true},
            {1, 0, "30", "Франко-станция", 0x04, "Станция", false},
            {2, 0, "40", "Франко-склад", 0x08, "Склад", false},
        };
    }
    ReferenceData data;
};

// The first exact name wins ("10", not "40"). Any miss gives the text "0".
TEST_F(DeliveryConditionsTest, ConditionIdByName)
{
    EXPECT_EQ(ConditionIdByName(data, "Франко-вагон"), "20");
    EXPECT_EQ(ConditionIdByName(data, "Франко-склад"), "10");
    EXPECT_EQ(ConditionIdByName(data, "франко-склад"), "0");
    EXPECT_EQ(ConditionIdByName(data, ""), "0");
}

// The index is zero-based into DeliveryConditions; -1 and 4 fall outside and give "". The place is
// trimmed and added only when the record's bits ask for it for that kind. Example: index 2 has
// 0x04, which lies in kind 1's bits, so kind 1 gets "Франко-станция Орша" and kind 2 gets the name
// alone. A blank place, or kind 3 with no bits, also gives the name alone.
TEST_F(DeliveryConditionsTest, ConditionTextByIndexWordsThePlaceForItsKind)
{
    const struct {
        int kind;
        int index;
        const char* place;
        const char* expected;
    } cases[] = {
        {2, 1, " Орша ", "Франко-вагон Орша"},
        {1, 1, "Орша", "Франко-вагон"},
        {1, 2, "Орша", "Франко-станция Орша"},
        {2, 2, "Орша", "Франко-станция"},
        {1, 3, "Склад 5", "Франко-склад Склад 5"},
        {1, 0, "Орша", "Франко-склад"},
        {2, 1, "", "Франко-вагон"},
        {2, 1, "   ", "Франко-вагон"},
        {3, 1, "Орша", "Франко-вагон"},
        {2, -1, "Орша", ""},
        {2, 4, "Орша", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConditionTextByIndex(data, c.kind, c.index, c.place), c.expected)
            << "kind " << c.kind << ", index " << c.index << ", place '" << c.place << "'";
}

// Both direction and name must match. Франко-вагон exists only in direction 2, so direction 1 or 0
// gives "". An unknown name also gives "".
TEST_F(DeliveryConditionsTest, ConditionTextFindsNameInDirection)
{
    const struct {
        int direction;
        const char* name;
        const char* place;
        const char* expected;
    } cases[] = {
        {2, "Франко-вагон", "Орша ", "Франко-вагон Орша"},
        {1, "Франко-станция", "Орша", "Франко-станция Орша"},
        {2, "Франко-склад", "Склад 5", "Франко-склад Склад 5"},  // the second of the name, in direction 2
        {1, "Франко-склад", "Склад 5", "Франко-склад"},          // the first: no place wanted
        {1, "Франко-вагон", "Орша", ""},
        {0, "Франко-вагон", "Орша", ""},
        {2, "Франко-вагон", "", "Франко-вагон"},
        {2, "Самовывоз", "Орша", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConditionText(data, c.direction, c.name, c.place), c.expected)
            << "direction " << c.direction << ", " << c.name;
}

// The id is found only as ",id," inside the list. "1,3,7" has no leading comma, so "1" fails while
// "3" fits, and "1" never matches inside "13".
TEST(ReferenceData, IsFitPlaceLooksForTheCommaWrappedId)
{
    const struct {
        const char* list;
        const char* id;
        bool fits;
    } cases[] = {
        {",1,3,7,", "1", true},
        {",1,3,7,", "7", true},
        {",1,3,7,", "3", true},
        {"1,3,7", "1", false},
        {"1,3,7", "3", true},
        {",1,3,7,", "13", false},
        {",13,", "1", false},
        {"", "1", false},
    };
    for (const auto& c : cases) {
        TUslPostPlaces place;
        place.IdUslPostList = c.list;
        EXPECT_EQ(place.IsFitPlace(c.id), c.fits) << c.id << " in " << c.list;
    }
}

// Zero or negative days give "", as does any basis other than 1 (contract registration) or 2
// (prepayment).
TEST(TermsText, DeliveryTerms)
{
    EXPECT_EQ(DeliveryTermsText(0, 1), "");
    EXPECT_EQ(DeliveryTermsText(-3, 2), "");
    EXPECT_EQ(DeliveryTermsText(14, 3), "");
    EXPECT_EQ(DeliveryTermsText(14, 2), "В течение 14 календарных дней с момента поступления предоплаты");
    EXPECT_EQ(DeliveryTermsText(1, 1), "В течение 1 календарных дней с момента регистрации договора на бирже");
}

// The remainder is 100 minus the prepaid percent: 12.5 leaves 87.5. 100% with no remainder days
// gives only the prepayment clause, and 0% with no prepay days gives only the post-delivery
// clause. Days that disagree with the percent, or a percent outside 0 to 100, give "".
TEST(TermsText, PaymentTerms)
{
    const struct {
        int prepayDays;
        int remainDays;
        const char* percent;
        const char* expected;
    } cases[] = {
        {5, 10, "30",
         "Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже"
         " и 70% в течение 10 банковских дней по факту поставки"},
        {5, 10, "12.5",
         "Предоплата 12.5% в течение 5 банковских дней с момента регистрации договора на бирже"
         " и 87.5% в течение 10 банковских дней по факту поставки"},
        {5, 0, "100", "Предоплата 100% в течение 5 банковских дней с момента регистрации договора на бирже"},
        {0, 10, "0", "Оплата в течение 10 банковских дней по факту поставки"},
        {0, 10, "30", ""},
        {5, 0, "30", ""},
        {0, 0, "0", ""},
        {5, 10, "-1", ""},
        {5, 10, "100.01", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaymentTermsText(c.prepayDays, c.remainDays, D(c.percent)), c.expected)
            << c.prepayDays << "/" << c.remainDays << "/" << c.percent;
}

class ExchangeRatesTest : public ::testing::Test {
protected:
    ExchangeRatesTest()
    {
        // The rows are currency, rate and number of units. The rate per unit is rate / units, so
        // CNY is 1/3. A comma is read as the decimal point ("3,5"). A zero rate, a non-numeric
        // rate or a negative unit count makes the rate unusable.
        data.ExchangeRates = {
            {"USD", "3", "1"},       {"EUR", "3,5", "1"}, {"RUB", "0", "100"}, {"PLN", "x", "1"},
            {"UAH", "7.5", "-100"}, {"CNY", "1", "3"},    {"XAU", "1e30", "1"},
        };
    }
    ReferenceData data;
};

// Unlike the currency dictionary, this lookup ignores case. BYN is always 1 even though it has no
// row. Unusable or absent rates give -1. 1/3 is cut to 18 decimals.
TEST_F(ExchangeRatesTest, RateToBYN)
{
    const struct {
        const char* currency;
        const char* rate;
    } cases[] = {
        {"USD", "3"},
        {"usd", "3"},
        {"EUR", "3.5"},
        {"BYN", "1"},
        {"byn", "1"},
        {"RUB", "-1"},
        {"PLN", "-1"},
        {"UAH", "-1"},
        {"GBP", "-1"},
        {"CNY", "0.333333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateToBYN(data, c.currency).ToShortestString(), c.rate) << c.currency;
    EXPECT_EQ(RateToBYN(ReferenceData(), "USD"), -1);
}

// Traced: 300 BYN + 100 EUR × 3.5 = 650 BYN, and 650 / 3 = 216.666… USD at kConversionScale, which
// rounds to 216.67. With a BYN target the sum stays 650, and an empty list sums to 0.
TEST_F(ExchangeRatesTest, SumInCurrencyConvertsThroughBYN)
{
    const std::vector<CurrencyAmount> amounts = {{"BYN", D("300")}, {"EUR", D("100")}};
    const CurrencySum inUsd = SumInCurrency(data, amounts, "USD");
    EXPECT_EQ(inUsd.Error, "");
    EXPECT_EQ(inUsd.Sum, Divide(650, 3, kConversionScale));
    EXPECT_EQ(RoundAmount("USD", inUsd.Sum).ToShortestString(), "216.67");
    EXPECT_EQ(SumInCurrency(data, amounts, "byn").Sum, 650);
    EXPECT_EQ(SumInCurrency(data, {}, "USD").Sum, 0);

    // A third of a BYN per yuan, applied as a division: 3.015 CNY are exactly 1.005 BYN.
    const std::vector<CurrencyAmount> yuan = {{"CNY", D("3.015")}};
    const CurrencySum inByn = SumInCurrency(data, yuan, "BYN");
    EXPECT_EQ(inByn.Sum, D("1.005"));
    EXPECT_EQ(RoundAmount("BYN", inByn.Sum).ToShortestString(), "1.01");
}

// The target is checked before the amounts: target "rub" reports RUB even though gbp comes first,
// and an empty target reports an empty name. Otherwise the first amount without a rate is named,
// in upper case. An error always comes with a sum of 0.
TEST_F(ExchangeRatesTest, SumInCurrencyNamesTheCurrencyWithoutRate)
{
    const std::string prefix = "Отсутствует значение валюты / курса валюты (";
    const std::vector<CurrencyAmount> amounts = {{"BYN", D("300")}, {"gbp", D("1")}, {"rub", D("5")}};
    const struct {
        const char* target;
        const char* missing;
    } cases[] = {{"USD", "GBP"}, {"rub", "RUB"}, {"", ""}};
    for (const auto& c : cases) {
        const CurrencySum result = SumInCurrency(data, amounts, c.target);
        EXPECT_EQ(result.Error, prefix + c.missing + ")") << c.target;
        EXPECT_EQ(result.Sum, 0) << c.target;
    }
}

// 1e10 × 1e30 = 1e40 BYN does not fit a Decimal. It comes back as an error text with a sum of 0
// rather than an exception.
TEST_F(ExchangeRatesTest, SumTooLargeIsAnErrorNotACrash)
{
    const std::vector<CurrencyAmount> amounts = {{"XAU", D("1e10")}};
    const CurrencySum result = SumInCurrency(data, amounts, "BYN");
    EXPECT_EQ(result.Error, "Число слишком велико");
    EXPECT_EQ(result.Sum, 0);
}

}  // namespace
}  // namespace ardvion::core
