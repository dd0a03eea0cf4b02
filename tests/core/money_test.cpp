/*
 * Pins the money helpers. RoundAmount chooses its rounding from the currency name. GroupDigits
 * spaces the integer digits of a numeric text, AmountFormatMask builds a placeholder mask for a
 * precision, and FormatAmount lays a Decimal out by such a mask. Each table row is checked on its
 * own, and a failure prints that row's inputs. The last test chains the helpers as a document
 * would: it rounds VAT and cost first, then formats them with the precision's mask.
 */
#include "core/money.h"

#include <gtest/gtest.h>

#include <string>

namespace ardvion::core {
namespace {

// Unwraps the parse result with value(), so a malformed literal stops the test instead of becoming
// some default number.
Decimal D(std::string_view text)
{
    return Decimal::Parse(text).value();
}

// The rows show two rules. For BYR, halves go to the even whole unit: 2.5 gives 2, 3.5 gives 4 and
// -2.5 gives -2. Every other name, including lowercase "byr" and the empty string, keeps two
// decimals and rounds halves away from zero: 1.005 gives 1.01 and -1.005 gives -1.01.
TEST(RoundAmount, WholeEvenUnitsForBYRTwoDecimalsHalfAwayOtherwise)
{
    const struct {
        const char* currency;
        const char* amount;
        const char* expected;
    } cases[] = {
        {"BYR", "2.5", "2"},
        {"BYR", "3.5", "4"},
        {"BYR", "-2.5", "-2"},
        {"BYR", "2.51", "3"},
        {"BYR", "1234.49", "1234"},
        // exact halves that binary floating point rounds the wrong way
        {"USD", "1.005", "1.01"},
        {"USD", "2.345", "2.35"},
        {"BYN", "0.285", "0.29"},
        {"USD", "-1.005", "-1.01"},
        {"USD", "2.344", "2.34"},
        {"USD", "2.346", "2.35"},
        {"USD", "-2.346", "-2.35"},
        {"USD", "7", "7"},
        // only the exact name "BYR" means whole units
        {"byr", "2.5", "2.5"},
        {"", "0.125", "0.13"},
    };
    // ToShortestString drops trailing zeros, which is why "7" and "2.5" are expected rather than
    // padded forms.
    for (const auto& c : cases)
        EXPECT_EQ(RoundAmount(c.currency, D(c.amount)).ToShortestString(), c.expected)
            << c.currency << " " << c.amount;
}

// Groups of three are counted leftwards from the point. The sign stays outside the groups, so
// "-123" gets no space. Surrounding spaces are trimmed, and a non-digit tail such as "abc" is
// carried over unchanged.
TEST(GroupDigits, GroupsTheIntegerDigitsOnly)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1234567.5", "1 234 567.5"},
        {"-1234", "-1 234"},
        {"999", "999"},
        {"-123", "-123"},
        {"-123456.78", "-123 456.78"},
        {"123456", "123 456"},
        {"1000.1234567", "1 000.1234567"},
        {"0.123456", "0.123456"},
        {"  1000.25 ", "1 000.25"},
        {"", ""},
        {"-", "-"},
        {"12345abc", "12 345abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupDigits(c.text), c.expected) << '"' << c.text << '"';
}

// The integer part of the mask is fixed. A negative precision is treated as 0, and a huge one is
// capped at Decimal::kMaxScale zeros.
TEST(AmountFormatMask, ShowsThePrecisionsDecimals)
{
    EXPECT_EQ(AmountFormatMask(0), "### ### ### ### ### ##0");
    EXPECT_EQ(AmountFormatMask(1), "### ### ### ### ### ##0.0");
    EXPECT_EQ(AmountFormatMask(2), "### ### ### ### ### ##0.00");
    EXPECT_EQ(AmountFormatMask(3), "### ### ### ### ### ##0.000");
    EXPECT_EQ(AmountFormatMask(-1), "### ### ### ### ### ##0");
    EXPECT_EQ(AmountFormatMask(1'000'000), "### ### ### ### ### ##0." + std::string(Decimal::kMaxScale, '0'));
}

// FormatAmount rounds halves away from zero to the mask's decimals. A carry can open a new group:
// 999.995 gives "1 000.00". -0.004 gives "0.00" with no sign. "#" positions are optional and "0"
// positions always print, so "#.00" shows 0.5 as ".50" and "000" pads 5 to "005". "##" decimals
// drop trailing zeros. A mask without a space does no grouping.
TEST(FormatAmount, LaysOutAmountsByTheMask)
{
    const struct {
        const char* value;
        std::string mask;
        const char* expected;
    } cases[] = {
        // a deposit row: free, locked and what remains, in a currency of precision 2
        {"1500.5", AmountFormatMask(2), "1 500.50"},
        {"500", AmountFormatMask(2), "500.00"},
        {"1000.5", AmountFormatMask(2), "1 000.50"},
        {"0", AmountFormatMask(2), "0.00"},
        {"0.004", AmountFormatMask(2), "0.00"},
        {"-0.004", AmountFormatMask(2), "0.00"},
        {"-1234.5", AmountFormatMask(2), "-1 234.50"},
        {"-123", AmountFormatMask(0), "-123"},
        {"999.995", AmountFormatMask(2), "1 000.00"},
        {"1.005", AmountFormatMask(2), "1.01"},
        {"1234567.5", AmountFormatMask(0), "1 234 568"},
        {"0.4", AmountFormatMask(0), "0"},
        {"12.3456", AmountFormatMask(3), "12.346"},
        {"7", AmountFormatMask(1), "7.0"},
        // more digits than placeholders are still shown, and grouped
        {"1234567890123456789012.5", AmountFormatMask(1), "1 234 567 890 123 456 789 012.5"},
        {"0.5", "#.00", ".50"},
        {"5", "000", "005"},
        {"1234.5", "0.00", "1234.50"},
        {"1234.5", "# ##0.##", "1 234.5"},
        {"1234", "# ##0.##", "1 234"},
        {"1234.567", "# ##0.0#", "1 234.57"},
        {"12345678", "## ##0", "12 345 678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAmount(D(c.value), c.mask), c.expected) << c.value << " by " << c.mask;
}

TEST(FormatAmount, ShowsADemandRowsPriceVatAndCost)
{
    // Quantity 3 at 100 with 20 % VAT in a currency of precision 2.
    const Decimal quantity = 3;
    const Decimal price = 100;
    const Decimal vatPercent = 20;
    const std::string mask = AmountFormatMask(2);
    // Traced: 3 × 100 = 300, then × 20 × 0.01 = 60 of VAT, and the cost is 300 + 60 = 360.
    const Decimal vat = RoundAmount("USD", quantity * price * vatPercent * Decimal::FromScaled(1, 2));
    const Decimal cost = RoundAmount("USD", quantity * price + vat);
    EXPECT_EQ(FormatAmount(RoundAmount("USD", price), mask), "100.00");
    EXPECT_EQ(FormatAmount(vat, mask), "60.00");
    EXPECT_EQ(FormatAmount(cost, mask), "360.00");
}

}  // namespace
}  // namespace ardvion::core
