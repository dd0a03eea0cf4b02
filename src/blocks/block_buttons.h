#pragma once

#include "blocks/block_rows.h"
#include "state/session_values.h"

// Which block actions the selected blocks allow. The actions themselves belong
// to the block pages; the lists decide their buttons.
namespace ardvion::blocks {

struct ButtonState {
    bool Visible = true;
    bool Enabled = false;
};

struct BlockButtons {
    // buy side
    ButtonState RemoveBuy;  // "Снять покупку"
    ButtonState ChangeBuy;  // "Изменить покупку"
    bool ChangeBuyQuantityEditable = false;
    ButtonState EditBuyBlock;    // "Изменить блок"
    ButtonState DeleteBuyBlock;  // "Удалить блок"
    ButtonState SubmitBuyBlock;  // "Подать блок"
    ButtonState SaleBlockFor;    // "Блок на продажу"
    ButtonState PickToFilter;    // "Выбрать в фильтр"
    // sale side
    ButtonState AddSale;                 // "Добавить продажу"
    ButtonState ChangeSale;              // "Изменить продажу"
    ButtonState RemoveSale;              // "Снять продажу"
    ButtonState EditSaleBlock;           // "Изменить блок"
    ButtonState DeleteSaleBlock;         // "Удалить блок"
    ButtonState SubmitSaleBlock;         // "Подать блок"
    ButtonState Buy;                     // "Купить блок"
    ButtonState SellerTerms;             // "Условия продавца"
    ButtonState AboutSale{true, true};   // "О продаже"
    bool CrossBuyChoiceVisible = false;  // the buy side's "Встречные"
};

// Who sees which button is fixed when the trader's side is known.
BlockButtons ButtonsForSide(int buyerState);

// The buy block a sale block answers qualifies for buying: the trader's own,
// status 7 or 8, not in editing.
bool Qualifies(const BuyBlockRow* buyBlock);

// Selecting a buy block. ownWarehousePageShowsIt: the own-warehouse page is open
// on the sale block that answers this buy block.
void SelectBuyBlock(BlockButtons& buttons, const BuyBlockRow& block, const state::SessionValues& session,
                    bool ownWarehousePageShowsIt, bool demandPanelHidden);
// Selecting a sale block; answered is the buy-grid row whose "Блок" is its ID_BLOCK_BUY.
void SelectSaleBlock(BlockButtons& buttons, const SaleBlockRow& block, const BuyBlockRow* answered,
                     const state::SessionValues& session, bool demandPanelHidden);

}  // namespace ardvion::blocks
