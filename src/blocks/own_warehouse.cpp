/*
 * Keeps the seller's own sale demands under a filter, with a selected row and a revision count.
 * OwnWarehouseRequest builds a self-only request for the first page of at most OwnWarehouseRows
 * rows. Load sends it and replaces the rows, the selection and the revision only when the answer
 * brings records or says nothing was found. ClearFilter and TakeIntoFilter change the filter
 * first, then load. The row list never ends up empty: a single default row takes the place of no
 * records.
 */
#include "blocks/own_warehouse.h"

#include "core/codec.h"
#include "core/decimal.h"
#include "core/trim.h"

#include <sstream>

namespace ardvion::blocks {

std::string OwnWarehouseRequest(const state::SessionValues& session, const demands::SaleFilter& filter)
{
    // The sale list's request for the seller's own demands, always in full and
    // from the first, twenty at most.
    state::SessionValues firstPage = session;
    firstPage.SaleDemandsPageSize = OwnWarehouseRows;
    return demands::SaleDemandsRequest(firstPage, filter, {.SelfOnly = true, .NewOnly = false, .SortKey = 0}, 1,
                                       true);
}

std::pair<std::string, std::string> SplitQuantity(const std::string& cell)
{
    std::istringstream words(cell);
    std::string word, quantity, unit;
    bool inUnit = false;
    // Once a word fails as a number of 0 or more, every later word goes to the unit: "12,5 т"
    // gives "12,5" and "т", and "-3 кг" gives "" and "-3 кг".
    while (words >> word) {
        if (!inUnit) {
            const auto number = core::ParseUserDecimal(word);
            if (number && *number >= 0) {
                quantity += (quantity.empty() ? "" : " ") + word;
                continue;
            }
            inUnit = true;
        }
        unit += (unit.empty() ? "" : " ") + word;
    }
    return {quantity, unit};
}

OwnWarehouse::OwnWarehouse(service::CallPatterns& calls, const state::SessionValues& session,
                           const core::ReferenceData& data)
    : m_calls(calls), m_session(session), m_data(data)
{
}

void OwnWarehouse::Load(int selectedDemandId)
{
    std::string request;
    // A refused filter value only sets the status line; the rows, selection and revision stay as
    // they were.
    try {
        request = OwnWarehouseRequest(m_session, m_filter);
    } catch (const core::RefusedValue& refused) {
        m_calls.Feedback().ShowStatus(demands::RefusedFilterText(refused.Key()));
        return;
    }
    service::SaleDemandsReply reply;
    switch (m_calls.SaleDemandsQuery(request, reply)) {
    case service::ListAnswer::Records: {
        std::vector<demands::SaleDemandRow> rows =
            demands::ReadSaleDemandRows(reply.Response, 1, static_cast<std::size_t>(OwnWarehouseRows), m_data);
        // An empty read still leaves one default row, so Selected and the grid always have a row
        // 0.
        m_rows = rows.empty() ? std::vector<demands::SaleDemandRow>{demands::SaleDemandRow{}} : std::move(rows);
        ++m_revision;
        // Row 0 unless a row holds the demand; if several do, the last one wins.
        m_selectedRow = 0;
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            if (m_rows[row].IdDemand == selectedDemandId)
                m_selectedRow = static_cast<int>(row);
        break;
    }
    case service::ListAnswer::NothingFound:
        m_rows = {demands::SaleDemandRow{}};
        m_selectedRow = 0;
        ++m_revision;
        break;
    // No revision bump here, so a page keeps the rows it already painted.
    case service::ListAnswer::Unchanged:
    case service::ListAnswer::Failed:
        break;
    }
}

void OwnWarehouse::ClearFilter(int selectedDemandId)
{
    m_filter = {};
    Load(selectedDemandId);
}

void OwnWarehouse::TakeIntoFilter(const std::string& name, const std::string& standart, const std::string& size,
                                  const std::string& marka, const std::string& quantityCell,
                                  int selectedDemandId)
{
    using demands::FilterCell;
    SetFilterCell(FilterCell::Name, name);
    SetFilterCell(FilterCell::Standart, standart);
    SetFilterCell(FilterCell::Size, size);
    SetFilterCell(FilterCell::Marka, marka);
    auto [quantity, unit] = SplitQuantity(quantityCell);
    // Kept before the number part is moved into the filter.
    m_wantedQuantity = quantity;
    SetFilterCell(FilterCell::Quantity, std::move(quantity));
    SetFilterCell(FilterCell::Unit, std::move(unit));
    Load(selectedDemandId);
}

void OwnWarehouse::SetFilterCell(demands::FilterCell cell, std::string text)
{
    demands::CellOf(m_filter, cell) = std::move(text);
}

const demands::SaleDemandRow* OwnWarehouse::Selected() const
{
    // SelectRow stores any integer, so the index is checked here.
    if (m_selectedRow < 0 || static_cast<std::size_t>(m_selectedRow) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(m_selectedRow)];
}

}  // namespace ardvion::blocks
