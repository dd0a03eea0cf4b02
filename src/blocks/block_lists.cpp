/*
 * Keeps the buy and sale block lists of "Торги" in step with the trading service. Each load asks
 * the service, rebuilds one side's rows through Fill and picks the remembered block's row again.
 * Each selection loads that block's demands, sets the buttons and tells the view. The remembered
 * identifiers, the selected row indices and the block owning each side's demand rows are shared
 * state that loads and selections update in turn. Tick counts the row times down and enables the
 * buy and seller-terms buttons once the selected blocks' exposure is over.
 */
#include "blocks/block_lists.h"

#include "core/trim.h"
#include "state/session_stage.h"
#include "state/trader_side.h"

#include <algorithm>

namespace ardvion::blocks {

namespace {

// Whitespace-only answers count as blank, so they empty a list instead of being decoded as
// records.
bool IsBlank(const std::string& response)
{
    return core::Trim(response).empty();
}

// The row carrying the remembered identifier; else the row index kept, within the list.
template <class Row>
std::optional<std::size_t> Reselect(const std::vector<Row>& rows, int rememberedId,
                                    std::optional<std::size_t> before)
{
    // An identifier match comes first, so a remembered block that moved in the new list keeps its
    // selection.
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.Id == rememberedId; });
    if (found != rows.end())
        return static_cast<std::size_t>(found - rows.begin());
    if (rows.empty())
        return std::nullopt;
    // Without a match the previous index is clamped to the last row: index 7 in a list of 3 rows
    // gives 2, and no previous index gives 0.
    return std::min(before.value_or(0), rows.size() - 1);
}

}  // namespace

// The button table is built from the session's trader side as it stands now; ResetButtons rebuilds
// it later. now supplies the time handed to the editing warnings.
BlockLists::BlockLists(service::ITARN_SERV_WH& service, const state::SessionValues& session,
                       const core::ReferenceData& data, BlockListsView& view,
                       std::function<Clock::time_point()> now)
    : m_service(service), m_session(session), m_data(data), m_view(view), m_now(std::move(now)),
      m_buttons(ButtonsForSide(session.BuyerState))
{
}

namespace {

// One side's list from its answer: a refusal changes nothing, a blank answer
// empties the list and its demands, records fill it and the remembered block
// is selected again. True when the list is due its long-editing warning.
template <class Row, class Read>
bool Fill(const service::TradingReply& reply, std::vector<Row>& rows, std::optional<std::size_t>& selected,
          int remembered, std::vector<BlockDemandRow>& demands, std::vector<std::string>& information,
          EditingWarning& warning, EditingWarning::Clock::time_point now, Read read)
{
    // A refused call leaves rows, selection, demands and information untouched.
    if (!reply.Result)
        return false;
    // The demands are emptied too, since they belonged to a block that is no longer listed.
    if (IsBlank(reply.Response)) {
        rows.clear();
        selected.reset();
        demands.clear();
        information.clear();
        return false;
    }
    // The list is replaced whole, so no row from an earlier answer survives a successful one.
    std::vector<Row> fresh;
    bool marked = false;
    for (const core::Record record : core::DecodeResponse(reply.Response)) {
        fresh.push_back(read(record));
        // marked turns true as soon as any row passes EditedTooLong; the warning object then
        // decides, with the time, whether the warning is due now.
        marked = marked || EditedTooLong(fresh.back().Own, fresh.back().InEdit, fresh.back().DeltaOn);
    }
    rows = std::move(fresh);
    // Only the index is chosen here; rebuilding the buttons and demands is left to the Reload
    // calls that select the row again.
    selected = Reselect(rows, remembered, selected);
    return warning.Due(marked, now);
}

}  // namespace

void BlockLists::LoadBuyBlocks()
{
    // The request carries the buy-side choice, so SetBuyChoice changes what comes back.
    const service::TradingReply reply =
        m_service.CallText(service::TradingOperation::GetBuyBlocks, BuyBlocksRequest(m_session, m_buyChoice));
    if (Fill(reply, m_buy, m_buyRow, m_buyBlockId, m_buyDemands, m_buyInformation, m_buyWarning, m_now(),
             [this](const core::Record& record) { return ReadBuyBlock(m_data, record); }))
        m_view.Warn("Есть блоки на покупку долго находящиеся на редактировании!!!");
}

void BlockLists::LoadSaleBlocks()
{
    service::TradingReply reply;
    // The sale request also carries the remembered buy block and the sale sort, so the sale list
    // depends on the buy block selected last.
    try {
        reply = m_service.CallText(service::TradingOperation::GetSaleBlocks,
                                   SaleBlocksRequest(m_session, m_saleChoice, m_buyBlockId, m_saleSort));
    } catch (const std::exception&) {
        return;  // a sale list that cannot be had ends its loading quietly
    }
    if (Fill(reply, m_sale, m_saleRow, m_saleBlockId, m_saleDemands, m_saleInformation, m_saleWarning,
             m_now(), [this](const core::Record& record) { return ReadSaleBlock(m_data, record); }))
        m_view.Warn("Есть блоки на продажу долго находящиеся на редактировании!!!");
}

// The pointer points into m_buy and holds only until the next load replaces that vector.
const BuyBlockRow* BlockLists::BuyBlockById(int id) const
{
    const auto found =
        std::find_if(m_buy.begin(), m_buy.end(), [id](const BuyBlockRow& row) { return row.Id == id; });
    return found == m_buy.end() ? nullptr : &*found;
}

void BlockLists::LoadDemands(int blockId, bool saleSide)
{
    // The side flag picks the four fields of one side; every later step works through these
    // references.
    auto& rows = saleSide ? m_saleDemands : m_buyDemands;
    auto& information = saleSide ? m_saleInformation : m_buyInformation;
    auto& total = saleSide ? m_saleTotal : m_buyTotal;
    auto& rowsBlock = saleSide ? m_saleDemandsBlock : m_buyDemandsBlock;
    // A list that cannot be had leaves the rows as they are, unless they are
    // another block's: removing a demand judges the block by them.
    const auto keepOnlyOwnRows = [&] {
        if (rowsBlock == blockId)
            return;
        rows.clear();
        information.clear();
        total.clear();
        rowsBlock = blockId;
    };
    try {
        const service::TradingReply reply = m_service.CallText(
            service::TradingOperation::GetListDemandsByBlock, DemandsByBlockRequest(m_session, blockId));
        if (!reply.Result) {
            keepOnlyOwnRows();
            return;
        }
        // A successful answer always replaces the rows and marks them as blockId's, even when it
        // is blank.
        rows.clear();
        information.clear();
        rowsBlock = blockId;
        if (IsBlank(reply.Response)) {
            total.clear();
            return;
        }
        const core::DecodedResponse records = core::DecodeResponse(reply.Response);
        // Information entry k is pushed together with demand row k, so the two vectors keep the
        // same length.
        for (const core::Record record : records) {
            rows.push_back(ReadBlockDemand(m_data, record, saleSide));
            information.push_back(rows.back().AddInformation);
        }
        // The total is computed from the whole decoded answer, not from the rows read.
        total = BlockTotal(records);
    } catch (const std::exception&) {
        // A thrown call is treated like a refusal.
        keepOnlyOwnRows();
    }
}

void BlockLists::SelectBuyBlock(std::size_t row)
{
    // A row past the end is ignored and nothing is remembered.
    if (row >= m_buy.size())
        return;
    m_buyRow = row;
    const BuyBlockRow& block = m_buy[row];
    // A row whose identifier is 0 or less is remembered, but it loads no demands and leaves the
    // buttons as they were.
    m_buyBlockId = block.Id;
    if (block.Id <= 0)
        return;
    const SaleBlockRow* sale = SelectedSaleBlock();
    // The own-warehouse flag passed is true only when that page is open and the selected sale
    // block answers this buy block.
    blocks::SelectBuyBlock(m_buttons, block, m_session,
                           m_ownWarehouseOpen && sale && sale->BuyBlockId == block.Id, m_panelHidden);
    LoadDemands(block.Id, false);
    m_view.BlockSelected(false);
    // In Cross choice the sale list depends on the buy block, so it is loaded again. Its
    // reselection calls SelectSaleBlock without saleGridFocused, so control does not come back
    // here.
    if (m_saleChoice == BlockChoice::Cross)
        ReloadSaleList();
}

void BlockLists::SelectSaleBlock(std::size_t row, bool saleGridFocused)
{
    if (row >= m_sale.size())
        return;
    m_saleRow = row;
    const SaleBlockRow& block = m_sale[row];
    m_saleBlockId = block.Id;
    if (block.Id <= 0)
        return;
    blocks::SelectSaleBlock(m_buttons, block, BuyBlockById(block.BuyBlockId), m_session, m_panelHidden);
    LoadDemands(block.Id, true);
    // The warehouse label shows whenever the sale block has any demand.
    m_warehouseLabelVisible = !m_saleDemands.empty();
    const BlockDemandRow* last = m_saleDemands.empty() ? nullptr : &m_saleDemands.back();
    // Only the last demand decides the text, and only when it is own and names a warehouse.
    m_warehouseLabel = last && last->Own && !last->Warehouse.empty()
                           ? "Блок оформляется на " + last->Warehouse + " склад"
                           : std::string();
    m_placeLabel.clear();
    // Every demand is checked, so the last one whose trimmed term code is "85" or "10" sets the
    // place label; with none the label stays empty.
    for (const BlockDemandRow& demand : m_saleDemands)
        if (core::Trim(demand.IdUslPost) == "85" || core::Trim(demand.IdUslPost) == "10")
            m_placeLabel = demand.AddUslPost;
    m_view.BlockSelected(true);
    // Only from the sale grid does picking a sale block move the buy selection to the block it
    // answers, and only when that buy block is listed.
    if (saleGridFocused && block.BuyBlockId != m_buyBlockId) {
        const auto answered = std::find_if(
            m_buy.begin(), m_buy.end(), [&](const BuyBlockRow& buy) { return buy.Id == block.BuyBlockId; });
        if (answered != m_buy.end())
            SelectBuyBlock(static_cast<std::size_t>(answered - m_buy.begin()));
    }
}

void BlockLists::Reload()
{
    // The sale list goes first and is requested with the buy block remembered before the buy list
    // reloads.
    ReloadSaleList();
    ReloadBuyList();
}

void BlockLists::SelectLastBuyBlock()
{
    if (!m_buy.empty())
        SelectBuyBlock(m_buy.size() - 1);
}

void BlockLists::ReloadBuyList()
{
    LoadBuyBlocks();
    // Selecting the reselected row again rebuilds its buttons and demands.
    if (m_buyRow)
        SelectBuyBlock(*m_buyRow);
}

void BlockLists::ReloadSaleList()
{
    LoadSaleBlocks();
    if (m_saleRow)
        SelectSaleBlock(*m_saleRow);
}

void BlockLists::SelectSaleBlockById(int id)
{
    const auto found =
        std::find_if(m_sale.begin(), m_sale.end(), [id](const SaleBlockRow& row) { return row.Id == id; });
    if (found != m_sale.end())
        SelectSaleBlock(static_cast<std::size_t>(found - m_sale.begin()));
}

void BlockLists::ShowSaleDemandPanel()
{
    // This only shows the panel; a visible panel stays as it is.
    if (m_panelHidden)
        ToggleSaleDemandPanel();
}

void BlockLists::SetOwnWarehouseOpen(bool open)
{
    m_ownWarehouseOpen = open;
}

void BlockLists::Tick()
{
    // Outside trading, or once the session is stopped, only seller terms is disabled; the
    // countdown stops and Buy is left as it was.
    if (m_session.SessionStopped > 0 || m_session.SessionStage != state::stage::Trading) {
        m_buttons.SellerTerms.Enabled = false;
        return;
    }
    const bool buyer = m_session.BuyerState == static_cast<int>(state::TraderSide::Buyer);
    // Rows being edited and rows without a time are not counted down; a time CountedDown cannot
    // advance stays as it is.
    for (SaleBlockRow& row : m_sale)
        if (!row.InEdit && !row.Time.empty())
            if (const auto next = CountedDown(row.Time))
                row.Time = *next;
    for (BuyBlockRow& row : m_buy)
        if (!row.InEdit && !row.Time.empty())
            if (const auto next = CountedDown(row.Time))
                row.Time = *next;

    const BuyBlockRow* selectedBuy = m_buyRow ? &m_buy[*m_buyRow] : nullptr;
    // Once the exposure of the selected block is over the buyer may act on it.
    const auto afterExposure = [&](const std::string& time, int kind, bool statusAllows) {
        // An unreadable time counts as 0, that is, exposure over; any positive time keeps Buy
        // disabled.
        if (SecondsOf(time).value_or(0) > 0) {
            m_buttons.Buy.Enabled = false;
            return;
        }
        // Only enabling: what the selection decided otherwise stays.
        if (buyer && Qualifies(selectedBuy) && statusAllows && (kind == 1 || kind == 3))
            m_buttons.Buy.Enabled = true;
        if (buyer && kind == 2)
            m_buttons.SellerTerms.Enabled = true;
    };
    // The sale row needs status 8, while the buy row's Cross value plays the kind with no status
    // condition. The buy row is judged second, so a buy block still in exposure disables Buy even
    // after the sale row enabled it.
    if (m_saleRow) {
        const SaleBlockRow& sale = m_sale[*m_saleRow];
        afterExposure(sale.Time, sale.Type, sale.Status == 8);
    }
    if (selectedBuy)
        afterExposure(selectedBuy->Time, selectedBuy->Cross, true);
}

void BlockLists::SetBuyChoice(BlockChoice choice)
{
    // A new choice reloads its list at once, keeping the selection by identifier where possible.
    m_buyChoice = choice;
    ReloadBuyList();
}

void BlockLists::SetSaleChoice(BlockChoice choice)
{
    m_saleChoice = choice;
    ReloadSaleList();
}

void BlockLists::CycleSaleSort()
{
    // The next sort goes into the sale request of the reload that follows.
    m_saleSort = NextSaleSort(m_saleSort);
    ReloadSaleList();
}

void BlockLists::ToggleSaleDemandPanel()
{
    // Hiding disables all four panel buttons, and showing enables all four, overriding what the
    // selection decided for them.
    m_panelHidden = !m_panelHidden;
    for (ButtonState* button :
         {&m_buttons.AboutSale, &m_buttons.ChangeSale, &m_buttons.RemoveSale, &m_buttons.PickToFilter})
        button->Enabled = !m_panelHidden;
}

}  // namespace ardvion::blocks
