/*
 * Decides which block buttons are visible and enabled, from the trader's side, the session stage
 * and the selected rows. ButtonsForSide sets visibility once, when the side is known.
 * SelectBuyBlock and SelectSaleBlock then change the enabled flags, and RemoveBuy's visibility,
 * for each selection. A field they do not assign keeps the value it already had.
 */
#include "blocks/block_buttons.h"

#include "state/session_stage.h"
#include "state/trader_side.h"

namespace ardvion::blocks {

namespace {

constexpr int Seller = static_cast<int>(state::TraderSide::Seller);

}  // namespace

BlockButtons ButtonsForSide(int buyerState)
{
    BlockButtons buttons;
    // Every state other than Seller counts as buyer.
    const bool buyer = buyerState != Seller;
    for (ButtonState* own :
         {&buttons.AddSale, &buttons.ChangeSale, &buttons.RemoveSale, &buttons.EditSaleBlock,
          &buttons.DeleteSaleBlock, &buttons.SubmitSaleBlock, &buttons.PickToFilter, &buttons.SaleBlockFor})
        own->Visible = !buyer;
    for (ButtonState* own :
         {&buttons.RemoveBuy, &buttons.ChangeBuy, &buttons.EditBuyBlock, &buttons.DeleteBuyBlock,
          &buttons.SubmitBuyBlock, &buttons.Buy, &buttons.SellerTerms})
        own->Visible = buyer;
    buttons.CrossBuyChoiceVisible = !buyer;
    return buttons;
}

bool Qualifies(const BuyBlockRow* buyBlock)
{
    // A null row never qualifies.
    return buyBlock && buyBlock->Own && (buyBlock->Status == 7 || buyBlock->Status == 8) && !buyBlock->InEdit;
}

void SelectBuyBlock(BlockButtons& buttons, const BuyBlockRow& block, const state::SessionValues& session,
                    bool ownWarehousePageShowsIt, bool demandPanelHidden)
{
    const int stage = session.SessionStage;
    // Only a SessionStopped of zero counts as running; any other value disables the stage-bound
    // actions here.
    const bool running = session.SessionStopped == 0;
    const bool open = running && (stage == state::stage::Trading || stage == state::stage::BuyerPeriod);
    const bool buyer = session.BuyerState != Seller;
    const bool ownAndOpen = block.Own && open;

    // "Снять покупку" belongs to the buyer's period.
    const bool buyerPeriod = stage == state::stage::BuyerPeriod;
    buttons.RemoveBuy.Visible = buyer && buyerPeriod;
    buttons.RemoveBuy.Enabled = ownAndOpen && buyerPeriod;
    buttons.ChangeBuy.Enabled = ownAndOpen;
    buttons.ChangeBuyQuantityEditable = ownAndOpen && buyerPeriod;
    buttons.EditBuyBlock.Enabled = ownAndOpen;
    buttons.DeleteBuyBlock.Enabled = ownAndOpen;
    buttons.SubmitBuyBlock.Enabled = ownAndOpen && block.InEdit;

    // A row with Cross zero, or one in editing, disables both buttons; otherwise they change only
    // for a seller in the seller's period or trading, and keep their earlier state in every other
    // case.
    if (block.Cross == 0 || block.InEdit) {
        buttons.SaleBlockFor.Enabled = false;
        buttons.PickToFilter.Enabled = false;
    } else if (session.BuyerState == Seller && running &&
               (stage == state::stage::SellerPeriod || stage == state::stage::Trading)) {
        buttons.SaleBlockFor.Enabled = true;
        // PickToFilter is touched only when the own-warehouse page shows the answering sale block;
        // then it follows the demand panel's visibility.
        if (ownWarehousePageShowsIt)
            buttons.PickToFilter.Enabled = !demandPanelHidden;
    }
}

void SelectSaleBlock(BlockButtons& buttons, const SaleBlockRow& block, const BuyBlockRow* answered,
                     const state::SessionValues& session, bool demandPanelHidden)
{
    const int stage = session.SessionStage;
    const bool running = session.SessionStopped == 0;
    const bool open = running && (stage == state::stage::SellerPeriod || stage == state::stage::Trading);
    const bool ownAndOpen = block.Own && open;
    // Status 9 stops adding, editing, changing and submitting, but an own, open block can still be
    // deleted.
    const bool closed = block.Status == 9;

    buttons.DeleteSaleBlock.Enabled = ownAndOpen;
    buttons.AddSale.Enabled = ownAndOpen && !closed;
    buttons.EditSaleBlock.Enabled = ownAndOpen && !closed;
    buttons.ChangeSale.Enabled = ownAndOpen && !closed && !demandPanelHidden;
    buttons.RemoveSale.Enabled = buttons.ChangeSale.Enabled;
    buttons.SubmitSaleBlock.Enabled = ownAndOpen && block.InEdit && !closed;
    // Sale blocks are own only to sellers, who do not see "Купить блок": it keeps its state.
    const bool buyable = !block.InEdit && Qualifies(answered) && running;
    // Buy is assigned only for a block that is not both own and open; such a block leaves Buy as
    // it was. For example, a foreign block of type 3 and status 8 in the Deals stage, whose
    // answered row qualifies, enables it.
    if (!ownAndOpen)
        buttons.Buy.Enabled = buyable && (stage == state::stage::Trading || stage == state::stage::Deals) &&
                              (block.Type == 1 || block.Type == 3) && block.Status == 8;
    // Seller terms need the trading stage and a type 2 block, plus the same buyable test.
    buttons.SellerTerms.Enabled = buyable && stage == state::stage::Trading && block.Type == 2;
}

}  // namespace ardvion::blocks
