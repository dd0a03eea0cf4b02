/*
 * Tests DateTime, a count of days from 1899-12-30 whose fraction is the time of day. It covers
 * conversion to and from calendar fields, the limits of years 1 to 9999, chrono time points, the
 * local time zone and the text forms. LocalZone sets TZ for the length of one test and then
 * restores it.
 */
#include "core/date_time.h"
#include "core/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace ardvion::core {
namespace {

using namespace std::chrono;

TEST(DateTime, ConvertsDayNumbersToCalendarFieldsBothWays)
{
    // For negative days the whole part gives the date and the fraction runs forward from it. -1.25
    // is 1899-12-29 at 06:00, not the 28th at 18:00. 45356.4375 has 0.4375 × 24 = 10.5 hours,
    // which is 10:30.
    const struct {
        double days;
        CalendarFields fields;
    } cases[] = {
        {0, {1899, 12, 30, 0, 0, 0, 0}},
        {1, {1899, 12, 31, 0, 0, 0, 0}},
        {2.5, {1900, 1, 1, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-693593, {1, 1, 1, 0, 0, 0, 0}},
        {25569, {1970, 1, 1, 0, 0, 0, 0}},
        {45356.4375, {2024, 3, 5, 10, 30, 0, 0}},
        {45351, {2024, 2, 29, 0, 0, 0, 0}},
        {2958465 + (86399999.0 / 86400000), {9999, 12, 31, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime(c.days).Fields(), c.fields) << c.days;
        const std::optional<DateTime> encoded = DateTime::FromFields(c.fields);
        ASSERT_TRUE(encoded) << c.days;
        EXPECT_DOUBLE_EQ(encoded->Days(), c.days);
    }
}

TEST(DateTime, KeepsMillisecondsThroughTheDayNumber)
{
    // Stepping by 7 checks that milliseconds survive the round trip through a double.
    for (int millisecond = 0; millisecond < 1000; millisecond += 7) {
        const CalendarFields fields{2024, 3, 5, 23, 59, 59, millisecond};
        EXPECT_EQ(DateTime::FromFields(fields)->Fields(), fields);
    }
}

TEST(DateTime, RefusesFieldsThatNameNoMoment)
{
    // These are Feb 29 of a common year, April 31, month 13 and 0, day 0, hour 24, minute and
    // second 60, 1000 ms, a negative hour, and years 0 and 10000.
    const CalendarFields invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 0},
    };
    for (const CalendarFields& fields : invalid)
        EXPECT_FALSE(DateTime::FromFields(fields)) << fields.year << "-" << fields.month << "-" << fields.day;
}

TEST(DateTime, ValuesOutsideTheCalendarReadAsNoDate)
{
    // NaN, the infinities and values just past either end of the range (-693593 is 0001-01-01 and
    // 2958465 is 9999-12-31) all give empty CalendarFields.
    const double outside[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300, 2958466.5, -693594.5};
    for (const double days : outside)
        EXPECT_EQ(DateTime(days).Fields(), CalendarFields{}) << days;
    EXPECT_TRUE(DateTime::FromSysTime(sys_days{year{10000} / 1 / 1}).IsNull());
}

TEST(DateTime, ConvertsToAndFromChronoTimePoints)
{
    const sys_time<milliseconds> moment = sys_days{2024y / March / 5} + 10h + 30min + 250ms;
    const DateTime value = DateTime::FromSysTime(moment);
    EXPECT_EQ(value.Fields(), (CalendarFields{2024, 3, 5, 10, 30, 0, 250}));
    EXPECT_EQ(value.ToSysTime(), moment);
    EXPECT_DOUBLE_EQ(DateTime::FromSysTime(sys_days{1970y / 1 / 1}).Days(), 25569);

    // A local_time is read as a wall clock with no zone applied, so it maps to the same day number
    // as the sys_time path.
    const local_time<milliseconds> wallClock = local_days{1899y / December / 29} + 6h;
    EXPECT_DOUBLE_EQ(DateTime::FromLocalTime(wallClock).Days(), -1.25);
    EXPECT_EQ(DateTime(-1.25).ToLocalTime(), wallClock);
}

// Runs with the process's time zone set to `zone` (a POSIX TZ text).
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        // The old TZ is saved so the destructor can restore it. tzset makes the C library read the
        // new value.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means TZ was unset before, so the destructor unsets it again.
    std::optional<std::string> m_old;
};

TEST(DateTime, LocalDateTimeFollowsTheLocalZone)
{
    // In POSIX notation MSK-3 is three hours ahead of UTC, so 07:30 UTC reads 10:30.
    const LocalZone zone("MSK-3");
    const system_clock::time_point moment = sys_days{2024y / March / 5} + 7h + 30min + 500ms;
    EXPECT_EQ(LocalDateTime(moment).Fields(), (CalendarFields{2024, 3, 5, 10, 30, 0, 500}));
    EXPECT_EQ(UtcOffset(moment), 3h);

    // before is taken first, so Now must be no earlier and, at 1/24/60 of a day, less than a
    // minute later.
    const DateTime before = LocalDateTime(system_clock::now());
    const DateTime now = DateTime::Now();
    EXPECT_GE(now, before);
    EXPECT_LT(now.Days() - before.Days(), 1.0 / 24 / 60);
}

TEST(DateTime, FormatsTheWindowAndServiceForms)
{
    // FormatTime drops the 999 ms instead of rounding them up.
    const DateTime value = *DateTime::FromFields({2024, 3, 5, 9, 7, 3, 999});
    EXPECT_EQ(FormatDate(value), "05.03.2024");
    EXPECT_EQ(FormatTime(value), "09:07:03");
    EXPECT_EQ(FormatServiceDateTime(value), "05/03/2024 09:07:03");
    EXPECT_EQ(FormatTime(DateTime(2.0 / 86400)), "00:00:02");
    // A default DateTime is day 0.
    EXPECT_EQ(FormatDate(DateTime()), "30.12.1899");

    // Whole seconds are used because the service form carries no milliseconds, so only then is the
    // round trip exact.
    const DateTime whole = *DateTime::FromFields({2031, 12, 31, 23, 59, 58, 0});
    EXPECT_EQ(ReadServiceDateTime(FormatServiceDateTime(whole)), whole);
}

}  // namespace
}  // namespace ardvion::core
