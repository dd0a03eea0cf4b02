/*
 * DealsBook holds the applied query, the typed filter cells, the shown rows with their count and
 * sum texts, and the saved favourites. Each action that changes scope, page or filter first sets
 * the query's first index and then calls Load. Load asks the call patterns for one page and
 * updates rows and counts together according to the kind of answer. Typed cells reach the query
 * only through ApplyFilter, after each one passes the sendability check. SetCurrency recomputes
 * the sum from the rows already held, without a request.
 */
#include "deals/deals_book.h"

#include "core/codec.h"

namespace ardvion::deals {

namespace {

// Same order as m_cells and DealsQuery::Filter; builds favourite query text and reads it back.
constexpr std::array<std::string_view, 4> FilterKeys = {"NAME_GOOD", "STANDART", "SIZE_GOOD", "MARKA"};

}  // namespace

DealsBook::DealsBook(service::CallPatterns& calls, const state::SessionValues& session,
                     const core::ReferenceData& data)
    : m_calls(calls), m_session(session), m_data(data)
{
}

void DealsBook::ShowEmpty()
{
    m_rows = {BlankDealRow()};
    m_total = 0;
    m_countText = "0";
    m_sumText = "0";
}

void DealsBook::Load()
{
    // A negative section means no session yet: nothing is asked and the held page stays.
    if (m_session.SectionId < 0)
        return;
    m_query.SectionId = m_session.SectionId;
    m_query.SessionId = m_session.SessionId;
    service::DealsPagesReply reply;
    switch (m_calls.DealsPagesQuery(DealsPagesRequest(m_query), reply)) {
    case service::ListAnswer::Records: {
        // The rows first: a page that cannot be read leaves rows and counts together.
        std::vector<DealRow> rows = ReadDealRows(reply.Response, m_query.First, m_data);
        // Response1 is read after the rows, so a throw from either leaves every field as it was.
        const DealTotals totals = ReadDealTotals(reply.Response1);
        m_total = totals.Count;
        m_countText = std::to_string(totals.Count);
        m_sumText = totals.Sum;
        // An empty page is replaced by the blank row, so Rows() is never empty.
        m_rows = rows.empty() ? std::vector<DealRow>{BlankDealRow()} : std::move(rows);
        break;
    }
    case service::ListAnswer::NothingFound:
        ShowEmpty();
        break;
    default:
        // The rows stay; the counts no longer stand.
        m_total = 0;
        m_countText = "0";
        m_sumText = "0";
        break;
    }
}

bool DealsBook::PageLeft()
{
    // Only the first page has First below PageSize + 1: with 50 per page, First 51 moves to 1, and
    // First 1 is refused.
    if (m_query.First < m_query.PageSize + 1)
        return false;
    m_query.First -= m_query.PageSize;
    Load();
    return true;
}

bool DealsBook::PageRight()
{
    // Moves only when a deal lies past this page: with First 51 and 50 per page, a total of 100 is
    // refused and 101 moves to First 101.
    if (m_total < m_query.First + m_query.PageSize)
        return false;
    m_query.First += m_query.PageSize;
    Load();
    return true;
}

void DealsBook::SetSelfOnly(bool selfOnly)
{
    m_query.AllDeals = !selfOnly;
    m_query.First = 1;
    Load();
}

void DealsBook::SetFilterCell(int cell, std::string text)
{
    // at() throws for a cell outside 0 to 3 instead of writing past the array.
    m_cells.at(static_cast<std::size_t>(cell)) = std::move(text);
}

bool DealsBook::TypedCellsSendable() const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (!core::IsSendable(m_cells[i])) {
            // The label at the cell's index names it, since GoodsLabels follows the same column
            // order.
            m_calls.Feedback().ShowStatus(core::RefusedFilterText(m_data.GoodsLabels[i]));
            return false;
        }
    }
    return true;
}

bool DealsBook::ApplyFilter()
{
    // Refused before it is applied: an applied filter goes out with every
    // refresh, and the list would stop there until the cell was mended.
    if (!TypedCellsSendable())
        return false;
    // All four cells are copied, empty ones too; DealsPagesRequest leaves the empty ones out.
    m_query.Filter = m_cells;
    m_query.First = 1;
    Load();
    return true;
}

void DealsBook::ClearFilter()
{
    m_cells = {};
    ApplyFilter();
}

void DealsBook::SetCurrency(std::string currency)
{
    m_query.Currency = std::move(currency);
    // Uses the rows already held, so the sum covers the current page only.
    const PageTotal total = PageTotalIn(m_rows, m_data, m_query.Currency);
    m_sumText = total.Text;
    if (!total.Error.empty())
        m_calls.Feedback().ShowStatus(total.Error);
}

bool DealsBook::AddFavourite()
{
    // Saved as query text that is split again when chosen, so a separator in
    // a value would apply a different filter.
    if (!TypedCellsSendable())
        return false;
    FavouriteFilter favourite;
    for (std::size_t i = 0; i < FilterKeys.size(); ++i) {
        if (m_cells[i].empty())
            continue;
        // For example NAME_GOOD=a<separator>MARKA=b<separator> when only those two cells are
        // filled; empty cells leave no key.
        favourite.Query += std::string(FilterKeys[i]) + "=" + m_cells[i] + core::FieldSeparator;
        favourite.Caption += m_data.GoodsLabels[i] + "=" + m_cells[i] + "; ";
    }
    if (favourite.Query.empty())
        return false;
    // Duplicates are found by query text, so the same values in the same cells count as one
    // favourite.
    for (const FavouriteFilter& known : m_favourites)
        if (known.Query == favourite.Query)
            return false;
    m_favourites.push_back(std::move(favourite));
    return true;
}

void DealsBook::ApplyFavourite(std::size_t index)
{
    // The saved text is decoded like a service response and joined into one record, from which all
    // four cells are rewritten.
    const core::DecodedResponse fields = core::DecodeResponse(m_favourites.at(index).Query + "#");
    const core::Record record = fields.Joined();
    for (std::size_t i = 0; i < FilterKeys.size(); ++i)
        m_cells[i] = std::string(record.Value(FilterKeys[i]));
    // Goes through ApplyFilter, so a favourite is checked and applied like a typed filter.
    ApplyFilter();
}

void DealsBook::RemoveFavourite(std::size_t index)
{
    // The index is a position in m_favourites, which the tab keeps in step with its menu's
    // actions.
    m_favourites.erase(m_favourites.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace ardvion::deals
