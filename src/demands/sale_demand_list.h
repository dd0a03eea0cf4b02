#pragma once

#include "core/reference_data.h"
#include "demands/sale_demand_rows.h"
#include "demands/sale_list_request.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

#include <string>
#include <vector>

namespace ardvion::demands {

// How a filter was applied: "Применить" compares the filter with the row that
// was selected, Enter in the filter row with the first row.
enum class ApplyTrigger { Button, Enter };

// The sale demand list of the "Склады" tab without its widgets: the request it
// sends, the page it holds, the selection, and what the buttons beside it may
// do. The service pages, filters and sorts; the list asks for one page at a time.
// Refusals and faults go to the status line of the call patterns; transport
// failures reach the caller.
class SaleDemandList {
public:
    SaleDemandList(service::CallPatterns& calls, const state::SessionValues& session,
                   const core::ReferenceData& data);

    // GetSaleDemands: loads the page starting at CurSaleDemand; update asks the
    // service for a full answer (UPDATE=1) instead of "nothing changed".
    void GetSaleDemands(bool update);
    // ClearDemandGrids for the sale grid: one blank row and the count "0".
    void ClearDemandGrid();

    // "<" and ">": false, with nothing loaded, when there is no page that way.
    bool PageLeft();
    bool PageRight();
    // "Все" (false) and "Свои" (true).
    void SetSelfOnly(bool selfOnly);
    // "Новые": the newest first, or unsorted again.
    void SetNewOnly(bool newOnly);
    // A click on a header: false, with nothing loaded, for a column that does not sort.
    bool SortByColumn(int column);
    // The sort and "Новые" a trader chose in an earlier run, before the first
    // listing; a sort key no header offers is not taken.
    void RestoreOptions(const SaleListOptions& options);

    // The filter row as typed; every reload sends it, applied or not.
    void SetFilterCell(FilterCell cell, std::string text);
    // Back to the first page with the filter; true when the filtered goods may
    // go to the purchase list ("Добавить").
    bool ApplyFilter(ApplyTrigger trigger);
    // Empties the filter and reloads from the first page.
    void ClearFilter();

    // The grid's row `row` (1-based) becomes the selected one.
    void SelectRow(int row);

    // The data rows; an empty list holds one blank row.
    const std::vector<SaleDemandRow>& Rows() const { return m_rows; }
    int SelectedRow() const { return m_selectedRow; }
    const SaleDemandRow& Selected() const { return m_rows[static_cast<std::size_t>(m_selectedRow - 1)]; }
    int SelectedSaleDemandId() const { return m_selectedSaleDemandId; }

    int CurSaleDemand() const { return m_curSaleDemand; }
    int SaleDemandsAllCount() const { return m_allCount; }
    // The labels lbSaleCount and lbCurSaleNumber as last set.
    const std::string& SaleCountText() const { return m_saleCountText; }
    const std::string& CurSaleNumberText() const { return m_curSaleNumberText; }
    const SaleListOptions& Options() const { return m_options; }
    const SaleFilter& Filter() const { return m_filter; }

private:
    void Fill(const service::SaleDemandsReply& reply);
    void ShowBlankRow();

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;

    std::vector<SaleDemandRow> m_rows{SaleDemandRow{}};
    int m_selectedRow = 1;
    int m_selectedSaleDemandId = NoDemand;
    int m_curSaleDemand = 1;
    int m_allCount = 0;
    std::string m_saleCountText = "0";
    std::string m_curSaleNumberText = "1";
    SaleListOptions m_options;
    SaleFilter m_filter;
};

// Whether the goods of the filter may be added to a buyer's purchase list: the
// filter names the goods of `row` (name, size and unit, compared trimmed and
// upper-cased) with a quantity, the session trades (stage 24 or 26, not
// stopped) and the trader buys. A missing row names nothing.
bool MayAddToPurchaseList(const SaleFilter& filter, const SaleDemandRow* row,
                          const state::SessionValues& session);

}  // namespace ardvion::demands
