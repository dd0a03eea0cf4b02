/*
 * Tests Decimal, an exact number with a signed coefficient of up to 2^127 − 1 and at most 18
 * decimals. It covers parsing of the service grammar and of user input, shortest and fixed text,
 * the rounding rules, exact arithmetic with DecimalError on overflow, division to a chosen scale,
 * ordering, and conversion to and from double. D parses test literals.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace ardvion::core {
namespace {

// D throws on a bad literal, so a mistyped number fails the test instead of becoming an empty
// value.
Decimal D(std::string_view text)
{
    const auto value = Decimal::Parse(text);
    if (!value)
        throw std::invalid_argument("bad test number " + std::string(text));
    return *value;
}

// 2^127 - 1, the largest coefficient.
constexpr const char* kLargest = "170141183460469231731687303715884105727";

// FromDouble is the only way a double becomes a Decimal.
static_assert(!std::is_constructible_v<Decimal, double>, "a double must not become money silently");
static_assert(!std::is_convertible_v<float, Decimal>);

TEST(Decimal, ParsesTheServiceGrammarExactly)
{
    // The service grammar takes a point, an optional sign and an exponent, and refuses commas,
    // blanks, hex, inf and nan. A value needing more than 127 bits fails, while an exponent too
    // small for 18 decimals only rounds to 0.
    const struct {
        const char* text;
        const char* expected;  // shortest text; nullptr for a failure
    } cases[] = {
        {"12.5", "12.5"},
        {"-0.75", "-0.75"},
        {"+3", "3"},
        {"30.0", "30"},
        {"007.50", "7.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-0", "0"},
        {"0.000", "0"},
        {"1E-5", "0.00001"},
        {"2.5e2", "250"},
        {"1e+3", "1000"},
        {"1e-1000000", "0"},
        {kLargest, kLargest},
        // either side of the nineteen digits read in 64 bits
        {"9999999999999999999", "9999999999999999999"},
        {"1234567890.123456789", "1234567890.123456789"},
        {"0.000000000000000001", "0.000000000000000001"},
        {"-000000000000000000012.50", "-12.5"},
        {"99999999999999999999.5", "99999999999999999999.5"},
        {"-170141183460469231731687303715884105727", "-170141183460469231731687303715884105727"},
        // decimals beyond the 18th are rounded half away from zero
        {"0.0000000000000000005", "0.000000000000000001"},
        {"-0.0000000000000000015", "-0.000000000000000002"},
        {"0.00000000000000000049", "0"},
        {"1.23456789012345678949", "1.234567890123456789"},
        {"", nullptr},
        {"-", nullptr},
        {".", nullptr},
        {"12,5", nullptr},
        {" 12", nullptr},
        {"12 ", nullptr},
        {"1 000", nullptr},
        {"1e", nullptr},
        {"1.2.3", nullptr},
        {"--1", nullptr},
        {"0x10", nullptr},
        {"inf", nullptr},
        {"nan", nullptr},
        {"170141183460469231731687303715884105728", nullptr},
        {"1e39", nullptr},
        {"1e1000000", nullptr},
        // digits down to the 18th decimal that need more than 127 bits
        {"1000000000000000000000.000000000000000001", nullptr},
    };
    for (const auto& c : cases) {
        const auto value = Decimal::Parse(c.text);
        EXPECT_EQ(value ? value->ToShortestString() : "(failure)", c.expected ? c.expected : "(failure)")
            << '"' << c.text << '"';
    }
    // Equal values are one object however they were written.
    EXPECT_EQ(*Decimal::Parse("-0.00"), Decimal());
    EXPECT_EQ(*Decimal::Parse("30.00"), *Decimal::Parse("3e1"));
    EXPECT_EQ(*Decimal::Parse("0.50"), *Decimal::Parse("5e-1"));
}

TEST(Decimal, ServiceFieldsReadMalformedAsZero)
{
    // A malformed text reads as 0. The second argument lets a comma stand for the point, but
    // "1,2,3" is still malformed. Surrounding blanks are trimmed.
    EXPECT_EQ(ReadServiceDecimal("12,5"), 0);
    EXPECT_EQ(ReadServiceDecimal("12,5", true), D("12.5"));
    EXPECT_EQ(ReadServiceDecimal("1500,5", true), D("1500.5"));
    EXPECT_EQ(ReadServiceDecimal("12.5", true), D("12.5"));
    EXPECT_EQ(ReadServiceDecimal(" 7.25 "), D("7.25"));
    EXPECT_EQ(ReadServiceDecimal(""), 0);
    EXPECT_EQ(ReadServiceDecimal("abc"), 0);
    EXPECT_EQ(ReadServiceDecimal("1,2,3", true), 0);
}

TEST(Decimal, UserInputTakesCommaAsPointAndFailsVisibly)
{
    // Blanks and tabs are trimmed and the comma is the point. Failure gives an empty optional
    // instead of 0, so a trailing letter or a lone "," is caught.
    EXPECT_EQ(ParseUserDecimal(" 12,5\t"), D("12.5"));
    EXPECT_EQ(ParseUserDecimal("100"), 100);
    EXPECT_EQ(ParseUserDecimal("-0,01"), D("-0.01"));
    for (const char* bad : {"", "   ", "12,5,0", "1 000", "12р", ","})
        EXPECT_FALSE(ParseUserDecimal(bad)) << bad;
}

TEST(Decimal, FixedNotationRoundsHalvesAwayFromZero)
{
    // Because digits are exact, "1.005" really has a half at the third decimal and goes up to
    // "1.01". A result that rounds to zero is written without a minus sign, and "999.995" carries
    // into "1000.00".
    const struct {
        const char* value;
        int decimals;
        const char* expected;
    } cases[] = {
        {"1.005", 2, "1.01"},
        {"2.345", 2, "2.35"},
        {"-2.345", 2, "-2.35"},
        {"2.344", 2, "2.34"},
        {"0.5", 0, "1"},
        {"-0.5", 0, "-1"},
        {"-0.004", 2, "0.00"},
        {"0.05", 2, "0.05"},
        {"0.05", 4, "0.0500"},
        {"7", 3, "7.000"},
        {"1234567.5", 0, "1234568"},
        {"999.995", 2, "1000.00"},
        {"12.5", -3, "13"},
        {"0.1", 40, "0.100000000000000000"},
        {kLargest, 2, "170141183460469231731687303715884105727.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D(c.value).ToFixed(c.decimals), c.expected) << c.value << " to " << c.decimals;
}

TEST(Decimal, RoundsByTheStatedRule)
{
    // HalfEven sends a tie to the even digit, but anything above the half still goes up (2.5000001
    // gives 3). TowardZero truncates, and asking for more decimals than the value has leaves it
    // unchanged.
    const struct {
        const char* value;
        int decimals;
        Rounding rounding;
        const char* expected;
    } cases[] = {
        {"2.5", 0, Rounding::HalfEven, "2"},
        {"3.5", 0, Rounding::HalfEven, "4"},
        {"-2.5", 0, Rounding::HalfEven, "-2"},
        {"2.5000001", 0, Rounding::HalfEven, "3"},
        {"2.5", 0, Rounding::HalfAwayFromZero, "3"},
        {"-2.5", 0, Rounding::HalfAwayFromZero, "-3"},
        {"2.4999", 0, Rounding::HalfAwayFromZero, "2"},
        {"2.59", 1, Rounding::TowardZero, "2.5"},
        {"-2.59", 1, Rounding::TowardZero, "-2.5"},
        {"1.25", 5, Rounding::TowardZero, "1.25"},
        // Either side of 64 bits, where the division changes its width.
        {"1844674407370955161.5", 0, Rounding::HalfEven, "1844674407370955162"},
        {"-1844674407370955161.4", 0, Rounding::HalfAwayFromZero, "-1844674407370955161"},
        {"18446744073709551615.5", 0, Rounding::HalfEven, "18446744073709551616"},
        {"18446744073709551614.5", 0, Rounding::HalfEven, "18446744073709551614"},
        {"-18446744073709551615.59", 1, Rounding::TowardZero, "-18446744073709551615.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D(c.value).Rounded(c.decimals, c.rounding).ToShortestString(), c.expected)
            << c.value << " to " << c.decimals;
}

TEST(Decimal, AddsSubtractsAndMultipliesExactly)
{
    // Decimal fractions add exactly, so 0.1 + 0.2 is 0.3.
    EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
    EXPECT_EQ(D("1.005") - D("0.005"), 1);
    EXPECT_EQ(D("1500.5") - 500, D("1000.5"));
    EXPECT_EQ(D("1.5") * D("-0.2"), D("-0.3"));
    EXPECT_EQ(Decimal(3) * 100 * 20, 6000);
    EXPECT_EQ(-D("2.5"), D("-2.5"));
    Decimal total;
    for (int i = 0; i < 10; ++i)
        total += D("0.1");
    EXPECT_EQ(total, 1);
    // The sum is normalised to scale 0, so trailing zeros are not kept.
    EXPECT_EQ(total.Scale(), 0);
    // Beyond 18 decimals a product is rounded half away from zero.
    EXPECT_EQ((D("0.000000001") * D("0.0000000015")).ToShortestString(), "0.000000000000000002");
    EXPECT_EQ((D("-0.000000001") * D("0.0000000014")).ToShortestString(), "-0.000000000000000001");
    // A product whose exact digits need 256 bits on the way still comes out right.
    EXPECT_EQ((D("12345678901234567890.123456789012345678") * D("1.00001")).ToShortestString(),
              "12345802358023580235.802358023580235801");
}

TEST(Decimal, DividesToTheAskedScale)
{
    // A negative operand on either side gives a negative quotient. 1/8 is an exact tie at two
    // decimals, so the rounding rule alone decides between 0.12 and 0.13.
    EXPECT_EQ(Divide(1, 3, 4).ToShortestString(), "0.3333");
    EXPECT_EQ(Divide(2, 3, 2).ToShortestString(), "0.67");
    EXPECT_EQ(Divide(-2, 3, 2).ToShortestString(), "-0.67");
    EXPECT_EQ(Divide(2, -3, 2).ToShortestString(), "-0.67");
    EXPECT_EQ(Divide(1, 8, 2, Rounding::HalfEven).ToShortestString(), "0.12");
    EXPECT_EQ(Divide(1, 8, 2, Rounding::HalfAwayFromZero).ToShortestString(), "0.13");
    EXPECT_EQ(Divide(D("-0.999"), 1, 2, Rounding::TowardZero).ToShortestString(), "-0.99");
    EXPECT_EQ(Divide(D("3.2155"), 100, 18), D("0.032155"));
    // A quotient below half a unit of the asked scale rounds to 0.
    EXPECT_EQ(Divide(D("0.000000000000000001"), 3, 0), 0);
    EXPECT_EQ(Divide(D("0.000000000000000001"), D(kLargest), 0), 0);
    EXPECT_EQ(Divide(D(kLargest), D(kLargest), 18), 1);
    // A scaled numerator of more than 128 bits.
    EXPECT_EQ(Divide(D("1e21"), 7, 18).ToShortestString(), "142857142857142857142.857142857142857143");
    // The quotient lies within 10^-38 of 1, so at 18 decimals it rounds to 1.
    EXPECT_EQ(Divide(D("100000000000000000000"), D("100000000000000000000.000000000000000001"), 18), 1);
}

TEST(Decimal, ReportsOverflowAndDivisionByZero)
{
    const Decimal largest = D(kLargest);
    EXPECT_THROW(largest + 1, DecimalError);
    EXPECT_THROW(-largest - 1, DecimalError);
    EXPECT_THROW(largest * 2, DecimalError);
    EXPECT_THROW(D("1e20") * D("1e20"), DecimalError);
    // Each operand fits, but the sum needs 10^39 as its coefficient at scale 18.
    EXPECT_THROW(D("1e21") + D("0.000000000000000001"), DecimalError);
    EXPECT_THROW(Divide(D("1e21"), D("0.000000000000000001"), 0), DecimalError);
    // 1e20 / 0.001 is 1e23, which fits as a whole number but not with 18 decimals (10^41).
    EXPECT_THROW(Divide(D("1e20"), D("0.001"), 18), DecimalError);
    EXPECT_THROW(Divide(1, 0, 2), DecimalError);
    // 18 decimals is the most a value can carry.
    EXPECT_THROW(Decimal::FromScaled(1, 19), DecimalError);
    EXPECT_EQ(largest - largest, 0);
    EXPECT_EQ((largest * 1).ToShortestString(), kLargest);
}

TEST(Decimal, OrdersByValue)
{
    // Ordering is by value across scales: 0.1 comes before 0.11, and the tiny negative value comes
    // before 0.
    std::vector<Decimal> values = {D("1e20"), D("-1.5"), D("0.11"), D("0.1"), D("-2"), D("0"),
                                   D("99999999999999999999.999999999999999999"), D("-0.000000000000000001")};
    std::sort(values.begin(), values.end());
    std::vector<std::string> texts;
    for (const Decimal& value : values)
        texts.push_back(value.ToShortestString());
    EXPECT_EQ(texts, (std::vector<std::string>{"-2", "-1.5", "-0.000000000000000001", "0", "0.1", "0.11",
                                               "99999999999999999999.999999999999999999",
                                               "100000000000000000000"}));
    EXPECT_EQ(D("1.0"), 1);
    EXPECT_EQ(Decimal::FromScaled(150050, 2), D("1500.5"));
    EXPECT_EQ(Decimal::FromScaled(-5, 0), -5);
    // The 17th decimal is kept exactly, so the two values differ.
    EXPECT_NE(D("0.1"), D("0.10000000000000001"));
}

TEST(Decimal, ConvertsDoublesOnlyThroughTheirShortestText)
{
    // A double becomes the shortest text that reads back as it, so 0.1 gives exactly 0.1. 1e-30
    // lies beyond 18 decimals and rounds to 0. NaN, infinity and 1e300 throw.
    EXPECT_EQ(Decimal::FromDouble(0.1), D("0.1"));
    EXPECT_EQ(Decimal::FromDouble(-2.345), D("-2.345"));
    EXPECT_EQ(Decimal::FromDouble(1e-5), D("0.00001"));
    EXPECT_EQ(Decimal::FromDouble(1e20), D("100000000000000000000"));
    EXPECT_EQ(Decimal::FromDouble(1e-30), 0);
    EXPECT_THROW(Decimal::FromDouble(std::numeric_limits<double>::quiet_NaN()), DecimalError);
    EXPECT_THROW(Decimal::FromDouble(std::numeric_limits<double>::infinity()), DecimalError);
    EXPECT_THROW(Decimal::FromDouble(1e300), DecimalError);
    EXPECT_EQ(D("0.1").ToDouble(), 0.1);
    EXPECT_EQ(D("-1500.5").ToDouble(), -1500.5);
    // 2^127 − 1 is not representable as a double, and the nearest double is 2^127.
    EXPECT_EQ(D(kLargest).ToDouble(), std::ldexp(1.0, 127));
}

}  // namespace
}  // namespace ardvion::core
