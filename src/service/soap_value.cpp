/*
 * Builds and reads SOAP values. Factory functions turn numbers, flags, instants and bytes into
 * scalar Values that hold their xsd text, and the As... readers parse that text back. The int,
 * long, boolean, double, dateTime and byte readers all go through Converted. Converted rejects
 * structs and arrays through ScalarText, returns the type's empty value for nil, and otherwise
 * calls a parser whose empty result becomes a malformed-message error. Structs and arrays collect
 * named members in insertion order, and lookups scan them linearly and return the first match.
 * FormatXsdDouble and FormatXsdDateTime produce the text forms that the factories store.
 */
#include "service/soap_value.h"

#include "core/base64.h"
#include "service/soap_detail.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace ardvion::service {

namespace {

using detail::EqualsNoCase;
using detail::ThrowMalformed;
using detail::TrimBlanks;
using Milliseconds = std::chrono::milliseconds;
using MillisecondTime = std::chrono::sys_time<Milliseconds>;

// Converted calls this once a parser rejects the text; the message quotes the text unchanged and
// names the xsd type.
[[noreturn]] void ThrowBadScalar(std::string_view typeName, std::string_view text)
{
    ThrowMalformed("Значение «" + std::string(text) + "» не является значением типа xsd:" +
                   std::string(typeName));
}

template <typename Integer>
std::optional<Integer> ParseInteger(std::string_view text)
{
    text = TrimBlanks(text);
    // from_chars takes no leading '+', so it is dropped here: "+42" becomes "42". A lone "+"
    // leaves empty text, which the check below rejects.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    Integer number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be consumed, so "12a" fails because parsing stops at 'a'. Overflow
    // reports result_out_of_range, so "3000000000" read as int32 fails instead of wrapping.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

template <typename Integer>
std::string IntegerText(Integer number)
{
    // 24 characters hold any 64-bit integer (at most 20 digits, or a sign and 19 digits), so
    // to_chars has room for every type used here.
    std::array<char, 24> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number).ptr;
    return std::string(buffer.data(), end);
}

std::optional<double> ParseDouble(std::string_view text)
{
    text = TrimBlanks(text);
    // The special values are checked before the '+' is stripped, so "+INF" is not one of them: it
    // becomes "INF", contains letters, and the character check below rejects it.
    if (EqualsNoCase(text, "NaN")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (EqualsNoCase(text, "INF")) {
        return std::numeric_limits<double>::infinity();
    }
    if (EqualsNoCase(text, "-INF")) {
        return -std::numeric_limits<double>::infinity();
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // from_chars would read "inf" and "nan" spellings that xsd:double lacks.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
        return std::nullopt;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The character filter still lets forms such as "1e" or "--1" through. from_chars either stops
    // early or fails on them, so they yield an empty result, as does an out-of-range value such as
    // "1e400".
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// Reads exactly `count` digits at `pos`, advancing it.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t count)
{
    // On too few remaining characters or a non-digit, it fails and leaves pos where it was.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    pos += count;
    return number;
}

// Consumes c only when it comes next; otherwise pos stays, so the caller can test for another
// character at the same place ('T', then 'Z').
bool Expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Date only, or date "T" time with any number of fraction digits; then "Z",
// "+HH[:MM]", "-HH[:MM]" or nothing, which means UTC (as Delphi reads it).
std::optional<MillisecondTime> ParseDateTime(std::string_view text)
{
    using namespace std::chrono;
    text = TrimBlanks(text);
    std::size_t pos = 0;
    // The year is exactly four digits, so years above 9999 and negative years are rejected.
    const auto y = Digits(text, pos, 4);
    if (!y || !Expect(text, pos, '-')) {
        return std::nullopt;
    }
    const auto mo = Digits(text, pos, 2);
    if (!mo || !Expect(text, pos, '-')) {
        return std::nullopt;
    }
    const auto d = Digits(text, pos, 2);
    if (!d) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                              day{static_cast<unsigned>(*d)}};
    // date.ok() rejects impossible dates such as 2023-02-30, and year 0 is refused separately.
    if (!date.ok() || *y == 0) {
        return std::nullopt;
    }
    // Starts at midnight UTC of the date; a date without a time stays at midnight.
    MillisecondTime result = sys_days{date};
    if (Expect(text, pos, 'T')) {
        const auto h = Digits(text, pos, 2);
        if (!h || !Expect(text, pos, ':')) {
            return std::nullopt;
        }
        const auto mi = Digits(text, pos, 2);
        if (!mi || !Expect(text, pos, ':')) {
            return std::nullopt;
        }
        const auto s = Digits(text, pos, 2);
        // The ranges are checked only after all three fields are read, so 24:00:00 and a seconds
        // value of 60 fail.
        if (!s || *h > 23 || *mi > 59 || *s > 59) {
            return std::nullopt;
        }
        result += hours{*h} + minutes{*mi} + seconds{*s};
        if (Expect(text, pos, '.')) {
            const std::size_t start = pos;
            int milliseconds = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // Only the first three fraction digits count. Later digits are consumed and
                // dropped, not rounded: ".12345" gives 123 ms.
                if (pos - start < 3) {
                    milliseconds = milliseconds * 10 + (text[pos] - '0');
                }
                ++pos;
            }
            if (pos == start) {
                return std::nullopt;
            }
            // Short fractions are scaled up to milliseconds: ".5" reads 5 and becomes 500 ms, and
            // ".05" becomes 50 ms.
            for (std::size_t n = pos - start; n < 3; ++n) {
                milliseconds *= 10;
            }
            result += Milliseconds{milliseconds};
        }
    }
    // End of text or a 'Z' means UTC; any character after the 'Z' makes the parse fail.
    if (pos == text.size() || Expect(text, pos, 'Z')) {
        return pos == text.size() ? std::optional(result) : std::nullopt;
    }
    // pos is inside the text here, because the end-of-text case returned above.
    const char sign = text[pos++];
    if (sign != '+' && sign != '-') {
        return std::nullopt;
    }
    const auto offsetHours = Digits(text, pos, 2);
    int offsetMinutes = 0;
    if (Expect(text, pos, ':')) {
        const auto m = Digits(text, pos, 2);
        if (!m) {
            return std::nullopt;
        }
        offsetMinutes = *m;
    }
    // The offset must end the text and be at most 14 hours. A missing hour part is caught only
    // here, after the optional minutes were tried.
    if (!offsetHours || pos != text.size() || *offsetHours > 14 || offsetMinutes > 59) {
        return std::nullopt;
    }
    // Subtracting the offset from local time gives UTC: 10:00+03:00 becomes 07:00Z, and
    // 10:00-02:30 becomes 12:30Z.
    const minutes offset{(*offsetHours * 60 + offsetMinutes) * (sign == '-' ? -1 : 1)};
    return result - offset;
}

std::optional<bool> ParseBoolean(std::string_view text)
{
    text = TrimBlanks(text);
    // Blank text reads as false, like "0" and "false". Anything other than these, "1" or "true"
    // fails.
    if (text.empty() || text == "0" || EqualsNoCase(text, "false")) {
        return false;
    }
    if (text == "1" || EqualsNoCase(text, "true")) {
        return true;
    }
    return std::nullopt;
}

// Nil passes this check as well as scalars, so callers that care test IsNil themselves.
const std::string& ScalarText(const Value& value, std::string_view typeName)
{
    if (value.Kind() == ValueKind::Struct || value.Kind() == ValueKind::Array) {
        ThrowMalformed("Вместо значения типа xsd:" + std::string(typeName) +
                       " получена запись или массив");
    }
    return value.Text();
}

// The scalar's text parsed; nil gives the type's empty value.
template <typename Parse>
auto Converted(const Value& value, std::string_view typeName, Parse parse)
{
    // ScalarText runs before the nil test, so a struct or array fails even where nil would be
    // accepted.
    const std::string& text = ScalarText(value, typeName);
    using Result = typename decltype(parse(text))::value_type;
    // Nil gives a value-initialised result: 0, false, 0.0, the clock's epoch, or an empty byte
    // string.
    if (value.IsNil()) {
        return Result{};
    }
    auto result = parse(text);
    if (!result) {
        ThrowBadScalar(typeName, text);
    }
    return std::move(*result);
}

}  // namespace

QName XsdType(std::string_view name)
{
    return {std::string(kXsdNs), std::string(name)};
}

Value::Value() = default;

Value Value::Nil()
{
    return Value();
}

// The text is stored as given; nothing checks it against the type.
Value Value::Scalar(QName type, std::string text)
{
    Value value;
    value.m_kind = ValueKind::Scalar;
    value.m_type = std::move(type);
    value.m_text = std::move(text);
    return value;
}

Value Value::String(std::string text)
{
    return Scalar(XsdType("string"), std::move(text));
}

Value Value::Int(std::int32_t number)
{
    return Scalar(XsdType("int"), IntegerText(number));
}

Value Value::Long(std::int64_t number)
{
    return Scalar(XsdType("long"), IntegerText(number));
}

Value Value::Boolean(bool flag)
{
    return Scalar(XsdType("boolean"), flag ? "true" : "false");
}

Value Value::Double(double number)
{
    return Scalar(XsdType("double"), FormatXsdDouble(number));
}

Value Value::UnsignedByte(std::uint8_t number)
{
    // Written as a decimal number from 0 to 255.
    return Scalar(XsdType("unsignedByte"), IntegerText(static_cast<unsigned>(number)));
}

Value Value::DateTime(std::chrono::system_clock::time_point instant, int utcOffsetMinutes)
{
    return Scalar(XsdType("dateTime"), FormatXsdDateTime(instant, utcOffsetMinutes));
}

Value Value::Base64Binary(std::string_view bytes)
{
    return Scalar(XsdType("base64Binary"), core::EncodeBase64(bytes));
}

Value Value::Struct(QName type)
{
    Value value;
    value.m_kind = ValueKind::Struct;
    value.m_type = std::move(type);
    return value;
}

Value Value::Array(QName itemType)
{
    Value value;
    value.m_kind = ValueKind::Array;
    value.m_type = std::move(itemType);
    return value;
}

Value& Value::Add(std::string name, Value member)
{
    if (m_kind != ValueKind::Struct && m_kind != ValueKind::Array) {
        // Members of a scalar or nil would never be written: a caller's mistake.
        throw std::logic_error("Value::Add: only a struct or an array has members");
    }
    // Duplicate names are all kept; Find, FindNoCase and At return the first one.
    m_members.push_back({std::move(name), std::move(member)});
    return *this;
}

Value& Value::Append(Value item)
{
    return Add("item", std::move(item));
}

const Value* Value::Find(std::string_view name) const
{
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const Member& m) { return m.name == name; });
    return it == m_members.end() ? nullptr : &it->value;
}

const Value* Value::FindNoCase(std::string_view name) const
{
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const Member& m) { return EqualsNoCase(m.name, name); });
    return it == m_members.end() ? nullptr : &it->value;
}

const Value& Value::At(std::string_view name) const
{
    if (const Value* member = Find(name)) {
        return *member;
    }
    ThrowMalformed("В записи нет поля «" + std::string(name) + "»");
}

const std::string& Value::AsString() const
{
    return ScalarText(*this, "string");
}

std::string Value::TakeString()
{
    // Called only for its check, so a struct or array throws before anything is moved.
    ScalarText(*this, "string");
    return std::move(m_text);
}

std::int32_t Value::AsInt() const
{
    return Converted(*this, "int", ParseInteger<std::int32_t>);
}

std::int64_t Value::AsLong() const
{
    return Converted(*this, "long", ParseInteger<std::int64_t>);
}

bool Value::AsBoolean() const
{
    return Converted(*this, "boolean", ParseBoolean);
}

double Value::AsDouble() const
{
    return Converted(*this, "double", ParseDouble);
}

std::chrono::sys_time<std::chrono::milliseconds> Value::AsDateTime() const
{
    return Converted(*this, "dateTime", ParseDateTime);
}

std::string Value::AsBytes() const
{
    // DecodeBase64's result is used like the other parsers' optionals, so text that does not
    // decode raises the malformed-message error.
    return Converted(*this, "base64Binary", core::DecodeBase64);
}

std::string FormatXsdDouble(double number)
{
    if (std::isnan(number)) {
        return "NaN";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-INF" : "INF";
    }
    // Zero, including -0.0, is handled here because trimming the zeros below would leave no digit
    // for 0.
    if (number == 0) {
        return "0";
    }
    // d.dddddddddddddde±XX: the 15 significant digits and the exponent.
    std::array<char, 32> buffer{};
    // A precision of 14 after the point gives 15 significant digits, rounded: 0.1 becomes
    // "1.00000000000000e-01".
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                   std::chars_format::scientific, 14)
                         .ptr;
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const bool negative = text.front() == '-';
    const auto ePos = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, ePos)) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // Trailing zeros are dropped, so 1.50000000000000 leaves "15". At least one digit remains
    // because the value is not zero.
    digits.erase(digits.find_last_not_of('0') + 1);
    // The exponent text keeps its sign, as in "-01" or "+20"; ParseInteger strips the '+'.
    const int exponent = *ParseInteger<int>(text.substr(ePos + 1));

    std::string result = negative ? "-" : "";
    // FloatToStr switches to the exponent form beyond 15 integer digits and
    // below 0.0001.
    if (exponent >= 15 || exponent < -4) {
        result += digits.front();
        if (digits.size() > 1) {
            result += '.';
            result.append(digits, 1);
        }
        return result + "E" + IntegerText(exponent);
    }
    if (exponent < 0) {
        // 0.0015 has exponent -3, so "0.", then two zeros, then "15" give "0.0015".
        return result + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // 100 has digits "1" and exponent 2, so it is padded to "100".
    if (digits.size() <= integerDigits) {
        return result + digits + std::string(integerDigits - digits.size(), '0');
    }
    // 1.5 has digits "15" and exponent 0, so one integer digit gives "1.5".
    return result + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

std::string FormatXsdDateTime(std::chrono::system_clock::time_point instant, int utcOffsetMinutes)
{
    using namespace std::chrono;
    // Adding the offset to the UTC instant makes the calendar fields below those of local time.
    // floor drops any part below a millisecond toward the past.
    const auto local = floor<milliseconds>(instant) + minutes{utcOffsetMinutes};
    const auto dayStart = floor<days>(local);
    const year_month_day date{dayStart};
    // floor to days keeps the time of day non-negative, even for instants before the epoch.
    const hh_mm_ss<milliseconds> time{local - dayStart};

    std::array<char, 40> buffer{};
    int length = std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03d",
                               static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                               static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                               static_cast<int>(time.minutes().count()),
                               static_cast<int>(time.seconds().count()),
                               static_cast<int>(time.subseconds().count()));
    std::string text(buffer.data(), static_cast<std::size_t>(length));
    // A zero offset is written "Z"; otherwise -150 minutes, for example, gives "-02:30".
    if (utcOffsetMinutes == 0) {
        return text + "Z";
    }
    const int offset = std::abs(utcOffsetMinutes);
    length = std::snprintf(buffer.data(), buffer.size(), "%c%02d:%02d",
                           utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text + std::string(buffer.data(), static_cast<std::size_t>(length));
}

int LocalUtcOffsetMinutes(std::chrono::system_clock::time_point instant)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff holds seconds east of UTC, and the division truncates: 19800 seconds gives 330
    // minutes.
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace ardvion::service
