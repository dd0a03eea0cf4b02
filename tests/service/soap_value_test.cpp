/*
 * Checks how the SOAP layer writes and reads scalar values: doubles, dateTimes, integers, booleans
 * and base64 bytes, plus how nil and struct values answer the scalar accessors. Writing goes
 * through FormatXsdDouble, FormatXsdDateTime and the Value factories, while reading goes through
 * Value::Scalar(XsdType, text) followed by an As* accessor. Each test lists spellings that must be
 * accepted with their exact results, then spellings that must throw TransportError from the
 * build-and-read expression.
 */
#include "service/errors.h"
#include "service/soap_value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ardvion::service {
namespace {

using namespace std::chrono;

TEST(XsdDouble, WrittenAsFloatToStrWrites)
{
    // The expected texts follow one rule set. At most fifteen significant digits are kept, so 1/3
    // gives 0.333333333333333 and 2/3 rounds its last digit up to ...667. Exponent form starts at
    // 1e15 (999999999999999 still prints plainly) and below 1e-4. It uses a capital E, with no
    // plus sign and no padded exponent.
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},
        {100, "100"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.25, "-2.25"},
        {0, "0"},
        {1234.5, "1234.5"},
        {45366.4375, "45366.4375"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.25e21, "-1.25E21"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) {
        // Streaming the expected text names the failing row, because EXPECT_EQ inside a loop
        // otherwise gives no hint of which case broke.
        EXPECT_EQ(FormatXsdDouble(c.number), c.text) << c.text;
    }
}

TEST(XsdDouble, ReadsEveryPeersSpellingAndRefusesOthers)
{
    const struct {
        const char* text;
        double number;
    } good[] = {
        {"1.5", 1.5},   {" 2.5\n", 2.5}, {"1E20", 1e20}, {"1e+20", 1e20},     {"1.5E-7", 1.5e-7},
        {"+3", 3},      {"-0.25", -0.25}, {"100", 100},  {"45366.4375", 45366.4375},
    };
    // Surrounding whitespace is trimmed. E may be upper or lower case, and an explicit plus sign,
    // on the number or on the exponent, is accepted.
    for (const auto& c : good) {
        EXPECT_EQ(Value::Scalar(XsdType("double"), c.text).AsDouble(), c.number) << c.text;
    }
    // NaN and the infinities are matched ignoring case, but only in their short spellings:
    // "infinity" is in the rejected list below.
    EXPECT_TRUE(std::isnan(Value::Scalar(XsdType("double"), "nan").AsDouble()));
    EXPECT_EQ(Value::Scalar(XsdType("double"), "INF").AsDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Value::Scalar(XsdType("double"), "-inf").AsDouble(), -std::numeric_limits<double>::infinity());
    // Rejected: a comma as decimal point, empty text, words, trailing junk, the long infinity
    // spelling and hexadecimal.
    for (const char* bad : {"1,5", "", "abc", "1.5x", "infinity", "0x10"}) {
        EXPECT_THROW(Value::Scalar(XsdType("double"), bad).AsDouble(), TransportError) << bad;
    }
}

TEST(XsdDateTime, WrittenWithMillisecondsAndTheGivenOffset)
{
    // A single instant, 07:30:00.123 UTC, is written with each offset. Offsets are in minutes: 330
    // gives 13:00 +05:30, and -480 moves the date back to the 14th.
    const sys_time<milliseconds> utc = sys_days{2024y / March / 15} + 7h + 30min + 123ms;
    const struct {
        int offset;
        const char* text;
    } cases[] = {
        {180, "2024-03-15T10:30:00.123+03:00"},
        {0, "2024-03-15T07:30:00.123Z"},
        {-300, "2024-03-15T02:30:00.123-05:00"},
        {330, "2024-03-15T13:00:00.123+05:30"},
        {-480, "2024-03-14T23:30:00.123-08:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatXsdDateTime(utc, c.offset), c.text);
        // Written and read back, the text names the same instant.
        EXPECT_EQ(Value::Scalar(XsdType("dateTime"), c.text).AsDateTime(), utc) << c.text;
    }
    // Finer parts of a second are cut, not rounded up into the next millisecond.
    EXPECT_EQ(FormatXsdDateTime(utc + 999us, 0), "2024-03-15T07:30:00.123Z");
    // An instant before the epoch with a half second must still print .500, which checks that the
    // millisecond part is taken as a positive remainder on the negative side of 1970.
    EXPECT_EQ(FormatXsdDateTime(sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms, 0),
              "1969-12-31T23:59:59.500Z");
}

TEST(XsdDateTime, ReadsEveryFormPeersSend)
{
    // The base is 10:30 UTC. A +03:00 suffix therefore means three hours earlier, and an hour-only
    // -05 means five hours later.
    const sys_time<milliseconds> base = sys_days{2024y / March / 15} + 10h + 30min;
    const struct {
        const char* text;
        sys_time<milliseconds> instant;
    } cases[] = {
        {"2024-03-15T10:30:00.000+03:00", base - 3h},
        {"2024-03-15T10:30:00Z", base},
        {"2024-03-15T10:30:00", base},  // no offset means UTC
        {"2024-03-15T10:30:00.123000", base + 123ms},
        {"2024-03-15T10:30:00.1234567+00:00", base + 123ms},
        {"2024-03-15T10:30:00.5-05", base + 500ms + 5h},
        {" 2024-03-15T10:30:00Z\n", base},
        {"2024-03-15", sys_days{2024y / March / 15}},
        {"0001-01-01T00:00:00", sys_days{1y / January / 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Value::Scalar(XsdType("dateTime"), c.text).AsDateTime(), c.instant) << c.text;
    }
    // Rejected: impossible dates and hours, missing seconds, other date layouts, a one-digit
    // offset, a dot with no digits, and text after the offset.
    for (const char* bad : {"", "2024-02-30T00:00:00", "2024-03-15T24:00:00", "2024-03-15T10:30",
                            "15.03.2024 10:30:00", "2024-03-15T10:30:00+3", "2024-03-15T10:30:00.Z",
                            "2024-03-15T10:30:00+03:00x"}) {
        EXPECT_THROW(Value::Scalar(XsdType("dateTime"), bad).AsDateTime(), TransportError) << bad;
    }
}

TEST(XsdScalars, IntegersAndBooleansAreReadTrimmedAndChecked)
{
    // Integers are trimmed like doubles. Reading covers the full int range down to -2147483648,
    // while the long accessor handles values beyond int.
    EXPECT_EQ(Value::Scalar(XsdType("int"), " 42\n").AsInt(), 42);
    EXPECT_EQ(Value::Scalar(XsdType("int"), "-2147483648").AsInt(), -2147483648);
    EXPECT_EQ(Value::Scalar(XsdType("long"), "9000000000").AsLong(), 9000000000);
    EXPECT_EQ(Value::Int(-7).Text(), "-7");
    // 2147483648 overflows int and must fail rather than wrap. Decimals, inner spaces and
    // hexadecimal are also refused.
    for (const char* bad : {"", "2147483648", "4.0", "1 2", "0x1F", "abc"}) {
        EXPECT_THROW(Value::Scalar(XsdType("int"), bad).AsInt(), TransportError) << bad;
    }
    const struct {
        const char* text;
        bool flag;
    } flags[] = {{"true", true}, {"TRUE", true}, {"1", true}, {" false ", false}, {"0", false}, {"", false}};
    for (const auto& c : flags) {
        EXPECT_EQ(Value::Scalar(XsdType("boolean"), c.text).AsBoolean(), c.flag) << c.text;
    }
    EXPECT_THROW(Value::Scalar(XsdType("boolean"), "yes").AsBoolean(), TransportError);
    EXPECT_EQ(Value::Boolean(true).Text(), "true");
    EXPECT_EQ(Value::UnsignedByte(255).Text(), "255");
}

TEST(XsdScalars, NilReadsAsEmptyAndRecordsAreNotScalars)
{
    // A default-constructed Value is nil. Every scalar accessor gives the empty or zero value
    // instead of throwing.
    const Value nil;
    EXPECT_EQ(nil.AsString(), "");
    EXPECT_EQ(nil.AsInt(), 0);
    EXPECT_FALSE(nil.AsBoolean());
    EXPECT_EQ(nil.AsDouble(), 0);

    Value record = Value::Struct({"urn:x", "TRec"});
    record.Add("Code", Value::String("A1"));
    // A struct is not a scalar, so reading it as text is a transport error.
    EXPECT_THROW(record.AsString(), TransportError);
    EXPECT_EQ(record.At("Code").AsString(), "A1");
    // FindNoCase ignores case and points at the same member Find returns. At is case-sensitive and
    // throws when the name is absent.
    EXPECT_EQ(record.FindNoCase("code"), record.Find("Code"));
    EXPECT_THROW(record.At("code"), TransportError);
    Value scalar = Value::String("x");
    // Adding a member to a scalar is a logic_error, kept apart from the TransportError raised for
    // bad incoming data.
    EXPECT_THROW(scalar.Add("Code", Value::String("A1")), std::logic_error);
}

TEST(XsdScalars, Base64BinaryCarriesAnyBytes)
{
    std::string bytes;
    // All 256 byte values are used, including zero and high bytes. Lengths 0 to 4 cover each
    // remainder modulo 3, so every padding case of the encoding is exercised.
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 256u}) {
        const Value value = Value::Base64Binary(bytes.substr(0, length));
        EXPECT_EQ(value.AsBytes(), bytes.substr(0, length));
    }
    EXPECT_EQ(Value::Base64Binary("Man").Text(), "TWFu");
    EXPECT_EQ(Value::Base64Binary("Ma").Text(), "TWE=");
    // Line breaks inside the encoded text are skipped when reading.
    EXPECT_EQ(Value::Scalar(XsdType("base64Binary"), "TW\r\nFu").AsBytes(), "Man");
    // Rejected: padding in the middle, a lone character, a character outside the alphabet, and too
    // much padding.
    for (const char* bad : {"TW=u", "T", "TW!u", "TWE==="}) {
        EXPECT_THROW(Value::Scalar(XsdType("base64Binary"), bad).AsBytes(), TransportError) << bad;
    }
}

}  // namespace
}  // namespace ardvion::service
