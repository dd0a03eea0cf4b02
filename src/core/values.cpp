/*
 * Turns service text into an int or a DateTime. ReadServiceDateTime consumes the text left to
 * right with TakeNumber and TakeChar, each of which advances the view only on success. Any
 * mismatch returns a default DateTime.
 */
#include "core/values.h"

#include "core/trim.h"

#include <charconv>

namespace ardvion::core {

// Example: " +12" loses its blank, then its "+", and gives 12. "+-5" keeps its "+", which
// from_chars refuses, so the default comes back. The parse must reach the text's end, so "12 "
// also gives the default.
int ReadInt(std::string_view text, int defaultValue)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // from_chars takes "-" but not "+".
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return defaultValue;
    return value;
}

namespace {

// Reads a number of `minDigits` to `maxDigits` decimal digits at the front of `text`.
bool TakeNumber(std::string_view& text, std::size_t minDigits, std::size_t maxDigits, int& value)
{
    std::size_t digits = 0;
    value = 0;
    // Digits past maxDigits fail at once rather than being left for the next field: "123/" with
    // maxDigits 2 returns false. This also keeps the value far from int overflow, and the view is
    // left unchanged on failure.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        if (++digits > maxDigits)
            return false;
    }
    if (digits < minDigits)
        return false;
    text.remove_prefix(digits);
    return true;
}

bool TakeChar(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

DateTime ReadServiceDateTime(std::string_view text)
{
    text = Trim(text);
    CalendarFields fields;
    if (!TakeNumber(text, 1, 2, fields.day) || !TakeChar(text, '/') || !TakeNumber(text, 1, 2, fields.month)
        || !TakeChar(text, '/') || !TakeNumber(text, 4, 4, fields.year))
        return {};
    if (!text.empty()) {
        // After the date only a time may follow, and at least one blank must set it off. A time
        // written straight after the year finds its first non-blank at 0 and fails here.
        const std::size_t blanks = text.find_first_not_of(' ');
        if (blanks == 0 || blanks == std::string_view::npos)
            return {};
        text.remove_prefix(blanks);
        if (!TakeNumber(text, 1, 2, fields.hour) || !TakeChar(text, ':') || !TakeNumber(text, 1, 2, fields.minute))
            return {};
        if (TakeChar(text, ':')) {
            if (!TakeNumber(text, 1, 2, fields.second))
                return {};
            // Milliseconds are tried only after seconds. A "." with no digits after it fails, and
            // without a "." the text must end here.
            if (TakeChar(text, '.') && !TakeNumber(text, 1, 3, fields.millisecond))
                return {};
        }
        if (!text.empty())
            return {};
    }
    // A day or time the calendar lacks makes FromFields return nothing, which becomes the default
    // DateTime.
    return DateTime::FromFields(fields).value_or(DateTime{});
}

}  // namespace ardvion::core
