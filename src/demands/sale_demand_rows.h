#pragma once

#include "core/codec.h"
#include "core/reference_data.h"

#include <array>
#include <cstdint>
#include <string>

namespace ardvion::demands {

// Columns of the sale demand grid.
namespace column {
inline constexpr int Number = 0;
inline constexpr int Marks = 1;
inline constexpr int NameGood = 2;
inline constexpr int Standart = 3;
inline constexpr int SizeGood = 4;
inline constexpr int Marka = 5;
inline constexpr int LotValue = 6;
inline constexpr int EdIzm = 7;
inline constexpr int Price = 8;
inline constexpr int Warehouse = 9;
inline constexpr int VatPercent = 10;
inline constexpr int VatSum = 11;
inline constexpr int Cost = 12;
inline constexpr int Valuta = 13;
}  // namespace column
inline constexpr int SaleColumnCount = 14;

// DemandMarks: CROSS_MARK in bits 0-7, EDIT in bits 8-15, NEW in bits 16-23,
// and bit 31 for the trader's own demand. Each mark keeps to its own byte.
std::uint32_t DemandMarks(int edit, int crossMark, int isNew, int selfDemand);
inline constexpr std::uint32_t OwnDemandBit = 1u << 31;
inline bool IsOwnDemand(std::uint32_t marks)
{
    return (marks & OwnDemandBit) != 0;
}
inline int NewMark(std::uint32_t marks)
{
    return static_cast<int>((marks >> 16) & 0xFF);
}
inline int EditMark(std::uint32_t marks)
{
    return static_cast<int>((marks >> 8) & 0xFF);
}

// The identifier of the blank row that stands for an empty list.
inline constexpr int NoDemand = -1;

// One row of the sale grid: the texts of its cells, and beside them the demand
// and its marks.
struct SaleDemandRow {
    int IdDemand = NoDemand;
    std::uint32_t Marks = 0;
    std::array<std::string, SaleColumnCount> Cells;

    bool IsOwn() const { return IsOwnDemand(Marks); }
};

// The `number`-th demand of the result (1-based) from its record: the marks,
// the texts, and the amounts rounded and shown in the demand's currency.
SaleDemandRow ReadSaleDemandRow(const core::Record& record, int number, const core::ReferenceData& data);

// The text painted in a cell: trimmed, and the amounts grouped by threes.
std::string PaintedText(const SaleDemandRow& row, int column);

// The hint over "Сумма НДС": the cost with VAT in BYN, rounded in the demand's
// currency, grouped, then " BYN". Empty for BYN demands and for currencies
// without a usable rate.
std::string CostInBynHint(const SaleDemandRow& row, const core::ReferenceData& data);

}  // namespace ardvion::demands
