#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ardvion::core {

// How a value that has more decimals than wanted is brought to fewer.
enum class Rounding {
    HalfAwayFromZero,  // money: 1.005 -> 1.01, -2.345 -> -2.35
    HalfEven,          // whole units of "BYR": 2.5 -> 2, 3.5 -> 4
    TowardZero,        // cut to the wanted decimals
};

// A result that a Decimal cannot hold, or a division by zero. Never swallowed:
// arithmetic either gives the exact (or stated-rounded) value or throws this.
class DecimalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exact decimal number for amounts, prices, quantities and rates:
// a signed coefficient of up to 127 bits times 10 to the power of minus Scale(),
// with at most kMaxScale decimals. The value is kept without trailing fractional
// zeros, so 30.0 and 30 are the same object and print as "30".
//
// Addition, subtraction and negation are exact. Multiplication is exact up to
// kMaxScale decimals; further decimals are rounded half away from zero. Division
// always names its scale and rounding (Divide). Every result that does not fit
// throws DecimalError.
class Decimal {
public:
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    template <std::integral Integer>
    constexpr Decimal(Integer value) : m_coefficient(value)
    {
    }
    // A double would carry binary fractions into money; use FromDouble on purpose.
    template <std::floating_point Floating>
    Decimal(Floating) = delete;

    // coefficient × 10^-scale: FromScaled(150050, 2) is 1500.5. Throws DecimalError
    // for a scale outside 0..kMaxScale.
    static Decimal FromScaled(std::int64_t coefficient, int scale);

    // The one number grammar: optional "+" or "-", digits with an optional "."
    // (at least one digit in all), optional exponent "e"/"E" with optional sign and
    // digits (servers built with Delphi write tiny values as "1E-5"). No blanks,
    // no grouping, no ",". Decimals beyond kMaxScale are rounded half away from
    // zero; a value whose digits down to that place need more than 127 bits is a
    // failure, like malformed text.
    static std::optional<Decimal> Parse(std::string_view text);

    // Only where a widget hands over or wants a binary double (numeric editors
    // of the windows); the service and the stored files carry text, which is
    // read and written exactly. FromDouble takes the shortest decimal that reads
    // back as the same double (0.1 gives exactly 0.1), rounded to kMaxScale
    // decimals, and throws DecimalError for NaN, infinity or magnitudes beyond a
    // Decimal; ToDouble gives the nearest double.
    static Decimal FromDouble(double value);
    double ToDouble() const;

    // Fixed notation with exactly `decimals` decimals (clamped to 0..kMaxScale),
    // halves away from zero, "." as decimal point, no grouping; never "-0.00".
    std::string ToFixed(int decimals) const;
    // The shortest exact text: "30", "12.5", "-0.75".
    std::string ToShortestString() const;

    Decimal Rounded(int decimals, Rounding rounding) const;

    // Decimals needed to write the value exactly.
    int Scale() const { return m_scale; }
    bool IsZero() const { return m_coefficient == 0; }
    bool IsNegative() const { return m_coefficient < 0; }

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }

    friend Decimal Divide(const Decimal& a, const Decimal& b, int scale, Rounding rounding);

    friend bool operator==(const Decimal& a, const Decimal& b) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    static Decimal FromMagnitude(bool negative, unsigned __int128 magnitude, int scale);
    unsigned __int128 Magnitude() const;

    __int128 m_coefficient = 0;
    int m_scale = 0;
};

// a / b with `scale` decimals (clamped to 0..Decimal::kMaxScale), rounded as
// asked. Throws DecimalError when b is zero or the quotient does not fit.
Decimal Divide(const Decimal& a, const Decimal& b, int scale, Rounding rounding = Rounding::HalfAwayFromZero);

// A decimal field of a service response: surrounding blanks are ignored; with
// commaAsPoint every "," is read as "." first (fields the service writes with a
// decimal comma). Empty or malformed text gives 0, as the exchange's terminal
// has always done, so "12,5" without commaAsPoint is 0.
Decimal ReadServiceDecimal(std::string_view text, bool commaAsPoint = false);

// A number typed by the user: trimmed, every "," taken as ".". Empty or
// malformed text gives nothing, so the window can say which field is wrong.
std::optional<Decimal> ParseUserDecimal(std::string_view text);

}  // namespace ardvion::core
