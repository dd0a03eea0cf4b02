#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "blocks/block_lists.h"
#include "blocks/block_pages.h"
#endif

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QStackedWidget;
class QVBoxLayout;

namespace ardvion::blocks {

class BlockGrid;
class BlockInfoPage;
class DemandInfoPage;
class OwnWarehousePage;
class TextGridModel;

struct BlocksTabContext {
    service::ITARN_SERV_WH& Service;
    // The status line and error boxes of the block actions.
    service::CallFeedback& Feedback;
    const state::SessionValues& Session;
    const core::ReferenceData& Data;
    // The mark pictures, by number.
    std::vector<QPixmap> Pictures;
    // The session monitor's step before a refresh button reloads (nothing while
    // the session's state has never been loaded).
    std::function<void()> RefreshSessionState;
    // "О продаже" / "О покупке": the goods information of a demand.
    std::function<void(int demandId)> ShowDemandInfo;
    // A block action changed demands: the sale list's next reload asks for all.
    std::function<void()> SetUpdateNewInfo;
    // The sale demand selected on "Склады", selected again in the own warehouse.
    std::function<int()> SelectedSaleDemandId;
};

// "Торги": the sale blocks above, the buy blocks below, each with the demands
// of the selected block, its buttons, and the pages that open over the demand
// grids: a block's terms, a demand of a block, the seller's own warehouse.
class BlocksTab : public QWidget, private BlockListsView, private BlockPagesView {
    Q_OBJECT
public:
    explicit BlocksTab(BlocksTabContext context, QWidget* parent = nullptr);
    ~BlocksTab() override;

    // The monitor's reload while the tab is active; errors reach the caller.
    void Reload();
    // The 1-second countdown.
    void Tick();
    // After a buy block was made: the buy list again, its last row selected.
    void ShowCreatedBlock();
    void RefreshBuyBlocks();
    // The button tables follow the trader's side once it is known.
    void SideKnown();
    // The goods captions of the demand grids, once the dictionaries are in.
    void SetGoodsLabels();

    const BlockLists& Lists() const { return m_lists; }
    const BlockPages& Pages() const { return m_pages; }
    BlockGrid& BuyGrid() const { return *m_sgListBuyBlocks; }
    BlockGrid& SaleGrid() const { return *m_sgListSaleBlocks; }
    BlockGrid& BuyDemandGrid() const { return *m_sgBuyListDemandsInBlock; }
    BlockGrid& SaleDemandGrid() const { return *m_sgSaleListDemandsInBlock; }

    void rbSaleChoiceClick(BlockChoice choice);
    void rbBuyChoiceClick(BlockChoice choice);
    void btnSaleBlockRefreshClick();
    void btnBuyBlockRefreshClick();
    void btnSaleListDemandsHideClick();
    void sgListSaleBlocksHeaderClick(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Warn(const std::string& text) override;
    void BlockSelected(bool saleSide) override;
    bool Confirm(const std::string& question) override;
    void Inform(const std::string& text) override;
    void SetUpdateNewInfo() override;
    // The buttons the tables decide: each with the state that says what it shows
    // and what it does.
    struct ButtonDesign {
        const char* Name;
        const char* Caption;
        ButtonState BlockButtons::*State;
        std::function<void()> Click;
    };
    QWidget* DemandPanel(QWidget* half, const char* caption, const char* gridName, TextGridModel& model,
                         BlockGrid*& grid);
    // The demand panel with the side's pages over it.
    QStackedWidget* PageArea(QWidget* half, BlockSide side, QWidget* demandPanel);
    void ConnectPages(BlockSide side);
    std::optional<std::size_t> SelectedDemand(BlockSide side) const;
    int SelectedSaleDemandId() const;
    void PaintPages();
    QVBoxLayout* TableButtons(QWidget* half, std::initializer_list<ButtonDesign> designs);
    void LayOutHalf(QWidget* half, std::initializer_list<QWidget*> options, QWidget* lastOption,
                    BlockGrid* grid, QWidget* demandPanel, QVBoxLayout* buttons);
    QWidget* BuildSaleHalf();
    QWidget* BuildBuyHalf();
    // Everything the tab shows from the lists and the pages.
    void Synchronise();
    // The block grids' rows and the buttons the tables decide.
    void ShowBlockRows();
    void ShowButtons();
    void ApplyLayout();
    // A handler of the trader's: a failure goes to the default error report, and
    // the window shows what the lists now hold either way.
    void Handle(const std::function<void()>& handler);

    BlocksTabContext m_context;
    service::CallPatterns m_calls;
    BlockLists m_lists;
    BlockPages m_pages;
    bool m_filling = false;

    TextGridModel* m_saleModel = nullptr;
    TextGridModel* m_buyModel = nullptr;
    TextGridModel* m_saleDemandsModel = nullptr;
    TextGridModel* m_buyDemandsModel = nullptr;
    BlockGrid* m_sgListSaleBlocks = nullptr;
    BlockGrid* m_sgListBuyBlocks = nullptr;
    BlockGrid* m_sgSaleListDemandsInBlock = nullptr;
    BlockGrid* m_sgBuyListDemandsInBlock = nullptr;
    QWidget* m_saleDemandPanel = nullptr;
    QWidget* m_buyDemandPanel = nullptr;
    QStackedWidget* m_salePages = nullptr;
    QStackedWidget* m_buyPages = nullptr;
    BlockInfoPage* m_pageBuyBlockInfo = nullptr;
    BlockInfoPage* m_pageSaleBlockInfo = nullptr;
    DemandInfoPage* m_pageBuyDemandInfo = nullptr;
    DemandInfoPage* m_pageSaleDemandInfo = nullptr;
    OwnWarehousePage* m_pageSelfWarehouse = nullptr;
    QLabel* m_lbWarehouseNum = nullptr;
    QLabel* m_lbWHSaleAddUslPost = nullptr;
    QLabel* m_lbAllSumInBuyBlockValue = nullptr;
    QLabel* m_lbAllSumInSaleBlockValue = nullptr;
    QRadioButton* m_rbSaleAll = nullptr;
    QRadioButton* m_rbSelfSaleBlocks = nullptr;
    QRadioButton* m_rbCrossSaleBlocks = nullptr;
    QCheckBox* m_rbNewSaleBlocks = nullptr;
    QRadioButton* m_rbBuyAll = nullptr;
    QRadioButton* m_rbSelfBuyBlocks = nullptr;
    QRadioButton* m_rbCrossBuyBlocks = nullptr;
    QCheckBox* m_rbNewBuyBlocks = nullptr;
    QPushButton* m_btnSaleBlockRefresh = nullptr;
    QPushButton* m_btnBuyBlockRefresh = nullptr;
    QPushButton* m_btnSaleListDemandsHide = nullptr;
    QPushButton* m_btnAboutSaleBlock = nullptr;
    QPushButton* m_btnAboutBuyBlock = nullptr;
    QPushButton* m_btnAboutSale = nullptr;
    QPushButton* m_btnAboutBuy = nullptr;
    // The buttons the tables decide, in the order of BlockButtons.
    struct TableButton {
        QPushButton* Button;
        ButtonState BlockButtons::*State;
    };
    std::vector<TableButton> m_tableButtons;
};

}  // namespace ardvion::blocks
