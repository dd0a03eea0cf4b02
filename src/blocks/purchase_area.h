#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "blocks/purchase_list.h"
#endif

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ardvion::demands {
class SaleDemandsTab;
}

namespace ardvion::blocks {

class BlockGrid;
class TextGridModel;

// What the purchase area hands on: the buy-block list of "Торги".
struct PurchaseAreaHooks {
    std::function<void()> ShowCreatedBlock;
    std::function<void()> ReloadBuyBlocks;
};

// The purchase list under the sale list of "Склады": the purchase grid sgFilters,
// the warehouse grid sgListBuyWarehouse with the total, and the five buttons.
class PurchaseArea : public QWidget, private PurchaseView {
    Q_OBJECT
public:
    PurchaseArea(service::ITARN_SERV_WH& service, service::CallFeedback& feedback,
                 const state::SessionValues& session, const core::ReferenceData& data,
                 demands::SaleDemandsTab& saleTab, PurchaseAreaHooks hooks, QWidget* parent);

    // "Обновить", "Очистить список", "Удалить текущую": the period decides.
    std::vector<QWidget*> ListButtons() const;
    const PurchaseList& List() const { return m_list; }
    BlockGrid& PurchaseGrid() const { return *m_sgFilters; }
    BlockGrid& WarehouseGrid() const { return *m_sgListBuyWarehouse; }
    // The goods captions arrive with the dictionaries.
    void SetGoodsLabels();

    // "Добавить" of the sale filter.
    bool btnFiltersClick(const FilterGoods& goods, const std::string& currency);
    void btnDelFilterClick();
    void btnClearListBuyClick();
    void btnRefreshBuyListClick();
    void sgListBuyWarehouseSelectCell(int row);
    void btnViewWarehouseClick();
    void btnAddBuyBlockClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // PurchaseView
    void Inform(const std::string& text) override;
    std::optional<ClientChoice> AskClient() override;
    void SetBusy(bool busy) override;
    void ShowCreatedBlock() override;
    void ReloadBuyBlocks() override;

    void Synchronise();
    void ApplyLayout();
    // A handler of the trader's: a failure goes to the default error report, and
    // the window shows what the lists now hold either way.
    void Handle(const std::function<void()>& handler);

    const core::ReferenceData& m_data;
    demands::SaleDemandsTab& m_saleTab;
    PurchaseAreaHooks m_hooks;
    PurchaseList m_list;
    TextGridModel* m_purchaseModel = nullptr;
    TextGridModel* m_warehouseModel = nullptr;
    BlockGrid* m_sgFilters = nullptr;
    BlockGrid* m_sgListBuyWarehouse = nullptr;
    QLabel* m_lbPurchases = nullptr;
    QLabel* m_lbWarehouses = nullptr;
    QLabel* m_lbAllSum = nullptr;
    QLabel* m_lbAllSumResult = nullptr;
    QPushButton* m_btnRefreshBuyList = nullptr;
    QPushButton* m_btnClearListBuy = nullptr;
    QPushButton* m_btnDelFilter = nullptr;
    QPushButton* m_btnViewWarehouse = nullptr;
    QPushButton* m_btnAddBuyBlock = nullptr;
    bool m_filling = false;
};

}  // namespace ardvion::blocks
