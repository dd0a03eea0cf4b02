#pragma once

#include "state/session_values.h"

#include <array>
#include <string>
#include <string_view>

namespace ardvion::demands {

// The cells of the filter row, in their order under the sale grid's columns 2 to 9.
enum class FilterCell { Name, Standart, Size, Marka, Quantity, Unit, Price, Warehouse };
inline constexpr int FilterCellCount = 8;

// What the trader typed into the filter row, cell by cell, as typed.
using SaleFilter = std::array<std::string, FilterCellCount>;

inline std::string& CellOf(SaleFilter& filter, FilterCell cell)
{
    return filter[static_cast<std::size_t>(cell)];
}
inline const std::string& CellOf(const SaleFilter& filter, FilterCell cell)
{
    return filter[static_cast<std::size_t>(cell)];
}

// The sale grid column a filter cell stands under.
constexpr int GridColumnOf(FilterCell cell)
{
    return static_cast<int>(cell) + 2;
}

// How a filter cell is named to the trader when it holds something the exchange cannot take.
std::string_view FilterCellName(FilterCell cell);

// The choices above the grid that travel with every reload.
struct SaleListOptions {
    bool SelfOnly = false;  // "Свои"
    bool NewOnly = false;   // "Новые"
    // 0 unsorted, +c ascending by grid column c, -c descending; the service sorts.
    int SortKey = 0;
};

// "Новые" shows the newest first: descending by the demand's time (column 11).
inline constexpr int NewDemandsSortKey = -11;

// Header clicks sort by name, standard, size, grade, quantity, unit and warehouse.
bool IsSortableColumn(int column);
// The sort key after a click on a sortable header: +c, then -c, then unsorted.
int NextSortKey(int sortKey, int column);

// The GetMetalSaleDemands request for the page starting at curDemand. Text cells
// travel as typed; quantity and price as numbers, trimmed and with "," read as
// "."; unit and warehouse with every "," made ".". Empty cells are left out.
// Throws core::RefusedValue naming the field when a cell holds a character the
// encoding cannot carry.
std::string SaleDemandsRequest(const state::SessionValues& session, const SaleFilter& filter,
                               const SaleListOptions& options, int curDemand, bool update);

// The filter cell that a refused request field came from.
FilterCell FilterCellOfKey(std::string_view key);
// The status text naming that cell.
std::string RefusedFilterText(std::string_view refusedKey);

}  // namespace ardvion::demands
