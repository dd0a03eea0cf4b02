/*
 * Converts a decimal to whole 10^-scale units: rounds it, multiplies it by ten scale times and
 * parses the digits, giving nothing on a DecimalError or on int64 overflow.
 */
#include "sandbox/amounts.h"

#include <charconv>

namespace ardvion::sandbox {

std::optional<std::int64_t> ToScaled(const core::Decimal& value, int scale)
{
    std::string text;
    try {
        core::Decimal shifted = value.Rounded(scale, core::Rounding::HalfAwayFromZero);
        // 12.3456 at scale 3 rounds to 12.346, then becomes 12346.
        for (int i = 0; i < scale; ++i)
            shifted *= 10;
        text = shifted.ToFixed(0);
    } catch (const core::DecimalError&) {
        return std::nullopt;
    }
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return result;
}

}  // namespace ardvion::sandbox
