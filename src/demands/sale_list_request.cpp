/*
 * Builds the GetMetalSaleDemands request from the filter row and the list options, maps the
 * request keys back to filter cells when the service refuses one, and steps the sort key on header
 * clicks. FilterFields ties each FilterCell to its request key and its name for the trader, looked
 * up by the cell's enum value.
 */
#include "demands/sale_list_request.h"

#include "core/codec.h"
#include "demands/demand_amounts.h"

#include <algorithm>

namespace ardvion::demands {

namespace {

struct FilterField {
    FilterCell Cell;
    std::string_view Key;
    std::string_view Name;
};

// Indexed by static_cast of a FilterCell, so the entries must stay in the enum's order, with
// Warehouse last because SaleDemandsRequest takes its key from back().
constexpr std::array<FilterField, FilterCellCount> FilterFields = {{
    {FilterCell::Name, "NAME_GOOD", "наименование"},
    {FilterCell::Standart, "STANDART", "стандарт"},
    {FilterCell::Size, "SIZE_GOOD", "типоразмер"},
    {FilterCell::Marka, "MARKA", "марка"},
    {FilterCell::Quantity, "LOT_VALUE", "количество"},
    {FilterCell::Unit, "NAME_ED_IZM", "единица измерения"},
    {FilterCell::Price, "PRICE", "цена"},
    {FilterCell::Warehouse, "WAREHOUSE_NUM", "склад"},
}};

constexpr std::string_view OwnWarehouseKey = "WAREHOUSE_SELF";

}  // namespace

std::string_view FilterCellName(FilterCell cell)
{
    return FilterFields[static_cast<std::size_t>(cell)].Name;
}

FilterCell FilterCellOfKey(std::string_view key)
{
    // With "Свои" on, the warehouse cell travels under this key instead of WAREHOUSE_NUM, so a
    // refusal of either key points at the warehouse cell.
    if (key == OwnWarehouseKey)
        return FilterCell::Warehouse;
    const auto field = std::find_if(FilterFields.begin(), FilterFields.end(),
                                    [key](const FilterField& f) { return f.Key == key; });
    // A key that matches no field is attributed to the name cell.
    return field == FilterFields.end() ? FilterCell::Name : field->Cell;
}

std::string RefusedFilterText(std::string_view refusedKey)
{
    return core::RefusedFilterText(FilterCellName(FilterCellOfKey(refusedKey)));
}

bool IsSortableColumn(int column)
{
    // Grid columns 2 to 7 and 9 are the filter cells from name to unit plus warehouse; column 8,
    // the price column, does not sort.
    return (column >= 2 && column <= 7) || column == 9;
}

// For column 4: 0 gives 4, 4 gives -4, -4 gives 0; a key held by another column, such as -3, gives
// 4.
int NextSortKey(int sortKey, int column)
{
    if (sortKey == column)
        return -column;
    if (sortKey == -column)
        return 0;
    return column;
}

std::string SaleDemandsRequest(const state::SessionValues& session, const SaleFilter& filter,
                               const SaleListOptions& options, int curDemand, bool update)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId).AddInt("ID_SESSION", session.SessionId);
    // The four text cells go under their own keys as typed.
    for (FilterCell cell : {FilterCell::Name, FilterCell::Standart, FilterCell::Size, FilterCell::Marka})
        request.AddOptionalText(FilterFields[static_cast<std::size_t>(cell)].Key, CellOf(filter, cell));
    request.AddOptionalDecimal("LOT_VALUE", CellOf(filter, FilterCell::Quantity))
        .AddOptionalText("NAME_ED_IZM", CommaAsPoint(CellOf(filter, FilterCell::Unit)))
        .AddOptionalDecimal("PRICE", CellOf(filter, FilterCell::Price))
        .AddOptionalText(options.SelfOnly ? OwnWarehouseKey : FilterFields.back().Key,
                         CommaAsPoint(CellOf(filter, FilterCell::Warehouse)))
        .AddFlag("SELF_DEMAND", options.SelfOnly)
        .AddFlag("NEW_DEMAND", options.NewOnly);
    // An unsorted list sends no ORDER_BY at all.
    if (options.SortKey != 0)
        request.AddInt("ORDER_BY", options.SortKey);
    request.AddFlag("UPDATE", update)
        .AddInt("CUR_DEMAND", curDemand)
        .AddInt("COUNT_DEMANDS", session.SaleDemandsPageSize);
    return request.Build();
}

}  // namespace ardvion::demands
