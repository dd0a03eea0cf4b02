#pragma once

#include "blocks/block_buttons.h"
#include "blocks/block_rows.h"
#include "service/trading_service.h"

#include <functional>
#include <string>
#include <vector>

// The two block lists of "Торги" with the demands of the selected blocks, the
// remembered selections, the countdown and the buttons they decide.
namespace ardvion::blocks {

class BlockListsView {
public:
    virtual ~BlockListsView() = default;
    // A message box with a question icon and an OK button.
    virtual void Warn(const std::string& text) = 0;
    // A block was selected (saleSide: in the sale grid) and its demands loaded.
    virtual void BlockSelected(bool /*saleSide*/) {}
};

class BlockLists {
public:
    using Clock = EditingWarning::Clock;

    BlockLists(service::ITARN_SERV_WH& service, const state::SessionValues& session,
               const core::ReferenceData& data, BlockListsView& view,
               std::function<Clock::time_point()> now = Clock::now);

    // Loading the lists (a False answer changes nothing; a blank one empties the
    // list and its demands). The remembered block is selected again.
    void LoadBuyBlocks();
    void LoadSaleBlocks();
    // Selecting a row (0-based); saleGridFocused: the trader is in the sale grid.
    void SelectBuyBlock(std::size_t row);
    void SelectSaleBlock(std::size_t row, bool saleGridFocused = false);
    // The monitor's reload while "Торги" is active: sale list, its selection,
    // buy list, its selection.
    void Reload();
    // One tick of the 1-second countdown.
    void Tick();

    void SetBuyChoice(BlockChoice choice);
    void SetSaleChoice(BlockChoice choice);
    // A click on the header of "Стоим.без НДС".
    void CycleSaleSort();
    // " >>> " / " <<< ".
    void ToggleSaleDemandPanel();

    // The button tables follow the trader's side once it is known.
    void ResetButtons() { m_buttons = ButtonsForSide(m_session.BuyerState); }

    // The remembered identifiers; the created block's list selects its last row.
    void SelectLastBuyBlock();
    // A side's list again, its current row selected again.
    void ReloadBuyList();
    void ReloadSaleList();
    // Selects the sale block with that identifier when it is listed.
    void SelectSaleBlockById(int id);
    // Opening a sale-side page shows the demand panel again.
    void ShowSaleDemandPanel();
    // The own-warehouse page is open: "Выбрать в фильтр" follows the selection.
    void SetOwnWarehouseOpen(bool open);
    void SetPickToFilter(bool enabled) { m_buttons.PickToFilter.Enabled = enabled; }

    const BuyBlockRow* SelectedBuyBlock() const { return m_buyRow ? &m_buy[*m_buyRow] : nullptr; }
    const SaleBlockRow* SelectedSaleBlock() const { return m_saleRow ? &m_sale[*m_saleRow] : nullptr; }

    const std::vector<BuyBlockRow>& BuyBlocks() const { return m_buy; }
    const std::vector<SaleBlockRow>& SaleBlocks() const { return m_sale; }
    const std::vector<BlockDemandRow>& BuyDemands() const { return m_buyDemands; }
    const std::vector<BlockDemandRow>& SaleDemands() const { return m_saleDemands; }
    // Entry k belongs to demand row k (the grid's row k + 1).
    const std::vector<std::string>& BuyInformation() const { return m_buyInformation; }
    const std::vector<std::string>& SaleInformation() const { return m_saleInformation; }
    std::optional<std::size_t> SelectedBuyRow() const { return m_buyRow; }
    std::optional<std::size_t> SelectedSaleRow() const { return m_saleRow; }
    int RememberedBuyBlock() const { return m_buyBlockId; }
    int RememberedSaleBlock() const { return m_saleBlockId; }
    const std::string& BuyTotal() const { return m_buyTotal; }
    const std::string& SaleTotal() const { return m_saleTotal; }
    const std::string& WarehouseLabel() const { return m_warehouseLabel; }
    bool WarehouseLabelVisible() const { return m_warehouseLabelVisible; }
    const std::string& PlaceLabel() const { return m_placeLabel; }
    const BlockButtons& Buttons() const { return m_buttons; }
    BlockChoice BuyChoice() const { return m_buyChoice; }
    BlockChoice SaleChoice() const { return m_saleChoice; }
    int SaleSort() const { return m_saleSort; }
    bool SaleDemandPanelHidden() const { return m_panelHidden; }

private:
    void LoadDemands(int blockId, bool saleSide);
    const BuyBlockRow* BuyBlockById(int id) const;

    service::ITARN_SERV_WH& m_service;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    BlockListsView& m_view;
    std::function<Clock::time_point()> m_now;

    std::vector<BuyBlockRow> m_buy;
    std::vector<SaleBlockRow> m_sale;
    std::vector<BlockDemandRow> m_buyDemands, m_saleDemands;
    std::vector<std::string> m_buyInformation, m_saleInformation;
    std::optional<std::size_t> m_buyRow, m_saleRow;
    int m_buyBlockId = 0;
    int m_saleBlockId = 0;
    // The blocks whose demands the demand rows hold.
    int m_buyDemandsBlock = 0;
    int m_saleDemandsBlock = 0;
    std::string m_buyTotal, m_saleTotal;
    std::string m_warehouseLabel, m_placeLabel;
    bool m_warehouseLabelVisible = false;
    BlockButtons m_buttons;
    BlockChoice m_buyChoice = BlockChoice::All;
    BlockChoice m_saleChoice = BlockChoice::All;
    int m_saleSort = 0;
    bool m_panelHidden = false;
    bool m_ownWarehouseOpen = false;
    EditingWarning m_buyWarning, m_saleWarning;
};

}  // namespace ardvion::blocks
