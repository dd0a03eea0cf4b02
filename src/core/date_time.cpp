/*
 * Converts DateTime, a double counting days from 30 December 1899 with the time of day as its
 * fraction, to and from calendar fields, chrono time points and local clock readings, and writes
 * it as text. FromFields and Fields carry every conversion: system and local times enter through
 * FromChronoParts into FromFields and come back out through Fields. Wall-clock values come from
 * localtime_r. The formatters read Fields once and append zero-padded digits.
 */
#include "core/date_time.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace ardvion::core {

namespace {

using namespace std::chrono;

constexpr long long MillisecondsPerDay = 86'400'000;
// Day zero: 31 December 1899 is 1.0 and 1 January 1900 is 2.0.
constexpr sys_days Epoch = sys_days{year{1899} / December / 30};
// 1 January 0001 and 31 December 9999 as day numbers.
constexpr long long FirstDay = -693'593;
constexpr long long LastDay = 2'958'465;

bool InYearRange(const year_month_day& date)
{
    return date.year() >= year{1} && date.year() <= year{9999};
}

CalendarFields FieldsOf(const year_month_day& date, milliseconds timeOfDay)
{
    const hh_mm_ss<milliseconds> time{timeOfDay};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

milliseconds TimeOfDayOf(const CalendarFields& fields)
{
    return hours{fields.hour} + minutes{fields.minute} + seconds{fields.second} + milliseconds{fields.millisecond};
}

sys_days DateOf(const CalendarFields& fields)
{
    return sys_days{year{fields.year} / month{static_cast<unsigned>(fields.month)}
                    / day{static_cast<unsigned>(fields.day)}};
}

DateTime FromChronoParts(sys_days date, milliseconds timeOfDay)
{
    const year_month_day calendarDate{date};
    if (!InYearRange(calendarDate))
        return {};
    // The year was just checked, and a time of day under one day gives valid clock fields, so
    // FromFields yields a value here.
    return *DateTime::FromFields(FieldsOf(calendarDate, timeOfDay));
}

}  // namespace

std::optional<DateTime> DateTime::FromFields(const CalendarFields& fields)
{
    const bool timeValid = fields.hour >= 0 && fields.hour < 24 && fields.minute >= 0 && fields.minute < 60
                           && fields.second >= 0 && fields.second < 60 && fields.millisecond >= 0
                           && fields.millisecond < 1000;
    if (!timeValid || fields.month < 1 || fields.month > 12 || fields.day < 1 || fields.day > 31)
        return std::nullopt;
    const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month)},
                              day{static_cast<unsigned>(fields.day)}};
    if (!date.ok() || !InYearRange(date))
        return std::nullopt;
    // Before day zero this is negative: 29 December 1899 is -1.
    const double wholeDays = static_cast<double>((sys_days{date} - Epoch).count());
    const double fraction = static_cast<double>(TimeOfDayOf(fields).count()) / MillisecondsPerDay;
    // Before day zero the fraction is subtracted, so the sign covers the whole value and the
    // magnitude's fraction is the time: 29 December 1899 at 06:00 is -1.25, not -0.75.
    return DateTime(wholeDays < 0 ? wholeDays - fraction : wholeDays + fraction);
}

CalendarFields DateTime::Fields() const
{
    // Rounding to whole milliseconds first lets a value a hair below a millisecond read as that
    // millisecond.
    const double total = std::round(m_days * MillisecondsPerDay);
    // NaN, infinities and values beyond one day outside the year range give CalendarFields{}
    // before the cast to long long can overflow.
    if (!std::isfinite(total) || total < double(FirstDay - 1) * MillisecondsPerDay
        || total > double(LastDay + 1) * MillisecondsPerDay)
        return {};
    const auto milliseconds = static_cast<long long>(total);
    // Whole days count toward zero and the time of day is taken from the magnitude.
    const days wholeDays{milliseconds / MillisecondsPerDay};
    const std::chrono::milliseconds timeOfDay{std::llabs(milliseconds) % MillisecondsPerDay};
    const year_month_day date{Epoch + wholeDays};
    // The range check above lets one day on either side through; the year test turns those away
    // too.
    if (!InYearRange(date))
        return {};
    return FieldsOf(date, timeOfDay);
}

DateTime DateTime::FromSysTime(sys_time<milliseconds> time)
{
    // floor, not truncation, so a time before 1970 still gets a time of day between zero and one
    // day.
    const sys_days date = floor<days>(time);
    return FromChronoParts(date, time - date);
}

sys_time<milliseconds> DateTime::ToSysTime() const
{
    const CalendarFields fields = Fields();
    return DateOf(fields) + TimeOfDayOf(fields);
}

DateTime DateTime::FromLocalTime(local_time<milliseconds> time)
{
    // The local count is taken as if it were UTC, so the fields equal the wall-clock reading and
    // no zone is applied; ToLocalTime reverses this.
    return FromSysTime(sys_time<milliseconds>{time.time_since_epoch()});
}

local_time<milliseconds> DateTime::ToLocalTime() const
{
    return local_time<milliseconds>{ToSysTime().time_since_epoch()};
}

DateTime DateTime::Now()
{
    return LocalDateTime(system_clock::now());
}

namespace {

std::tm LocalCalendar(system_clock::time_point moment)
{
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(moment));
    std::tm calendar{};
    // localtime_r fills the caller's struct instead of shared static storage; the zone, and so
    // daylight saving, comes from the process environment.
    localtime_r(&seconds, &calendar);
    return calendar;
}

}  // namespace

DateTime LocalDateTime(system_clock::time_point moment)
{
    const std::tm calendar = LocalCalendar(moment);
    const auto subsecond = duration_cast<milliseconds>(moment - floor<seconds>(moment));
    const CalendarFields fields{calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday, calendar.tm_hour,
                                calendar.tm_min,
                                // a leap second shows as the last second of its minute
                                calendar.tm_sec > 59 ? 59 : calendar.tm_sec, static_cast<int>(subsecond.count())};
    // Fields that FromFields refuses, such as a year past 9999, give DateTime{}.
    return DateTime::FromFields(fields).value_or(DateTime{});
}

seconds UtcOffset(system_clock::time_point moment)
{
    // tm_gmtoff is a POSIX-platform extension: seconds east of UTC at that moment, daylight saving
    // included.
    return seconds{LocalCalendar(moment).tm_gmtoff};
}

namespace {

// A calendar field zero-padded to `width` digits (fields are never negative),
// written by hand rather than by snprintf, which parses its pattern on every
// call: a page of demands writes dozens of dates.
void AppendPadded(std::string& out, int value, int width)
{
    char digits[12];
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const auto length = static_cast<int>(end - digits);
    // Pads only up to width: 7 with width 2 gives "07", and a longer number is written whole.
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits, static_cast<std::size_t>(length));
}

void AppendDate(std::string& out, const CalendarFields& fields, char separator)
{
    AppendPadded(out, fields.day, 2);
    out += separator;
    AppendPadded(out, fields.month, 2);
    out += separator;
    AppendPadded(out, fields.year, 4);
}

void AppendTime(std::string& out, const CalendarFields& fields)
{
    AppendPadded(out, fields.hour, 2);
    out += ':';
    AppendPadded(out, fields.minute, 2);
    out += ':';
    AppendPadded(out, fields.second, 2);
}

}  // namespace

std::string FormatDate(DateTime value)
{
    std::string text;
    // Day, month and year joined by ".", such as 05.03.2024.
    AppendDate(text, value.Fields(), '.');
    return text;
}

std::string FormatTime(DateTime value)
{
    std::string text;
    AppendTime(text, value.Fields());
    return text;
}

std::string FormatServiceDateTime(DateTime value)
{
    const CalendarFields fields = value.Fields();
    std::string text;
    // dd/mm/yyyy hh:mm:ss is exactly 19 characters.
    text.reserve(19);
    AppendDate(text, fields, '/');
    text += ' ';
    AppendTime(text, fields);
    return text;
}

}  // namespace ardvion::core
