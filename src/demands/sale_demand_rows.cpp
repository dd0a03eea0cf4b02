#include "demands/sale_demand_rows.h"

#include "core/money.h"
#include "core/trim.h"
#include "core/upper_case.h"
#include "core/values.h"
#include "demands/demand_amounts.h"

#include <algorithm>

namespace ardvion::demands {

namespace {

constexpr std::string_view NoVat = "-";

std::uint32_t Byte(int value)
{
    return static_cast<std::uint32_t>(value) & 0xFFu;
}

// The fields a row is read from, found in one pass over each record: a page
// holds many records and a row reads most of their fields.
namespace field {
enum : std::size_t {
    IdDemand,
    SelfDemand,
    Edit,
    CrossMark,
    New,
    NameGood,
    Standart,
    SizeGood,
    Marka,
    LotValue,
    LotEdIzm,
    WarehouseSelf,
    WarehouseNum,
    VatPercent,
    Valuta,
    Price,
    Count
};
}  // namespace field
constexpr core::FieldIndex<field::Count> SaleFieldIndex({"ID_DEMAND", "SELF_DEMAND", "EDIT", "CROSS_MARK", "NEW",
                                                         "NAME_GOOD", "STANDART", "SIZE_GOOD", "MARKA", "LOT_VALUE",
                                                         "LOT_ED_IZM", "WAREHOUSE_SELF", "WAREHOUSE_NUM", "ACT%",
                                                         "VALUTA", "PRICE"});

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
    const auto fields = SaleFieldIndex.Read(record);
    const auto integer = [&fields](std::size_t key) { return core::ReadInt(fields[key]); };

    SaleDemandRow row;
    row.IdDemand = integer(field::IdDemand);
    const bool own = integer(field::SelfDemand) == 1;
    row.Marks =
        DemandMarks(integer(field::Edit), integer(field::CrossMark), integer(field::New), integer(field::SelfDemand));

    auto& cells = row.Cells;
    cells[column::Number] = std::to_string(number);
    cells[column::NameGood] = fields[field::NameGood];
    cells[column::Standart] = fields[field::Standart];
    cells[column::SizeGood] = fields[field::SizeGood];
    cells[column::Marka] = fields[field::Marka];
    cells[column::LotValue] = fields[field::LotValue];
    cells[column::EdIzm] = fields[field::LotEdIzm];
    cells[column::Warehouse] = fields[own ? field::WarehouseSelf : field::WarehouseNum];
    const std::string_view vatPercent = fields[field::VatPercent];
    cells[column::VatPercent] = CommaAsPoint(vatPercent.empty() ? NoVat : vatPercent);
    const std::string_view currency = fields[field::Valuta];
    cells[column::Valuta] = currency;

    // A value too large for exact arithmetic leaves its amounts blank rather than wrong.
    const CurrencyAmounts amounts(data, currency);
    const core::Decimal quantity = core::ReadServiceDecimal(fields[field::LotValue]);
    const core::Decimal price = core::ReadServiceDecimal(fields[field::Price]);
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
