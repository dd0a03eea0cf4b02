#pragma once

#include "demands/sale_demand_rows.h"
#include "demands/sale_list_request.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

#include <string>
#include <utility>
#include <vector>

// The seller's own warehouse beside his sale block: his sale demands under a
// filter, from which he adds demands to the block for the quantities the
// answered buy block asks.
namespace ardvion::blocks {

// The own-warehouse list shows the first demands only; it has no pages.
inline constexpr int OwnWarehouseRows = 20;

// The request for the seller's own demands under the filter.
std::string OwnWarehouseRequest(const state::SessionValues& session, const demands::SaleFilter& filter);

// A quantity cell such as "12,5 т" split into its number part ("12,5") and its
// unit part ("т"): the leading words that read as numbers of 0 or more, then
// the rest. Both trimmed.
std::pair<std::string, std::string> SplitQuantity(const std::string& cell);

class OwnWarehouse {
public:
    OwnWarehouse(service::CallPatterns& calls, const state::SessionValues& session,
                 const core::ReferenceData& data);

    // Loads the list under the filter; `selectedDemandId` is selected again.
    // A refusal "nothing changed" keeps the rows, "nothing found" empties them.
    void Load(int selectedDemandId);
    // "Очистить": empties the filter and loads.
    void ClearFilter(int selectedDemandId);
    // A buy demand's goods and quantity into the filter, then the list loaded.
    void TakeIntoFilter(const std::string& name, const std::string& standart, const std::string& size,
                        const std::string& marka, const std::string& quantityCell, int selectedDemandId);

    void SetFilterCell(demands::FilterCell cell, std::string text);
    const demands::SaleFilter& Filter() const { return m_filter; }
    // The quantity the buy demand last taken into the filter asks for.
    const std::string& WantedQuantity() const { return m_wantedQuantity; }

    // The rows, one blank row (identifier -1) for an empty list.
    const std::vector<demands::SaleDemandRow>& Rows() const { return m_rows; }
    int SelectedRow() const { return m_selectedRow; }
    void SelectRow(int row) { m_selectedRow = row; }
    const demands::SaleDemandRow* Selected() const;
    // Counts the loads that changed the rows, so a page repaints them only then.
    int Revision() const { return m_revision; }

private:
    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    demands::SaleFilter m_filter;
    std::string m_wantedQuantity;
    std::vector<demands::SaleDemandRow> m_rows{demands::SaleDemandRow{}};
    int m_selectedRow = 0;
    int m_revision = 0;
};

}  // namespace ardvion::blocks
