#pragma once

#include "core/decimal.h"
#include "core/reference_data.h"

#include <string>
#include <string_view>

namespace ardvion::demands {

// Amounts of one demand in its currency, rounded by the exchange's rule for that
// currency (RoundAmount) and shown with the currency's precision.
class CurrencyAmounts {
public:
    CurrencyAmounts(const core::ReferenceData& data, std::string_view currency);

    const std::string& Currency() const { return m_currency; }

    core::Decimal Rounded(const core::Decimal& amount) const;
    // The amount as it is, in fixed notation with the currency's decimals.
    std::string Fixed(const core::Decimal& amount) const;
    // Rounded, then in fixed notation.
    std::string Shown(const core::Decimal& amount) const { return Fixed(Rounded(amount)); }
    // The VAT of an amount (quantity × price) at percent, rounded.
    core::Decimal Vat(const core::Decimal& amount, const core::Decimal& percent) const;

private:
    std::string m_currency;
    int m_precision;
};

// A text with every "," made ".".
std::string CommaAsPoint(std::string_view text);

}  // namespace ardvion::demands
