/*
 * Pins two text readers. ReadInt accepts leading spaces, one optional sign and decimal digits that
 * fit an int, and returns the given default for anything else. ReadServiceDateTime accepts only
 * day/month/four-digit-year with an optional time, and gives a null date whenever the text or the
 * calendar values are wrong.
 */
#include "core/values.h"

#include <gtest/gtest.h>

#include <climits>

namespace ardvion::core {
namespace {

// Leading spaces are allowed but a tab is not, and trailing spaces are rejected. INT_MAX + 1 falls
// back to the default. With one argument the default is 0.
TEST(ReadInt, TakesDecimalIntegersAndOtherwiseTheDefault)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},     {"  42", 42},         {"-7", -7},          {"+7", 7},
        {"0", 0},       {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"", -1},       {" ", -1},            {"42 ", -1},         {"4 2", -1},
        {"1.5", -1},    {"12,5", -1},         {"0x10", -1},        {"$10", -1},
        {"+-1", -1},    {"+", -1},            {"-", -1},           {"2147483648", -1},
        {"abc", -1},    {"\t42", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadInt(c.text, -1), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ReadInt("x"), 0);
}

TEST(ReadServiceDateTime, ReadsTheServiceFormOrGivesNoDate)
{
    // A default CalendarFields is what Fields() gives for a null date.
    const CalendarFields noDate;
    const struct {
        const char* text;
        CalendarFields expected;
    } cases[] = {
        {"05/03/2024 10:30:00", {2024, 3, 5, 10, 30, 0, 0}},
        {"5/3/2024 9:05", {2024, 3, 5, 9, 5, 0, 0}},
        {"05/03/2024", {2024, 3, 5, 0, 0, 0, 0}},
        {"  29/02/2024  23:59:59.250 ", {2024, 2, 29, 23, 59, 59, 250}},
        {"31/12/9999 23:59:59", {9999, 12, 31, 23, 59, 59, 0}},
        {"2024-03-05 10:30", noDate},
        {"05.03.2024 10:30:00", noDate},
        {"05/03/24 10:30:00", noDate},
        {"05/03/2024T10:30:00", noDate},
        {"05/03/2024 10:30:00 x", noDate},
        {"05/03/2024 10", noDate},
        {"05/03/2024 10:", noDate},
        {"29/02/2023 10:00:00", noDate},
        {"31/04/2024", noDate},
        {"00/03/2024", noDate},
        {"05/13/2024", noDate},
        {"05/03/2024 24:00:00", noDate},
        {"05/03/2024 10:60:00", noDate},
        {"05/03/0000", noDate},
        {"10:30:00", noDate},
        {"", noDate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadServiceDateTime(c.text).Fields(), c.expected) << '"' << c.text << '"';
    // The whole part counts days and the fraction is the time of day: 10:30 is 10.5 / 24 = 0.4375.
    EXPECT_DOUBLE_EQ(ReadServiceDateTime("05/03/2024 10:30:00").Days(), 45356.4375);
    EXPECT_TRUE(ReadServiceDateTime("2024-03-05 10:30").IsNull());
}

}  // namespace
}  // namespace ardvion::core
