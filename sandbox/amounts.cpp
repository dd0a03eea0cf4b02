#include "sandbox/amounts.h"

#include <charconv>

namespace ardvion::sandbox {

std::int64_t ToScaled(const core::Decimal& value, int scale)
{
    core::Decimal shifted = value.Rounded(scale, core::Rounding::HalfAwayFromZero);
    for (int i = 0; i < scale; ++i)
        shifted *= 10;
    const std::string text = shifted.ToFixed(0);
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size())
        throw core::DecimalError("Значение не помещается в базу учебной биржи: " + text);
    return result;
}

}  // namespace ardvion::sandbox
