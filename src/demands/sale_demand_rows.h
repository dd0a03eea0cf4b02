#pragma once

#include "core/reference_data.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The texts of a row's cells, kept in one buffer: a page holds many rows, and
// a string per cell would cost more than reading the row from the page.
class CellTexts {
public:
    CellTexts() = default;
    // Throws std::length_error for texts of 4 GiB or more in all.
    explicit CellTexts(const std::array<std::string_view, SaleColumnCount>& texts);

    std::string_view operator[](std::size_t column) const
    {
        const std::uint32_t begin = column == 0 ? 0 : m_ends[column - 1];
        return std::string_view(m_text).substr(begin, m_ends[column] - begin);
    }

private:
    std::string m_text;
    std::array<std::uint32_t, SaleColumnCount> m_ends{};
};

// One row of the sale grid: the texts of its cells, and beside them the demand
// and its marks.
struct SaleDemandRow {
    int IdDemand = NoDemand;
    std::uint32_t Marks = 0;
    CellTexts Cells;

    bool IsOwn() const { return IsOwnDemand(Marks); }
};

// The rows of the first `limit` records of a GetMetalSaleDemands answer,
// numbered from `firstNumber`: the marks, the texts, and the amounts rounded and
// shown in the demand's currency.
std::vector<SaleDemandRow> ReadSaleDemandRows(std::string_view response, int firstNumber, std::size_t limit,
                                              const core::ReferenceData& data);

// The text painted in a cell: trimmed, and the amounts grouped by threes.
std::string PaintedText(const SaleDemandRow& row, int column);

// The hint over "Сумма НДС": the cost with VAT in BYN, rounded in the demand's
// currency, grouped, then " BYN". Empty for BYN demands and for currencies
// without a usable rate.
std::string CostInBynHint(const SaleDemandRow& row, const core::ReferenceData& data);

}  // namespace ardvion::demands
