#pragma once

#include "core/decimal.h"

#include <cstdint>
#include <optional>
#include <string>

// The store keeps amounts as whole numbers of their smallest unit, so that sums,
// comparisons and sorting in SQL stay exact.
namespace ardvion::sandbox {

inline constexpr int QuantityScale = 3;  // thousandths of a unit
inline constexpr int MoneyScale = 2;     // hundredths of a currency unit

// `value` rounded half away from zero to `scale` decimals, as a whole number of
// 10^-scale; nothing when that does not fit in 64 bits.
std::optional<std::int64_t> ToScaled(const core::Decimal& value, int scale);

inline core::Decimal FromScaled(std::int64_t scaled, int scale)
{
    return core::Decimal::FromScaled(scaled, scale);
}

// A quantity as the services write it: the shortest text ("12.5", "17").
inline std::string QuantityText(std::int64_t thousandths)
{
    return FromScaled(thousandths, QuantityScale).ToShortestString();
}

// A money value with the currency's number of decimals ("1250.00", "1250" for BYR).
inline std::string MoneyText(std::int64_t hundredths, int precision)
{
    return FromScaled(hundredths, MoneyScale).ToFixed(precision);
}

}  // namespace ardvion::sandbox
