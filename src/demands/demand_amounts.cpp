/*
 * Wraps one currency's rounding rule and display precision, the precision looked up once at
 * construction, and turns decimal commas into points.
 */
#include "demands/demand_amounts.h"

#include "core/money.h"

#include <algorithm>

namespace ardvion::demands {

CurrencyAmounts::CurrencyAmounts(const core::ReferenceData& data, std::string_view currency)
    : m_currency(currency), m_precision(core::CurrencyPrecision(data, currency))
{
}

core::Decimal CurrencyAmounts::Rounded(const core::Decimal& amount) const
{
    return core::RoundAmount(m_currency, amount);
}

std::string CurrencyAmounts::Fixed(const core::Decimal& amount) const
{
    return amount.ToFixed(m_precision);
}

core::Decimal CurrencyAmounts::Vat(const core::Decimal& amount, const core::Decimal& percent) const
{
    // VAT is amount × percent / 100 at full scale, then rounded: an amount of 1000 at 20 gives 200
    // before rounding.
    return Rounded(core::Divide(amount * percent, 100, core::Decimal::kMaxScale));
}

std::string CommaAsPoint(std::string_view text)
{
    std::string result(text);
    std::replace(result.begin(), result.end(), ',', '.');
    return result;
}

}  // namespace ardvion::demands
