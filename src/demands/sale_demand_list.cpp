/*
 * Holds one page of sale demands and reloads it through the call patterns whenever paging,
 * sorting, the self/new options or the filter change. GetSaleDemands builds a request from the
 * session, filter, options and start number. When records come back, it hands the reply to Fill,
 * which reads the rows and restores the selection by demand id. Each setter first changes
 * m_options, m_filter or the start number and then reloads. ApplyFilter then checks the reloaded
 * page with MayAddToPurchaseList.
 */
#include "demands/sale_demand_list.h"

#include "core/codec.h"
#include "core/trim.h"
#include "core/upper_case.h"
#include "session/session_binding.h"
#include "state/session_stage.h"
#include "state/trader_side.h"

#include <algorithm>

namespace ardvion::demands {

SaleDemandList::SaleDemandList(service::CallPatterns& calls, const state::SessionValues& session,
                               const core::ReferenceData& data)
    : m_calls(calls), m_session(session), m_data(data)
{
}

void SaleDemandList::GetSaleDemands(bool update)
{
    // With a negative section id the call does nothing, not even a status message.
    if (m_session.SectionId < 0)
        return;
    if (!m_session.HasSession()) {
        m_calls.Feedback().ShowStatus(session::NoSessionText);
        return;
    }
    std::string request;
    try {
        request = SaleDemandsRequest(m_session, m_filter, m_options, m_curSaleDemand, update);
    } catch (const core::RefusedValue& refused) {
        m_calls.Feedback().ShowStatus(RefusedFilterText(refused.Key()));
        return;
    }
    service::SaleDemandsReply reply;
    switch (m_calls.SaleDemandsQuery(request, reply)) {
    case service::ListAnswer::Records:
        Fill(reply);
        return;
    // Unchanged leaves the rows, counts and labels as they were.
    case service::ListAnswer::Unchanged:
        return;
    // Both cases zero the counts and labels, but only the service's nothing-found code blanks the
    // grid; after any other failure the old rows stay shown.
    case service::ListAnswer::NothingFound:
    case service::ListAnswer::Failed:
        m_allCount = 0;
        m_saleCountText = "0";
        m_curSaleNumberText = "0";
        if (reply.ErrCode == service::ErrCodeNothingFound)
            ClearDemandGrid();
        return;
    }
}

void SaleDemandList::Fill(const service::SaleDemandsReply& reply)
{
    m_allCount = reply.AllCount;
    m_saleCountText = std::to_string(reply.AllCount);
    m_curSaleNumberText = std::to_string(m_curSaleDemand);

    // The count decides how many rows there are, but never more than the records sent.
    std::vector<SaleDemandRow> rows = ReadSaleDemandRows(
        reply.Response, m_curSaleDemand, static_cast<std::size_t>(std::max(reply.FindCount, 0)), m_data);
    // A page with no readable records shows the blank row, because Selected always needs at least
    // one row.
    if (rows.empty()) {
        ShowBlankRow();
        return;
    }
    m_rows = std::move(rows);
    // The previously selected demand is looked up by id in the new page. If it sits at index 3,
    // row 4 is selected; if it is absent, the old row number is kept and SelectRow clamps it.
    const auto reselected = std::find_if(m_rows.begin(), m_rows.end(), [this](const SaleDemandRow& row) {
        return row.IdDemand == m_selectedSaleDemandId;
    });
    SelectRow(reselected != m_rows.end() ? static_cast<int>(reselected - m_rows.begin()) + 1 : m_selectedRow);
}

void SaleDemandList::ShowBlankRow()
{
    m_rows.assign(1, SaleDemandRow{});
    SelectRow(1);
}

void SaleDemandList::ClearDemandGrid()
{
    m_saleCountText = "0";
    ShowBlankRow();
}

void SaleDemandList::SelectRow(int row)
{
    // Clamping keeps Selected in range: row 0 becomes 1, and row 30 on a 20-row page becomes 20.
    m_selectedRow = std::clamp(row, 1, static_cast<int>(m_rows.size()));
    const int id = Selected().IdDemand;
    // Ids of zero or below, as on the blank row, are stored as NoDemand.
    m_selectedSaleDemandId = id > 0 ? id : NoDemand;
}

bool SaleDemandList::PageLeft()
{
    if (m_curSaleDemand <= 1)
        return false;
    // Steps back one page but never below 1: with a page size of 20, start 11 becomes 1, not -9.
    m_curSaleDemand = std::max(1, m_curSaleDemand - m_session.SaleDemandsPageSize);
    GetSaleDemands(true);
    return true;
}

bool SaleDemandList::PageRight()
{
    // A next page exists only while start plus page size stays within the total. With start 41,
    // page size 20 and total 60, the sum is 61 > 60, so nothing moves.
    if (m_curSaleDemand + m_session.SaleDemandsPageSize > m_allCount)
        return false;
    m_curSaleDemand += m_session.SaleDemandsPageSize;
    GetSaleDemands(true);
    return true;
}

void SaleDemandList::SetSelfOnly(bool selfOnly)
{
    m_options.SelfOnly = selfOnly;
    m_curSaleDemand = 1;
    GetSaleDemands(true);
}

void SaleDemandList::SetNewOnly(bool newOnly)
{
    m_options.NewOnly = newOnly;
    // Turning new-only on forces the new-demands sort; turning it off drops sorting altogether.
    m_options.SortKey = newOnly ? NewDemandsSortKey : 0;
    m_curSaleDemand = 1;
    GetSaleDemands(true);
}

bool SaleDemandList::SortByColumn(int column)
{
    if (!IsSortableColumn(column))
        return false;
    m_options.SortKey = NextSortKey(m_options.SortKey, column);
    GetSaleDemands(true);
    return true;
}

void SaleDemandList::RestoreOptions(const SaleListOptions& options)
{
    m_options.NewOnly = options.NewOnly;
    if (options.NewOnly)
        m_options.SortKey = NewDemandsSortKey;
    else if (IsSortableColumn(options.SortKey > 0 ? options.SortKey : -options.SortKey))
        m_options.SortKey = options.SortKey;
    else
        m_options.SortKey = 0;
}

void SaleDemandList::SetFilterCell(FilterCell cell, std::string text)
{
    CellOf(m_filter, cell) = std::move(text);
}

bool SaleDemandList::ApplyFilter(ApplyTrigger trigger)
{
    // The row to compare is fixed before the reload, because Fill may move the selection. It then
    // indexes the new page and is null when that page is shorter.
    const int compared = trigger == ApplyTrigger::Button ? m_selectedRow : 1;
    m_curSaleDemand = 1;
    GetSaleDemands(true);
    const SaleDemandRow* row = compared <= static_cast<int>(m_rows.size())
                                   ? &m_rows[static_cast<std::size_t>(compared - 1)]
                                   : nullptr;
    return MayAddToPurchaseList(m_filter, row, m_session);
}

void SaleDemandList::ClearFilter()
{
    m_filter = {};
    m_curSaleDemand = 1;
    GetSaleDemands(true);
}

bool MayAddToPurchaseList(const SaleFilter& filter, const SaleDemandRow* row,
                          const state::SessionValues& session)
{
    // Both sides are trimmed and upper-cased, so " steel " matches "STEEL". Without a row, the
    // filter cell matches only if it is blank after trimming.
    const auto same = [&](FilterCell cell, int gridColumn) {
        const std::string_view shown = row ? row->Cells[static_cast<std::size_t>(gridColumn)] : std::string_view();
        return core::UpperCase(core::Trim(CellOf(filter, cell))) == core::UpperCase(core::Trim(shown));
    };
    const bool trading = session.SessionStage == state::stage::Trading ||
                         session.SessionStage == state::stage::BuyerPeriod;
    return same(FilterCell::Name, column::NameGood) && same(FilterCell::Size, column::SizeGood) &&
           !core::Trim(CellOf(filter, FilterCell::Quantity)).empty() &&
           same(FilterCell::Unit, column::EdIzm) && session.SessionStopped == 0 && trading &&
           session.BuyerState == static_cast<int>(state::TraderSide::Buyer);
}

}  // namespace ardvion::demands
