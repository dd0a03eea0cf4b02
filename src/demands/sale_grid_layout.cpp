/*
 * Sizes the sale grid's columns from its client width, then places the filter row and its three
 * buttons under them. LayOutSaleGrid fills and clamps the widths before calling PlaceSaleFilter,
 * which reads only the stored widths and so can run again alone after a resize.
 */
#include "demands/sale_grid_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ardvion::demands {

namespace {

// Shares of columns 2 to 12, in per cent.
constexpr std::array<int, 11> ColumnShares = {20, 13, 10, 8, 8, 3, 8, 5, 4, 7, 9};

// Room the last column leaves to the grid's lines.
constexpr int LastColumnSlack = 13;
constexpr int FilterGap = 2;
constexpr int FilterSlack = 12;
constexpr int ApplyGap = 6;
constexpr int ButtonGap = 4;

}  // namespace

SaleGridLayout LayOutSaleGrid(int gridClientWidth, int applyWidth, int clearWidth)
{
    SaleGridLayout layout;
    auto& columns = layout.Columns;
    columns[column::Number] = SaleNumberColumnWidth;
    columns[column::Marks] = SaleMarksColumnWidth;
    // For a 1000 px client area, shared is 1000 - 36 - 48 = 916, and column 2 gets round(916 * 20
    // / 100) = 183.
    const int shared = gridClientWidth - SaleNumberColumnWidth - SaleMarksColumnWidth;
    for (std::size_t i = 0; i < ColumnShares.size(); ++i)
        columns[i + 2] = static_cast<int>(std::lround(shared * ColumnShares[i] / 100.0));
    // The shares add up to 95 per cent, so a remainder is left; at 1000 px the other columns total
    // 953, so this one gets 1000 - 953 - 13 = 34.
    columns[column::Valuta] =
        gridClientWidth - std::accumulate(columns.begin(), columns.end() - 1, 0) - LastColumnSlack;
    // A client area narrower than the fixed columns makes these widths negative; they become 0.
    for (int& width : columns)
        width = std::max(width, 0);
    PlaceSaleFilter(layout, applyWidth, clearWidth);
    return layout;
}

void PlaceSaleFilter(SaleGridLayout& layout, int applyWidth, int clearWidth)
{
    const auto& columns = layout.Columns;
    layout.FilterLeft = columns[column::Number] + columns[column::Marks] + FilterGap;
    for (int i = 0; i < FilterCellCount; ++i)
        layout.FilterCells[static_cast<std::size_t>(i)] = columns[static_cast<std::size_t>(i) + 2];
    // The eight cells' widths plus FilterSlack; the buttons then follow one after another.
    layout.FilterWidth =
        std::accumulate(layout.FilterCells.begin(), layout.FilterCells.end(), 0) + FilterSlack;
    layout.ApplyLeft = layout.FilterLeft + layout.FilterWidth + ApplyGap;
    layout.ClearLeft = layout.ApplyLeft + applyWidth + ButtonGap;
    layout.AddLeft = layout.ClearLeft + clearWidth + ButtonGap;
}

}  // namespace ardvion::demands
