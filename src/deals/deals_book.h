#pragma once

// The deal list of the "Сделки" tab without its widgets: the page it holds, the
// paging, the scope, the filter, the total in a chosen currency, and the saved
// filters of the run. Refusals and faults go to the status line of the call
// patterns; transport failures reach the caller.

#include "core/reference_data.h"
#include "deals/deal_list.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

#include <array>
#include <string>
#include <vector>

namespace ardvion::deals {

// A saved filter: its query text (the non-empty goods fields as KEY=value, each
// followed by the field separator) and its menu caption (label=value; ...).
struct FavouriteFilter {
    std::string Query;
    std::string Caption;
};

class DealsBook {
public:
    DealsBook(service::CallPatterns& calls, const state::SessionValues& session, const core::ReferenceData& data);

    // Loads the page from the first index (nothing without a section).
    void Load();
    // "<" and ">": false, with nothing loaded, when there is no page that way.
    bool PageLeft();
    bool PageRight();
    // "Все" (false) and "Свои" (true): back to the first page.
    void SetSelfOnly(bool selfOnly);

    // The filter row as typed; only an applied filter is sent.
    void SetFilterCell(int cell, std::string text);
    const std::array<std::string, 4>& FilterCells() const { return m_cells; }
    // "Применить" and Enter: the typed filter is applied from the first page.
    // A cell the exchange cannot carry is named on the status line instead,
    // the applied filter stays and false is returned.
    bool ApplyFilter();
    // "Очистить": empty cells, applied.
    void ClearFilter();

    // The currency box: the total label recomputed from the page's rows. A
    // missing rate puts its message on the status line and the label to "0".
    void SetCurrency(std::string currency);
    const std::string& Currency() const { return m_query.Currency; }

    // "+": saves the typed filter; false when it is empty, already saved or
    // refused as ApplyFilter refuses it.
    bool AddFavourite();
    const std::vector<FavouriteFilter>& Favourites() const { return m_favourites; }
    // A favourite chosen with the left button: its fields fill the cells and apply.
    void ApplyFavourite(std::size_t index);
    // ... with the right button: it is deleted.
    void RemoveFavourite(std::size_t index);

    // The rows shown; an empty list holds one blank row.
    const std::vector<DealRow>& Rows() const { return m_rows; }
    int First() const { return m_query.First; }
    int Total() const { return m_total; }
    const std::string& CountText() const { return m_countText; }
    const std::string& SumText() const { return m_sumText; }

private:
    void ShowEmpty();
    // False, with the first typed cell the exchange cannot carry named on the
    // status line, when there is one.
    bool TypedCellsSendable() const;

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;

    DealsQuery m_query;  // the applied filter, scope, currency and page
    std::array<std::string, 4> m_cells;
    std::vector<DealRow> m_rows{BlankDealRow()};
    int m_total = 0;
    std::string m_countText = "0";
    std::string m_sumText = "0";
    std::vector<FavouriteFilter> m_favourites;
};

}  // namespace ardvion::deals
