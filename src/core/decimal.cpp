#include "core/decimal.h"

#include "core/trim.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace ardvion::core {
namespace {

using UInt128 = unsigned __int128;
using Int128 = __int128;

// The coefficient's range is symmetric, so negation never overflows.
constexpr UInt128 kMaxMagnitude = (UInt128(1) << 127) - 1;
constexpr int kMaxPowerOf10 = 38;  // 10^38 is the largest power of ten below 2^127

// Each entry is the previous one times ten, and 10^38 is below 2^127, so no step wraps; indices
// reach 18 for scale alignment, 36 for division shifts and 38 for parse powers.
constexpr std::array<UInt128, kMaxPowerOf10 + 1> MakePowersOf10()
{
    std::array<UInt128, kMaxPowerOf10 + 1> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}
constexpr auto kPowersOf10 = MakePowersOf10();

const char* const kOverflowText = "Число слишком велико";
const char* const kDivisionByZeroText = "Деление на ноль";

struct UInt256 {
    UInt128 high = 0;
    UInt128 low = 0;
};

// When the product fits 128 bits the checked multiply returns it. Otherwise both operands split
// into 64-bit halves; each partial product fits 128 bits, and middle adds three terms below 2^64
// to gather the carries into bit 64, so it cannot wrap.
UInt256 MultiplyWide(UInt128 a, UInt128 b)
{
    UInt128 product;
    if (!__builtin_mul_overflow(a, b, &product))
        return {0, product};
    constexpr UInt128 lowMask = std::numeric_limits<std::uint64_t>::max();
    const UInt128 a0 = a & lowMask, a1 = a >> 64, b0 = b & lowMask, b1 = b >> 64;
    const UInt128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const UInt128 middle = (p00 >> 64) + (p01 & lowMask) + (p10 & lowMask);
    return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | (p00 & lowMask)};
}

std::strong_ordering Compare(const UInt256& a, const UInt256& b)
{
    if (a.high != b.high)
        return a.high < b.high ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.low != b.low)
        return a.low < b.low ? std::strong_ordering::less : std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

// numerator / denominator (not 0) rounded as asked; nothing when the quotient
// needs more than 128 bits.
std::optional<UInt128> DivideRounded(const UInt256& numerator, UInt128 denominator, Rounding rounding)
{
    // One of three paths by size: both operands fit 64 bits, the numerator fits 128 bits, or a
    // full long division.
    constexpr UInt128 narrowMax = std::numeric_limits<std::uint64_t>::max();
    UInt128 quotient = 0;
    UInt128 remainder = 0;
    if (numerator.high == 0 && numerator.low <= narrowMax && denominator <= narrowMax) {
        // Amounts and rounding steps nearly always fit 64 bits, where a division
        // is one instruction rather than two library calls.
        const auto low = static_cast<std::uint64_t>(numerator.low);
        const auto divisor = static_cast<std::uint64_t>(denominator);
        quotient = low / divisor;
        remainder = low % divisor;
    } else if (numerator.high == 0) {
        quotient = numerator.low / denominator;
        remainder = numerator.low % denominator;
    } else {
        // A high half at or above the denominator means a quotient of at least 2^128.
        if (numerator.high >= denominator)
            return std::nullopt;
        // Shift-subtract long division over the low half; the running remainder
        // starts as the high half, which is below the denominator.
        remainder = numerator.high;
        for (int bit = 127; bit >= 0; --bit) {
            // carry keeps the bit shifted out of the top; when it is set the true remainder
            // exceeds 2^128 and so the denominator, and the subtraction wraps to the correct value
            // modulo 2^128.
            const bool carry = (remainder >> 127) != 0;
            remainder = (remainder << 1) | ((numerator.low >> bit) & 1);
            quotient <<= 1;
            if (carry || remainder >= denominator) {
                remainder -= denominator;
                quotient |= 1;
            }
        }
    }
    // Comparing the remainder with the distance to the next multiple tests for at least half
    // without doubling the remainder. Denominator 10, remainder 5 gives toNext 5: a tie, rounded
    // up by HalfAwayFromZero, and by HalfEven only for an odd quotient.
    const UInt128 toNext = denominator - remainder;
    bool up = false;
    switch (rounding) {
    case Rounding::HalfAwayFromZero:
        up = remainder >= toNext;
        break;
    case Rounding::HalfEven:
        up = remainder > toNext || (remainder == toNext && (quotient & 1) != 0);
        break;
    case Rounding::TowardZero:
        break;
    }
    // Adding one to the largest quotient would wrap to zero.
    if (up && quotient == std::numeric_limits<UInt128>::max())
        return std::nullopt;
    return up ? quotient + 1 : quotient;
}

// The unsigned subtraction also yields 2^127 for the most negative value, which signed negation
// would overflow; operator+ can produce that sum, and FromMagnitude then rejects it.
UInt128 MagnitudeOf(Int128 value)
{
    return value < 0 ? UInt128(0) - UInt128(value) : UInt128(value);
}

// Writes the decimal digits of `value` and returns the end; at most 39 digits.
char* WriteDigits(char* out, UInt128 value)
{
    constexpr std::uint64_t tenTo19 = 10'000'000'000'000'000'000ULL;
    if (value <= std::numeric_limits<std::uint64_t>::max())
        return std::to_chars(out, out + 20, static_cast<std::uint64_t>(value)).ptr;
    // Below 2^128 the upper part fits 64 bits; the lower part is padded to 19 digits.
    char* end = std::to_chars(out, out + 20, static_cast<std::uint64_t>(value / tenTo19)).ptr;
    // The low part is written backwards over exactly 19 places, leading zeros included: 5 × 10^19
    // + 7 gives "5" then "0000000000000000007".
    char* lowEnd = end + 19;
    auto low = static_cast<std::uint64_t>(value % tenTo19);
    for (char* p = lowEnd; p != end; low /= 10)
        *--p = static_cast<char>('0' + low % 10);
    return lowEnd;
}

std::string_view TakeDigits(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    return text.substr(start, pos - start);
}

bool TakeSign(std::string_view text, std::size_t& pos)
{
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        return text[pos++] == '-';
    return false;
}

// The text is copied only when it holds a comma; "12,5" parses as 12.5, while "1,2,5" becomes
// "1.2.5" and fails.
std::optional<Decimal> ParseWithCommaAsPoint(std::string_view text)
{
    if (text.find(',') == std::string_view::npos)
        return Decimal::Parse(text);
    std::string withPoints(text);
    std::replace(withPoints.begin(), withPoints.end(), ',', '.');
    return Decimal::Parse(withPoints);
}

}  // namespace

// 0.50 becomes 0.5 and 30.0 becomes 30. A zero magnitude always ends at scale 0, and negating it
// gives plain 0, so no negative zero is stored.
Decimal Decimal::FromMagnitude(bool negative, UInt128 magnitude, int scale)
{
    if (magnitude > kMaxMagnitude)
        throw DecimalError(kOverflowText);
    // Trailing zeros go digit by digit. A 64-bit division by ten compiles to a
    // multiplication while a 128-bit one is a library call, so a wide magnitude
    // sheds zeros only until it fits in 64 bits.
    while (scale > 0 && magnitude > std::numeric_limits<std::uint64_t>::max() && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    if (magnitude <= std::numeric_limits<std::uint64_t>::max()) {
        auto narrow = static_cast<std::uint64_t>(magnitude);
        while (scale > 0 && narrow % 10 == 0) {
            narrow /= 10;
            --scale;
        }
        magnitude = narrow;
    }
    Decimal result;
    result.m_coefficient = negative ? -Int128(magnitude) : Int128(magnitude);
    result.m_scale = scale;
    return result;
}

UInt128 Decimal::Magnitude() const
{
    return MagnitudeOf(m_coefficient);
}

// The scale check comes first, so FromMagnitude only sees scales 0 to 18.
Decimal Decimal::FromScaled(std::int64_t coefficient, int scale)
{
    if (scale < 0 || scale > kMaxScale)
        throw DecimalError("Недопустимое число знаков после запятой: " + std::to_string(scale));
    return FromMagnitude(coefficient < 0, MagnitudeOf(coefficient), scale);
}

// Sign, integer digits, fraction and exponent are read in that order, and the digit string is then
// used with its leading and trailing zeros stripped. "1200.50" gives digits 12005 with power 0 − 2
// + 1 = −1, so 1200.5.
std::optional<Decimal> Decimal::Parse(std::string_view text)
{
    std::size_t pos = 0;
    const bool negative = TakeSign(text, pos);
    const std::string_view integerDigits = TakeDigits(text, pos);
    std::string_view fractionDigits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        fractionDigits = TakeDigits(text, pos);
    }
    if (integerDigits.empty() && fractionDigits.empty())
        return std::nullopt;
    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        const bool exponentNegative = TakeSign(text, pos);
        const std::string_view exponentDigits = TakeDigits(text, pos);
        if (exponentDigits.empty())
            return std::nullopt;
        // Saturating: any exponent this large over- or underflows anyway.
        for (const char c : exponentDigits)
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000);
        if (exponentNegative)
            exponent = -exponent;
    }
    if (pos != text.size())
        return std::nullopt;

    // The value is digits [first, last) of integerDigits + fractionDigits times 10^power.
    const std::size_t count = integerDigits.size() + fractionDigits.size();
    const auto digitAt = [&](std::size_t i) {
        return i < integerDigits.size() ? integerDigits[i] : fractionDigits[i - integerDigits.size()];
    };
    std::size_t first = 0;
    while (first < count && digitAt(first) == '0')
        ++first;
    std::size_t last = count;
    while (last > first && digitAt(last - 1) == '0')
        --last;
    if (first == last)
        return Decimal();
    const auto significant = static_cast<std::int64_t>(last - first);
    std::int64_t power = exponent - static_cast<std::int64_t>(fractionDigits.size())
        + static_cast<std::int64_t>(count - last);
    // A first significant digit at place significant + power − 1 means a value of at least 10^38;
    // above 39 places the value exceeds 2^127. This also keeps a positive power at most 38, a
    // valid table index.
    if (significant + power > kMaxPowerOf10 + 1)
        return std::nullopt;

    // Digits below 10^-kMaxScale are dropped, rounding half away from zero.
    std::int64_t kept = significant;
    bool roundUp = false;
    // Only the first dropped digit decides. "0.0000000000000000015" has power −19, so one digit is
    // dropped, and its 5 rounds 1 up to 2, giving 2 × 10^-18.
    if (power < -kMaxScale) {
        const std::int64_t dropped = -kMaxScale - power;
        // Here every significant digit lies below 10^-19, under a tenth of the last unit, so the
        // value reads as zero without sign.
        if (dropped > significant)
            return Decimal();
        kept = significant - dropped;
        roundUp = digitAt(first + static_cast<std::size_t>(kept)) >= '5';
        power = -kMaxScale;
    }
    const auto digitValue = [&](std::int64_t index) {
        return static_cast<unsigned>(digitAt(first + static_cast<std::size_t>(index)) - '0');
    };
    // Nineteen digits always fit 64 bits, where a digit costs a multiply-add
    // rather than a checked 128-bit product.
    std::uint64_t head = 0;
    std::int64_t i = 0;
    for (; i < kept && i < 19; ++i)
        head = head * 10 + digitValue(i);
    UInt128 magnitude = head;
    for (; i < kept; ++i) {
        const unsigned digit = digitValue(i);
        if (__builtin_mul_overflow(magnitude, UInt128(10), &magnitude)
            || __builtin_add_overflow(magnitude, UInt128(digit), &magnitude))
            return std::nullopt;
    }
    if (roundUp)
        ++magnitude;
    if (power > 0 && __builtin_mul_overflow(magnitude, kPowersOf10[power], &magnitude))
        return std::nullopt;
    if (magnitude > kMaxMagnitude)
        return std::nullopt;
    return FromMagnitude(negative, magnitude, static_cast<int>(std::max<std::int64_t>(-power, 0)));
}

// to_chars with no format gives the shortest text that reads back as the same double, possibly
// with an exponent such as "1e-05", which Parse accepts. A magnitude at or above 2^127 fails to
// parse and throws; 1e-300 falls below 18 decimals and becomes 0.
Decimal Decimal::FromDouble(double value)
{
    if (!std::isfinite(value))
        throw DecimalError(kOverflowText);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto parsed = Parse(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    if (!parsed)
        throw DecimalError(kOverflowText);
    return *parsed;
}

// Going through the exact text leaves from_chars to do the one rounding to the nearest double.
double Decimal::ToDouble() const
{
    const std::string text = ToShortestString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// After rounding, the value has at most decimals decimals; its digits split at digitCount − scale,
// with zeros padded after the point and again up to decimals. 0.05 to 3 decimals: digits "5",
// scale 2, giving "0", ".", "0", "5", "0", which is "0.050". A value that rounds to zero has a
// zero coefficient, so no minus is written.
std::string Decimal::ToFixed(int decimals) const
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    const Decimal rounded = Rounded(decimals, Rounding::HalfAwayFromZero);
    char digits[40];
    const int digitCount = static_cast<int>(WriteDigits(digits, rounded.Magnitude()) - digits);
    const int scale = rounded.m_scale;
    const int integerCount = std::max(digitCount - scale, 0);

    std::string text;
    text.reserve(static_cast<std::size_t>(integerCount + decimals + 3));
    if (rounded.IsNegative())
        text += '-';
    if (integerCount > 0)
        text.append(digits, static_cast<std::size_t>(integerCount));
    else
        text += '0';
    if (decimals > 0) {
        text += '.';
        text.append(static_cast<std::size_t>(std::max(scale - digitCount, 0)), '0');
        text.append(digits + integerCount, static_cast<std::size_t>(digitCount - integerCount));
        text.append(static_cast<std::size_t>(decimals - scale), '0');
    }
    return text;
}

// Rounding to its own scale changes nothing, and because trailing zeros were stripped no surplus
// decimals appear.
std::string Decimal::ToShortestString() const
{
    return ToFixed(m_scale);
}

// −2.345 to two decimals: 2345 divided by 10 is 234 remainder 5, a tie that HalfAwayFromZero takes
// to 235, and the sign is reapplied as −2.35.
Decimal Decimal::Rounded(int decimals, Rounding rounding) const
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    if (m_scale <= decimals)
        return *this;
    // The quotient is at most a tenth of the magnitude plus one, so it fits.
    const auto magnitude = DivideRounded({0, Magnitude()}, kPowersOf10[m_scale - decimals], rounding);
    return FromMagnitude(IsNegative(), *magnitude, decimals);
}

Decimal Decimal::operator-() const
{
    Decimal result = *this;
    result.m_coefficient = -m_coefficient;
    return result;
}

// Both coefficients are aligned to the larger scale with a factor of at most 10^18. 0.5 + 0.5 sums
// 5 + 5 = 10 at scale 1, stored as 1 at scale 0.
Decimal operator+(const Decimal& a, const Decimal& b)
{
    const int scale = std::max(a.m_scale, b.m_scale);
    Int128 x;
    Int128 y;
    Int128 sum;
    if (__builtin_mul_overflow(a.m_coefficient, Int128(kPowersOf10[scale - a.m_scale]), &x)
        || __builtin_mul_overflow(b.m_coefficient, Int128(kPowersOf10[scale - b.m_scale]), &y)
        || __builtin_add_overflow(x, y, &sum))
        throw DecimalError(kOverflowText);
    return Decimal::FromMagnitude(sum < 0, MagnitudeOf(sum), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return a + -b;
}

// Magnitudes multiply in 256 bits, and the result is negative when the signs differ. Beyond 18
// decimals the product is divided back: 1.5 × 10^-18 has scale 19 and coefficient 15, and 15 / 10
// rounds to 2, giving 2 × 10^-18.
Decimal operator*(const Decimal& a, const Decimal& b)
{
    const UInt256 product = MultiplyWide(a.Magnitude(), b.Magnitude());
    const bool negative = a.IsNegative() != b.IsNegative();
    const int scale = a.m_scale + b.m_scale;
    if (scale <= Decimal::kMaxScale) {
        if (product.high != 0)
            throw DecimalError(kOverflowText);
        return Decimal::FromMagnitude(negative, product.low, scale);
    }
    const auto magnitude = DivideRounded(product, kPowersOf10[scale - Decimal::kMaxScale],
                                         Rounding::HalfAwayFromZero);
    if (!magnitude)
        throw DecimalError(kOverflowText);
    return Decimal::FromMagnitude(negative, *magnitude, Decimal::kMaxScale);
}

// Divide(2, 3, 2): shift 2, numerator 200, denominator 3, quotient 66 remainder 2, past half, so
// 0.67.
Decimal Divide(const Decimal& a, const Decimal& b, int scale, Rounding rounding)
{
    if (b.IsZero())
        throw DecimalError(kDivisionByZeroText);
    scale = std::clamp(scale, 0, Decimal::kMaxScale);
    // quotient = |a| * 10^shift / |b|, rounded; shift lies in [-18, 36].
    const int shift = scale + b.m_scale - a.m_scale;
    UInt256 numerator{0, a.Magnitude()};
    UInt128 denominator = b.Magnitude();
    if (shift >= 0)
        numerator = MultiplyWide(a.Magnitude(), kPowersOf10[shift]);
    else if (__builtin_mul_overflow(denominator, kPowersOf10[-shift], &denominator))
        return Decimal();  // the denominator exceeds twice any numerator: below half a unit
    const auto magnitude = DivideRounded(numerator, denominator, rounding);
    if (!magnitude)
        throw DecimalError(kOverflowText);
    return Decimal::FromMagnitude(a.IsNegative() != b.IsNegative(), *magnitude, scale);
}

// Different signs decide at once. Otherwise both magnitudes are aligned to one scale in 256 bits,
// which cannot overflow, and for negatives the order is reversed.
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    const auto signOf = [](const Decimal& d) { return d.IsNegative() ? -1 : (d.IsZero() ? 0 : 1); };
    const int sign = signOf(a);
    if (sign != signOf(b))
        return sign <=> signOf(b);
    const int scale = std::max(a.m_scale, b.m_scale);
    const auto magnitudes = Compare(MultiplyWide(a.Magnitude(), kPowersOf10[scale - a.m_scale]),
                                    MultiplyWide(b.Magnitude(), kPowersOf10[scale - b.m_scale]));
    return sign < 0 ? 0 <=> magnitudes : magnitudes;
}

// Any parse failure, overflow included, yields zero.
Decimal ReadServiceDecimal(std::string_view text, bool commaAsPoint)
{
    text = Trim(text);
    const auto value = commaAsPoint ? ParseWithCommaAsPoint(text) : Decimal::Parse(text);
    return value.value_or(Decimal());
}

std::optional<Decimal> ParseUserDecimal(std::string_view text)
{
    return ParseWithCommaAsPoint(Trim(text));
}

}  // namespace ardvion::core
