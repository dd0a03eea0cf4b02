#pragma once

#include "demands/sale_demand_rows.h"
#include "demands/sale_list_request.h"

#include <array>

namespace ardvion::demands {

// Where the sale grid, its filter row and the buttons beside them go, in pixels.
struct SaleGridLayout {
    std::array<int, SaleColumnCount> Columns{};
    // The filter row, from the grid's left edge; its cells take the widths of
    // grid columns 2 to 9.
    int FilterLeft = 0;
    std::array<int, FilterCellCount> FilterCells{};
    int FilterWidth = 0;
    // "Применить", "Очистить" and "Добавить", from the grid's left edge.
    int ApplyLeft = 0;
    int ClearLeft = 0;
    int AddLeft = 0;
};

inline constexpr int SaleNumberColumnWidth = 36;
inline constexpr int SaleMarksColumnWidth = 48;
// Room the window leaves right of the sale grid for the column of action buttons.
inline constexpr int SaleButtonsAreaWidth = 160;
inline constexpr int SaleButtonsGap = 6;

// The layout for a grid whose client area is gridClientWidth wide; the filter
// buttons are applyWidth and clearWidth wide. Columns 2 to 12 share what the
// first two leave by fixed percentages, column 13 takes the rest.
SaleGridLayout LayOutSaleGrid(int gridClientWidth, int applyWidth, int clearWidth);
// Places the filter row and its buttons under the layout's columns, as they
// stand after the trader resized some.
void PlaceSaleFilter(SaleGridLayout& layout, int applyWidth, int clearWidth);

}  // namespace ardvion::demands
