#include "demands/sale_demand_rows.h"

#include "core/money.h"
#include "core/trim.h"
#include "core/upper_case.h"
#include "demands/demand_amounts.h"

#include <algorithm>

namespace ardvion::demands {

namespace {

constexpr std::string_view NoVat = "-";

std::uint32_t Byte(int value)
{
    return static_cast<std::uint32_t>(value) & 0xFFu;
}

bool IsAmountColumn(int column)
{
    return column == column::Price || column == column::VatSum || column == column::Cost;
}

}  // namespace

std::uint32_t DemandMarks(int edit, int crossMark, int isNew, int selfDemand)
{
    return Byte(crossMark) | Byte(edit) << 8 | Byte(isNew) << 16 | (selfDemand == 1 ? OwnDemandBit : 0u);
}

SaleDemandRow ReadSaleDemandRow(const core::Record& record, int number, const core::ReferenceData& data)
{
    SaleDemandRow row;
    row.IdDemand = record.Int("ID_DEMAND");
    const bool own = record.Int("SELF_DEMAND") == 1;
    row.Marks = DemandMarks(record.Int("EDIT"), record.Int("CROSS_MARK"), record.Int("NEW"),
                            record.Int("SELF_DEMAND"));

    auto& cells = row.Cells;
    cells[column::Number] = std::to_string(number);
    cells[column::NameGood] = record.Value("NAME_GOOD");
    cells[column::Standart] = record.Value("STANDART");
    cells[column::SizeGood] = record.Value("SIZE_GOOD");
    cells[column::Marka] = record.Value("MARKA");
    cells[column::LotValue] = record.Value("LOT_VALUE");
    cells[column::EdIzm] = record.Value("LOT_ED_IZM");
    cells[column::Warehouse] = record.Value(own ? "WAREHOUSE_SELF" : "WAREHOUSE_NUM");
    const std::string_view vatPercent = record.Value("ACT%");
    cells[column::VatPercent] = CommaAsPoint(vatPercent.empty() ? NoVat : vatPercent);
    const std::string_view currency = record.Value("VALUTA");
    cells[column::Valuta] = currency;

    // A value too large for exact arithmetic leaves its amounts blank rather than wrong.
    const CurrencyAmounts amounts(data, currency);
    const core::Decimal quantity = core::ReadServiceDecimal(record.Value("LOT_VALUE"));
    const core::Decimal price = core::ReadServiceDecimal(record.Value("PRICE"));
    try {
        cells[column::Price] = amounts.Shown(price);
        core::Decimal vat;
        if (cells[column::VatPercent] == NoVat) {
            cells[column::VatSum] = NoVat;
        } else {
            vat = amounts.Vat(quantity, price, core::ReadServiceDecimal(cells[column::VatPercent]));
            cells[column::VatSum] = amounts.Fixed(vat);
        }
        cells[column::Cost] = amounts.Shown(quantity * price + vat);
    } catch (const core::DecimalError&) {
    }
    return row;
}

std::string PaintedText(const SaleDemandRow& row, int column)
{
    const std::string_view text = core::Trim(row.Cells[static_cast<std::size_t>(column)]);
    return IsAmountColumn(column) ? core::GroupDigits(text) : std::string(text);
}

std::string CostInBynHint(const SaleDemandRow& row, const core::ReferenceData& data)
{
    const std::string& currency = row.Cells[column::Valuta];
    if (core::UpperCase(currency) == "BYN")
        return {};
    std::string costText = row.Cells[column::Cost];
    std::erase(costText, ' ');
    try {
        const auto inByn = core::AmountInBYN(data, currency, core::ReadServiceDecimal(costText));
        if (!inByn)
            return {};
        return core::GroupDigits(core::RoundAmount(currency, *inByn).ToShortestString()) + " BYN";
    } catch (const core::DecimalError&) {
        return {};
    }
}

}  // namespace ardvion::demands
