#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>

namespace ardvion::core {

struct CalendarFields {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const CalendarFields&, const CalendarFields&) = default;
};

// A moment as the exchange's services send it: days since 30 December 1899,
// the fraction being the time of day. Zero means "no date". Before that day
// the whole days count down while the fraction still counts the time forward
// (-1.25 is 29 December 1899, 06:00), as the services' own runtime has it.
class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : m_days(days) {}

    constexpr double Days() const { return m_days; }
    constexpr bool IsNull() const { return m_days == 0; }
    friend constexpr auto operator<=>(DateTime, DateTime) = default;

    // Empty when the fields name no moment (30 February, hour 24, year 0 or 10000).
    static std::optional<DateTime> FromFields(const CalendarFields& fields);
    // Rounded to the millisecond; a value outside years 1 to 9999 (or not a
    // number) reads as no date.
    CalendarFields Fields() const;

    // Moments outside years 1 to 9999 give no date.
    static DateTime FromSysTime(std::chrono::sys_time<std::chrono::milliseconds> time);
    std::chrono::sys_time<std::chrono::milliseconds> ToSysTime() const;
    static DateTime FromLocalTime(std::chrono::local_time<std::chrono::milliseconds> time);
    std::chrono::local_time<std::chrono::milliseconds> ToLocalTime() const;

    // The local wall-clock date and time now.
    static DateTime Now();

private:
    double m_days = 0;
};

// The local wall-clock date and time at `moment`, and the local zone's offset
// from UTC then.
DateTime LocalDateTime(std::chrono::system_clock::time_point moment);
std::chrono::seconds UtcOffset(std::chrono::system_clock::time_point moment);

// "dd.MM.yyyy", the date form of the windows.
std::string FormatDate(DateTime value);
// "hh:nn:ss" of the time of day (two-digit hours); also how durations are shown.
std::string FormatTime(DateTime value);
// "dd/mm/yyyy hh:nn:ss", the services' form.
std::string FormatServiceDateTime(DateTime value);

}  // namespace ardvion::core
