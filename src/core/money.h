#pragma once

#include "core/decimal.h"

#include <string>
#include <string_view>

namespace ardvion::core {

// An amount as the exchange rounds it in its currency: whole units for "BYR",
// halves to the even neighbour; two decimals for every other currency, halves
// away from zero. Exact: 1.005 gives 1.01 and 2.345 gives 2.35.
Decimal RoundAmount(std::string_view currencyName, const Decimal& amount);

// A number text (with "." as decimal point) with the run of integer digits
// grouped by threes from the right, separated by a blank; a leading sign stays
// attached ("-1 234", never "- 1 234") and everything after the digits, such as
// ".5", is kept as it is. The text is trimmed first.
std::string GroupDigits(std::string_view numberText);

// The display mask of amounts shown with `precision` decimals (clamped to
// 0..Decimal::kMaxScale): "### ### ### ### ### ##0", then for a precision above 0
// "." and that many zeros.
std::string AmountFormatMask(int precision);

// `value` laid out by a display mask. The part before "." is made of "#", "0"
// and blanks: each "0" is an integer digit always shown ("##0": at least one),
// and a blank groups the integer digits by as many places as follow the last
// blank; integer digits beyond the placeholders are shown all the same. After
// "." each "0" is a decimal always shown and each "#" one shown when not a
// trailing zero. The value is rounded half away from zero to the decimals of the
// mask; a minus sign precedes the digits unless the shown value is zero.
// FormatAmount(1500.5, "### ##0.00") is "1 500.50".
std::string FormatAmount(const Decimal& value, std::string_view mask);

}  // namespace ardvion::core
