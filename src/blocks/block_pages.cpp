/*
 * Implements the actions behind the buy and sale block pages: loading a block's stored terms from
 * the trading service into a TermsPage, checking and saving them, sending blocks to the tenders,
 * editing and removing a block's demands, and the seller's own-warehouse filter. BlockPages keeps
 * per-side state (which page is shown, a TermsPage and a DemandPage for each side). It asks
 * BlockLists for the selected rows and to reload them, BlockPagesView for messages and
 * confirmations, and CallPatterns for the service calls. Most actions that change something go
 * through Command, which builds the request text before any call is made. After a change succeeds,
 * the page is usually hidden and the affected list reloaded.
 */
#include "blocks/block_pages.h"

#include "core/codec.h"
#include "core/trim.h"
#include "entry/field_captions.h"
#include "state/session_stage.h"

#include <algorithm>

namespace ardvion::blocks {

namespace {

using Op = service::TradingOperation;

// These direction values go to Preselect and ConditionText; AcceptSellerTerms uses both,
// preselecting with the buyer's and wording the condition with the seller's.
constexpr int BuyerDirection = 1;
constexpr int SellerDirection = 2;

entry::TermsSide TermsSideOf(BlockSide side)
{
    return side == BlockSide::Buy ? entry::TermsSide::BuyBlock : entry::TermsSide::SaleBlock;
}

int DirectionOf(BlockSide side)
{
    return side == BlockSide::Buy ? BuyerDirection : SellerDirection;
}

// Text made only of whitespace counts as blank, so "  " is refused just as "" is.
bool Blank(const std::string& text)
{
    return core::Trim(text).empty();
}

// The choices contradict each other: nothing prepaid, yet the delivery waits for the prepayment.
bool PaymentContradictsPeriod(const entry::TermsRules& rules)
{
    // Both values are compared as they are, the prepayment as text, so only the exact text "0"
    // together with day-from-item 1 is refused.
    return rules.PrepayPercentText() == "0" && rules.DayFromItem() == 1;
}

// The checks before a block's terms are saved, in their order.
std::optional<std::string> SaveRefusal(const entry::TermsRules& rules, BlockSide side)
{
    // The first failing check gives the message. This check also guarantees that ChosenCondition()
    // is set, which SaveTerms relies on when it dereferences it after this function returns
    // nullopt.
    if (!rules.ChosenCondition())
        return "Не заданы условия поставки! Повторите подачу блока!";
    // A place is always required on the sale side; on the buy side it is required only when the
    // condition name contains "ПОКУПА".
    const bool placeNeeded = side == BlockSide::Sale || rules.ConditionNameHas("ПОКУПА");
    if (placeNeeded && rules.PlaceToSend().empty())
        return side == BlockSide::Buy ? "Не указано место поставки товара! Повторите подачу блока!"
                                      : "Не указано место поставки/отгрузки товара! Повторите подачу блока!";
    if (Blank(rules.PeriodWording()))
        return "Не задан срок поставки! Повторите подачу блока!";
    if (Blank(rules.Payment().Wording))
        return "Не заданы условия оплаты! Повторите подачу блока!";
    if (PaymentContradictsPeriod(rules))
        return "Условия оплаты противоречат сроку поставки! Измените блок!";
    return std::nullopt;
}

// The checks before a block goes to the tenders: the buyer hears of the
// contradiction first, the seller of the missing payment terms.
std::optional<std::string> SubmitRefusal(const entry::TermsRules& rules, BlockSide side)
{
    // Unlike SaveRefusal, there is no place check here, and every message ends with "Измените
    // блок!".
    if (!rules.ChosenCondition())
        return "Не заданы условия поставки! Измените блок!";
    if (Blank(rules.PeriodWording()))
        return "Не задан срок поставки! Измените блок!";
    const bool contradiction = PaymentContradictsPeriod(rules);
    const bool noPayment = Blank(rules.Payment().Wording);
    const char* contradictionText = "Условия оплаты противоречат сроку поставки! Измените блок!";
    const char* noPaymentText = "Не заданы условия оплаты! Измените блок!";
    // Both flags are computed before branching, so the two sides differ only in which message wins
    // when both apply.
    if (side == BlockSide::Buy) {
        if (contradiction)
            return contradictionText;
        if (noPayment)
            return noPaymentText;
    } else {
        if (noPayment)
            return noPaymentText;
        if (contradiction)
            return contradictionText;
    }
    return std::nullopt;
}

// Used by AcceptSellerTerms: the same checks as for a submit, minus the payment-versus-period
// contradiction.
std::optional<std::string> SellerTermsRefusal(const entry::TermsRules& rules)
{
    if (!rules.ChosenCondition())
        return "Не заданы условия поставки! Измените блок!";
    if (Blank(rules.PeriodWording()))
        return "Не задан срок поставки! Измените блок!";
    if (Blank(rules.Payment().Wording))
        return "Не заданы условия оплаты! Измените блок!";
    return std::nullopt;
}

// Section, session and block id come first, then whatever the rules add for the given condition
// and addUslPost. SaveTerms passes the chosen condition name and the place; AcceptSellerTerms
// passes the worded condition text and AddUslPost.
std::string UpdateBlockInfoRequest(const state::SessionValues& session, int blockId,
                                   const entry::TermsRules& rules, std::string_view deliveryCondition,
                                   std::string_view addUslPost)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId)
        .AddInt("ID_SESSION", session.SessionId)
        .AddInt("ID_BLOCK", blockId);
    rules.AddBlockTerms(request, deliveryCondition, addUslPost);
    return request.Build();
}

// A stopped session is never open. Otherwise the Trading stage opens both sides, and each side is
// also open in its own period stage.
bool OpenStage(BlockSide side, const state::SessionValues& session)
{
    if (session.SessionStopped != 0)
        return false;
    const int stage = session.SessionStage;
    return stage == state::stage::Trading ||
           stage == (side == BlockSide::Buy ? state::stage::BuyerPeriod : state::stage::SellerPeriod);
}

}  // namespace

// The rules are built for block terms of the matching side: BuyBlock or SaleBlock.
TermsPage::TermsPage(const core::ReferenceData& data, BlockSide side) : Rules(data, TermsSideOf(side)) {}

// For example, "42" becomes "000042" and "123456" stays as it is; a seven-character number gets no
// zeros, because min(6, 7) is 6.
int BlockResidency(const core::ReferenceData& data, const std::string& idClient)
{
    // Short client numbers are written with leading zeros; a longer number is
    // kept whole, as cutting it could only name another client or none.
    const std::string padded = std::string(6 - std::min<std::size_t>(6, idClient.size()), '0') + idClient;
    return core::ClientResident(data, padded);
}

// Builds section, session and one integer field under the given key; callers use ID_BLOCK,
// ID_DEMAND and BUY_BLOCK.
std::string OneObjectRequest(const state::SessionValues& session, std::string_view key, int id)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId).AddInt("ID_SESSION", session.SessionId).AddInt(key, id);
    return request.Build();
}

// Each side gets its own TermsPage; the warehouse shares the same calls, session and reference
// data.
BlockPages::BlockPages(service::CallPatterns& calls, const state::SessionValues& session,
                       const core::ReferenceData& data, BlockLists& lists, BlockPagesView& view)
    : m_calls(calls), m_session(session), m_data(data), m_lists(lists), m_view(view),
      m_buyTerms(data, BlockSide::Buy), m_saleTerms(data, BlockSide::Sale), m_warehouse(calls, session, data)
{
}

// A thrown exception, a false Result or a blank response all give nullopt. Otherwise the response
// is joined into one record, from which the terms and the trimmed ID_CLIENT are read.
std::optional<BlockPages::BlockInfo> BlockPages::GetBlockInfo(int blockId)
{
    service::TradingReply reply;
    try {
        reply = m_calls.Service().CallText(Op::GetBlockInfo, OneObjectRequest(m_session, "ID_BLOCK", blockId));
    } catch (const std::exception&) {
        return std::nullopt;  // the page simply stays as it was
    }
    if (!reply.Result || Blank(reply.Response))
        return std::nullopt;
    const core::DecodedResponse answer = core::DecodeResponse(reply.Response);
    const core::Record record = answer.Joined();
    return BlockInfo{entry::TermsRecord::Read(record), std::string(core::Trim(record.Value("ID_CLIENT")))};
}

// Only a selected row with a positive Id counts. Own is carried along so that later actions can
// decide whether editing or deleting is allowed.
std::optional<PageBlock> BlockPages::SelectedBlock(BlockSide side) const
{
    if (side == BlockSide::Buy) {
        const BuyBlockRow* block = m_lists.SelectedBuyBlock();
        if (block && block->Id > 0)
            return PageBlock{block->Id, block->Own};
    } else {
        const SaleBlockRow* block = m_lists.SelectedSaleBlock();
        if (block && block->Id > 0)
            return PageBlock{block->Id, block->Own};
    }
    return std::nullopt;
}

// Each side shows at most one page. On the sale side, the lists also show the demand panel and
// learn whether the own warehouse is open.
void BlockPages::Show(BlockSide side, SidePage page)
{
    (side == BlockSide::Buy ? m_buyShown : m_saleShown) = page;
    if (side == BlockSide::Sale) {
        m_lists.ShowSaleDemandPanel();
        m_lists.SetOwnWarehouseOpen(page == SidePage::OwnWarehouse);
    }
}

void BlockPages::Hide(BlockSide side)
{
    (side == BlockSide::Buy ? m_buyShown : m_saleShown) = SidePage::None;
    if (side == BlockSide::Sale)
        m_lists.SetOwnWarehouseOpen(false);
}

void BlockPages::ReloadSide(BlockSide side)
{
    if (side == BlockSide::Buy)
        m_lists.ReloadBuyList();
    else
        m_lists.ReloadSaleList();
}

// The request is built inside the try, so a RefusedValue thrown while encoding becomes a message
// naming the refused field and no call is made. Other exceptions are not caught here.
bool BlockPages::Command(Op op, const std::function<std::string()>& request)
{
    std::string text;
    try {
        text = request();
    } catch (const core::RefusedValue& refused) {
        m_view.Inform(entry::RefusedFieldMessage(m_data, refused.Key()));
        return false;
    }
    return m_calls.Command(op, text);
}

// The wordings are cleared first because LoadPage keeps an own block's terms whenever any wording
// is non-empty; without this, reopening would show the previous edits instead of the stored terms.
void BlockPages::OpenBlockPage(BlockSide side, bool editMode)
{
    const std::optional<PageBlock> block = SelectedBlock(side);
    if (!block)
        return;
    TermsPage& page = Terms(side);
    page.Rules.ClearWordings();
    page.EditMode = editMode;
    Show(side, SidePage::BlockInfo);
    LoadPage(side, *block);
}

// The page follows the selection only while the block info page of that side is shown.
void BlockPages::BlockSelected(BlockSide side)
{
    if (Shown(side) != SidePage::BlockInfo)
        return;
    if (const std::optional<PageBlock> block = SelectedBlock(side))
        LoadPage(side, *block);
}

void BlockPages::LoadPage(BlockSide side, const PageBlock& block)
{
    TermsPage& page = Terms(side);
    const entry::TermsRules& rules = page.Rules;
    // Terms being edited stay as the trader left them.
    if (block.Own && !(rules.ConditionWording().empty() && rules.PeriodWording().empty() &&
                       rules.Payment().Wording.empty()))
        return;
    // Editing needs all three: an own block, a page opened in edit mode, and an open stage. For
    // example, an own block opened only for viewing stays read-only.
    if (LoadStoredTerms(side, block, block.Own)) {
        page.Editable = block.Own && page.EditMode && OpenStage(side, m_session);
        return;
    }
    // Terms that cannot be had leave no other block's terms shown under this
    // block's selection, where a save would go to that other block.
    if (page.Block.Id != block.Id)
        Hide(side);
}

// LoadPage passes block.Own here, while Submit and AcceptSellerTerms-driven reloads pass true;
// Preselect receives the negation as its third value.
bool BlockPages::LoadStoredTerms(BlockSide side, const PageBlock& block, bool ownConditionList)
{
    const std::optional<BlockInfo> info = GetBlockInfo(block.Id);
    if (!info)
        return false;
    // The page says which block its controls hold, so a save goes to that block.
    TermsPage& page = Terms(side);
    page.Block = block;
    // Only the buy title carries the block id.
    page.Title = side == BlockSide::Buy ? "Информация о " + std::to_string(block.Id) + " блоке на покупку"
                                        : "Информация о блоке на продажу";
    // On the sale side, the demands place is set from the lists before preselecting, so Preselect
    // sees it.
    if (side == BlockSide::Sale)
        page.Rules.SetDemandsPlace(m_lists.PlaceLabel());
    page.Rules.Preselect(info->Terms,
                         {DirectionOf(side), BlockResidency(m_data, info->IdClient), !ownConditionList});
    return true;
}

void BlockPages::SaveTerms(BlockSide side)
{
    TermsPage& page = Terms(side);
    // page.Block is set only by LoadStoredTerms, so a page that never loaded has Id 0 (or a
    // foreign block) and is not saved.
    if (!page.Block.Own || page.Block.Id <= 0)
        return;
    if (const auto refusal = SaveRefusal(page.Rules, side)) {
        m_view.Inform(*refusal);
        return;
    }
    const entry::TermsRules& rules = page.Rules;
    const Op op = side == BlockSide::Buy ? Op::UpdateBuyBlockInfo : Op::UpdateSaleBlockInfo;
    // The request is built inside the lambda, so a refused field stops the call; ChosenCondition()
    // is non-null here because SaveRefusal passed.
    if (!Command(op, [&] {
            return UpdateBlockInfoRequest(m_session, page.Block.Id, rules, rules.ChosenCondition()->Name,
                                          rules.PlaceToSend());
        }))
        return;
    // Only a successful save hides the page; a failed one leaves the trader's edits in place.
    Hide(side);
    ReloadSide(side);
}

void BlockPages::Submit(BlockSide side)
{
    // Loading the stored terms also refreshes this side's TermsPage, replacing what it held with
    // the exchange's copy.
    const std::optional<PageBlock> block = SelectedBlock(side);
    // The exchange's stored terms are judged, not what the page shows unsaved.
    if (!block || !LoadStoredTerms(side, *block, true))
        return;
    if (const auto refusal = SubmitRefusal(Terms(side).Rules, side)) {
        m_view.Inform(*refusal);
        return;
    }
    if (!m_view.Confirm("Перенести блок в торги?"))
        return;
    const Op op = side == BlockSide::Buy ? Op::AddBuyBlockInTenders : Op::AddSaleBlockInTenders;
    if (!Command(op, [&] { return OneObjectRequest(m_session, "ID_BLOCK", block->Id); }))
        return;
    // The page is hidden only if it was the block info page; a demand page stays open.
    if (Shown(side) == SidePage::BlockInfo)
        Hide(side);
    // Submitting a buy block reloads both lists; a sale block reloads only the sale list.
    if (side == BlockSide::Buy)
        m_lists.ReloadBuyList();
    m_lists.ReloadSaleList();
}

// Editable is set only by LoadPage, so this acts only on a sale page loaded for an own block in
// edit mode during an open stage.
void BlockPages::ApplyBuyerTerms()
{
    const TermsPage& page = Terms(BlockSide::Sale);
    if (!page.Editable || page.Block.Id <= 0)
        return;
    if (!Command(Op::UpdateSaleBlockInfoToBuy, [&] { return OneObjectRequest(m_session, "ID_BLOCK", page.Block.Id); }))
        return;
    Hide(BlockSide::Sale);
    m_lists.ReloadSaleList();
}

void BlockPages::DeleteBlock(BlockSide side)
{
    const std::optional<PageBlock> block = SelectedBlock(side);
    if (!block || !block->Own)
        return;
    // Only the buy question names the block id.
    const std::string question = side == BlockSide::Buy
                                     ? "Удалить " + std::to_string(block->Id) + " блок на покупку?"
                                     : std::string("Удалить блок на продажу?");
    if (!m_view.Confirm(question))
        return;
    if (!Command(Op::DelBlockById, [&] { return OneObjectRequest(m_session, "ID_BLOCK", block->Id); }))
        return;
    Hide(side);
    // After a sale block is deleted, picking buy demands into the filter is switched off, as
    // ClosePage does for the own warehouse.
    if (side == BlockSide::Sale)
        m_lists.SetPickToFilter(false);
    m_view.SetUpdateNewInfo();
    ReloadSide(side);
}

void BlockPages::ClosePage(BlockSide side)
{
    if (side == BlockSide::Sale && Shown(side) == SidePage::OwnWarehouse)
        m_lists.SetPickToFilter(false);
    Hide(side);
}

// Gives null for an empty row, a row past the end, or a row whose Id is not positive. For example,
// row 3 of a two-row list gives null.
const BlockDemandRow* BlockPages::DemandAt(BlockSide side, std::optional<std::size_t> row) const
{
    const auto& demands = side == BlockSide::Buy ? m_lists.BuyDemands() : m_lists.SaleDemands();
    if (!row || *row >= demands.size() || demands[*row].Id <= 0)
        return nullptr;
    return &demands[*row];
}

void BlockPages::FillDemandPage(BlockSide side, std::size_t row)
{
    const BlockDemandRow* demand = DemandAt(side, row);
    if (!demand)
        return;
    DemandPage& page = side == BlockSide::Buy ? m_buyDemand : m_saleDemand;
    page.DemandId = demand->Id;
    page.Title = (side == BlockSide::Buy ? "Информация о покупке: " : "Информация о продаже: ") + demand->Name;
    page.Quantity = demand->Quantity;
    // Quantity commas become dots, so "1,5" is shown as "1.5".
    std::replace(page.Quantity.begin(), page.Quantity.end(), ',', '.');
    page.Unit = demand->Unit;
    page.Price = demand->Price;
    page.Currency = demand->Currency;
    const auto& information = side == BlockSide::Buy ? m_lists.BuyInformation() : m_lists.SaleInformation();
    // Remarks come from a parallel list by the same row; if that list is shorter, the remarks are
    // empty.
    page.Remarks = row < information.size() ? information[row] : std::string();
    // Quantity can be edited only on the buy side, and only when the lists' buttons allow it.
    page.QuantityEditable = side == BlockSide::Buy && m_lists.Buttons().ChangeBuyQuantityEditable;
}

void BlockPages::OpenDemandPage(BlockSide side, std::optional<std::size_t> demandRow)
{
    if (!DemandAt(side, demandRow))
        return;
    // demandRow holds a value here because DemandAt returned non-null for it.
    FillDemandPage(side, *demandRow);
    Show(side, SidePage::DemandInfo);
}

void BlockPages::DemandSelected(BlockSide side, std::optional<std::size_t> demandRow)
{
    // The row is checked again inside FillDemandPage, which ignores rows that DemandAt rejects.
    if (Shown(side) == SidePage::DemandInfo && demandRow)
        FillDemandPage(side, *demandRow);
}

void BlockPages::SaveDemand(BlockSide side, std::optional<std::size_t> demandRow, const DemandEdits& edits)
{
    const std::optional<PageBlock> block = SelectedBlock(side);
    const BlockDemandRow* demand = DemandAt(side, demandRow);
    if (!block || !block->Own || !demand)
        return;
    // Only the price is checked here. The quantity goes as text to AddDecimal inside the lambda,
    // so any RefusedValue thrown while building the request is reported by Command.
    const std::optional<core::Decimal> price = core::ParseUserDecimal(edits.Price);
    if (!price) {
        m_view.Inform("Неправильно задана цена!");
        return;
    }
    const Op op = side == BlockSide::Buy ? Op::UpdateBuyDemandInBlockById : Op::UpdateSaleDemandInBlockById;
    if (!Command(op, [&] {
            core::RequestBuilder request;
            return request.AddInt("ID_SECTION", m_session.SectionId)
                .AddInt("ID_SESSION", m_session.SessionId)
                .AddInt("ID_BLOCK", block->Id)
                .AddInt("ID_DEMAND", demand->Id)
                .AddDecimal("LOT_VALUE", edits.Quantity)
                .AddText("PRICE", price->ToShortestString())
                .AddText("ADD_INFORMATION", core::Trim(core::ReplaceLineBreaks(edits.Remarks)))
                .Build();
        }))
        return;
    // The demand page itself is not hidden after a save; only the side's list is reloaded.
    ReloadSide(side);
}

void BlockPages::RemoveDemand(BlockSide side, std::optional<std::size_t> demandRow)
{
    const std::optional<PageBlock> block = SelectedBlock(side);
    const BlockDemandRow* demand = DemandAt(side, demandRow);
    if (!block || !demand)
        return;
    const auto& demands = side == BlockSide::Buy ? m_lists.BuyDemands() : m_lists.SaleDemands();
    bool removed = false;
    // An own block whose only demand is removed is deleted whole. A block that is not own falls to
    // the other branch, so only its demand is removed.
    if (demands.size() == 1 && block->Own) {
        // Without its last demand the block is nothing: it goes as a whole.
        const std::string question =
            side == BlockSide::Buy ? "Последняя заявка в блоке! Удалить " + std::to_string(block->Id) + " блок?"
                                   : std::string("Последняя заявка в блоке! Удалить блок на продажу?");
        if (!m_view.Confirm(question))
            return;
        removed = Command(Op::DelBlockById, [&] { return OneObjectRequest(m_session, "ID_BLOCK", block->Id); });
    } else {
        if (!m_view.Confirm(side == BlockSide::Buy ? "Снять покупку?" : "Снять продажу?"))
            return;
        // The id is copied out before the lambda, so the request uses the value taken at
        // confirmation time.
        const int demandId = demand->Id;
        removed = Command(Op::DelDemandById, [&] { return OneObjectRequest(m_session, "ID_DEMAND", demandId); });
    }
    if (!removed)
        return;
    m_view.SetUpdateNewInfo();
    ReloadSide(side);
}

void BlockPages::CreateCounterBlock()
{
    const BuyBlockRow* buy = m_lists.SelectedBuyBlock();
    if (!buy || buy->Id <= 0)
        return;
    const int buyBlock = buy->Id;
    if (!m_view.Confirm("Добавить встречный блок на продажу для " + std::to_string(buyBlock) +
                        " блока на покупку?"))
        return;
    // The answer carries the new sale block, whose ID_BLOCK is read after the reload.
    const std::optional<std::string> answer = m_calls.CommandWithResponse(
        Op::AddSaleBlock, OneObjectRequest(m_session, "BUY_BLOCK", buyBlock));
    if (!answer)
        return;
    m_view.SetUpdateNewInfo();
    m_lists.ReloadSaleList();
    // The list is reloaded first so that the new block's row exists to be selected.
    m_lists.SelectSaleBlockById(core::DecodeResponse(*answer).Joined().Int("ID_BLOCK"));
}

void BlockPages::OpenOwnWarehouse(int selectedSaleDemandId)
{
    // The filter is cleared with the selected sale demand before the page is shown; ClosePage and
    // DeleteBlock switch pick-to-filter off again.
    m_warehouse.ClearFilter(selectedSaleDemandId);
    Show(BlockSide::Sale, SidePage::OwnWarehouse);
    m_lists.SetPickToFilter(true);
}

void BlockPages::TakeIntoFilter(std::optional<std::size_t> buyDemandRow, int selectedSaleDemandId)
{
    const BlockDemandRow* demand = DemandAt(BlockSide::Buy, buyDemandRow);
    // Filling the filter from a buy demand works only while the sale side shows the own warehouse.
    if (Shown(BlockSide::Sale) != SidePage::OwnWarehouse || !demand)
        return;
    m_warehouse.TakeIntoFilter(demand->Name, demand->Standart, demand->Size, demand->Marka, demand->Quantity,
                               selectedSaleDemandId);
}

void BlockPages::AddOwnDemand(int selectedSaleDemandId)
{
    const demands::SaleDemandRow* own = m_warehouse.Selected();
    const SaleBlockRow* block = m_lists.SelectedSaleBlock();
    if (!own || own->IdDemand <= 0 || !block || block->Id <= 0 || !block->Own)
        return;
    // The quantity is the trimmed text of the filter's Quantity cell.
    const std::string quantity(core::Trim(demands::CellOf(m_warehouse.Filter(), demands::FilterCell::Quantity)));
    const std::optional<core::Decimal> value = core::Decimal::Parse(quantity);
    // Unparseable text and zero are both refused, for example "" or "0".
    if (!value || value->IsZero()) {
        m_view.Inform("Неправильно задан объем продажи!");
        return;
    }
    // The seller answers each buy demand with exactly the quantity it asks for.
    if (quantity != m_warehouse.WantedQuantity()) {
        // The comparison is on trimmed text, so "10" and "10.0" count as different quantities.
        m_view.Inform("Объем продажи не соответствует объему покупки!");
        return;
    }
    const auto& blockDemands = m_lists.SaleDemands();
    // Only the first demand's currency is compared, after trimming both sides; a block with no
    // demands accepts any currency.
    if (!blockDemands.empty() &&
        core::Trim(blockDemands.front().Currency) != core::Trim(own->Cells[demands::column::Valuta])) {
        m_view.Inform("Валюта блока на продажу должна быть одинаковой!");
        return;
    }
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", m_session.SectionId)
        .AddInt("ID_SESSION", m_session.SessionId)
        .AddInt("ID_BLOCK", block->Id)
        .AddInt("ID_DEMAND", own->IdDemand)
        .AddDecimal("LOT_VALUE", quantity);
    // The exchange reads this request with a field separator before its end.
    std::string text = request.Build();
    // The separator goes just before the last character of the built text.
    text.insert(text.size() - 1, 1, core::FieldSeparator);
    if (!m_calls.Command(Op::AddSaleDemandToBlock, text))
        return;
    m_lists.ReloadSaleList();
    // The warehouse is reloaded with the selected sale demand after the sale list, so its view
    // matches the block just changed.
    m_warehouse.Load(selectedSaleDemandId);
}

void BlockPages::BuyBlock()
{
    const SaleBlockRow* sale = m_lists.SelectedSaleBlock();
    // A sale block can be bought only when it names a linked buy block with a positive id.
    if (!sale || sale->Id <= 0 || sale->BuyBlockId <= 0)
        return;
    const int saleBlock = sale->Id;
    const int buyBlock = sale->BuyBlockId;
    if (!m_view.Confirm("Желаете купить блок?"))
        return;
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", m_session.SectionId)
        .AddInt("ID_SESSION", m_session.SessionId)
        .AddInt("ID_BLOCK_SALE", saleBlock)
        .AddInt("ID_BLOCK_BUY", buyBlock);
    if (!m_calls.Command(Op::BuySaleBlock, request.Build()))
        return;
    m_lists.ReloadSaleList();
    m_lists.ReloadBuyList();
}

void BlockPages::AcceptSellerTerms()
{
    const SaleBlockRow* sale = m_lists.SelectedSaleBlock();
    // Here a linked buy block id of 0 or above passes.
    if (!sale || sale->Id <= 0 || sale->BuyBlockId < 0)
        return;
    const int saleBlock = sale->Id;
    const int buyBlock = sale->BuyBlockId;
    if (!m_view.Confirm("Принять условия продавца для " + std::to_string(buyBlock) + " блока на покупку?"))
        return;
    // Both blocks are needed: the residency comes from the buy block's client, and the terms from
    // the sale block.
    const std::optional<BlockInfo> buyInfo = GetBlockInfo(buyBlock);
    if (!buyInfo)
        return;
    const std::optional<BlockInfo> saleInfo = GetBlockInfo(saleBlock);
    if (!saleInfo)
        return;
    // The seller's terms, judged among the conditions the buyer may choose.
    entry::TermsRules& rules = Terms(BlockSide::Sale).Rules;
    rules.SetDemandsPlace(m_lists.PlaceLabel());
    rules.Preselect(saleInfo->Terms, {BuyerDirection, BlockResidency(m_data, buyInfo->IdClient), false});
    if (const auto refusal = SellerTermsRefusal(rules)) {
        m_view.Inform(*refusal);
        return;
    }
    // The condition is worded for the seller direction with an empty extra part, and then sent as
    // the buy block's condition.
    const std::string condition =
        core::ConditionText(m_data, SellerDirection, rules.ChosenCondition()->Name, std::string_view());
    if (!Command(Op::UpdateBuyBlockInfo,
                 [&] { return UpdateBlockInfoRequest(m_session, buyBlock, rules, condition, rules.AddUslPost()); }))
        return;

    // The buy block now has the seller's terms; whether it reached the tenders
    // decides what the buyer must be told.
    std::optional<std::string> failure;
    try {
        // The call goes straight to the service rather than through Command, so a failure can be
        // reported together with the buy block id. The status line shows the reply's message in
        // both cases.
        const service::TradingReply reply = m_calls.Service().CallCommand(
            Op::AddBuyBlockInTenders, OneObjectRequest(m_session, "ID_BLOCK", buyBlock));
        m_calls.Feedback().ShowStatus(reply.ErrMsg);
        if (reply.ErrCode != 0)
            failure = reply.ErrMsg;
    } catch (const std::exception& error) {
        m_calls.Feedback().ShowStatus(error.what());
        failure = error.what();
    }
    // The terms were already saved, so on failure both lists are still reloaded to show the
    // changed buy block.
    if (failure) {
        m_calls.Feedback().ShowErrorBox("Условия продавца приняты, но блок на покупку " + std::to_string(buyBlock) +
                                        " не перенесён в торги: " + *failure);
        m_lists.ReloadBuyList();
        m_lists.ReloadSaleList();
        return;
    }
    // An open buy block page is reloaded as an own block in edit mode, with wordings cleared so
    // that LoadPage fetches the new terms instead of keeping the old ones.
    if (Shown(BlockSide::Buy) == SidePage::BlockInfo) {
        TermsPage& page = Terms(BlockSide::Buy);
        page.Rules.ClearWordings();
        page.EditMode = true;
        LoadPage(BlockSide::Buy, {buyBlock, true});
    }
    m_lists.ReloadBuyList();
    m_lists.ReloadSaleList();
}

}  // namespace ardvion::blocks
