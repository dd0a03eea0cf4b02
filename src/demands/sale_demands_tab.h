#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "demands/demand_actions.h"
#include "demands/sale_demand_list.h"
#endif

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace ardvion::platform {
class GridColumns;
}

namespace ardvion::demands {

class SaleDemandsGrid;
class SaleDemandsModel;

// What the tab works with; the refresh control and the windows outlive it.
struct SaleDemandsContext {
    service::CallPatterns& Calls;
    const state::SessionValues& Session;
    const core::ReferenceData& Data;
    RefreshControl& Refresh;
    DemandWindows& Windows;
};

// The filter row sgSaleFilter: eight cells under the sale grid's columns 2 to 9,
// each always ready for typing.
class SaleFilterRow : public QWidget {
    Q_OBJECT
public:
    explicit SaleFilterRow(QWidget* parent = nullptr);

    QLineEdit* Cell(FilterCell cell) const { return m_cells[static_cast<std::size_t>(cell)]; }
    // A text put into a cell reads from its start, as the column's values do,
    // not from its end where typing leaves the caret.
    void SetCellText(FilterCell cell, const QString& text);
    void SetCellWidths(const std::array<int, FilterCellCount>& widths);

signals:
    void EnterPressed();

private:
    std::array<QLineEdit*, FilterCellCount> m_cells{};
};

// The "Склады" tab: the sale demand list with its options, paging, filter row
// and popup menu, and the buttons of the actions on a demand. It paints what
// its SaleDemandList says and starts the DemandActions.
class SaleDemandsTab : public QWidget {
    Q_OBJECT
public:
    explicit SaleDemandsTab(SaleDemandsContext context, QWidget* parent = nullptr);
    ~SaleDemandsTab() override;

    // The reload of the refresh cycle; errors reach the caller.
    void GetSaleDemands(bool update);
    // ClearDemandGrids for the sale grid, while the session's state is unknown.
    void ClearDemandGrids();
    // The goods information of any demand, for the block tab.
    void ShowDemandInfo(int demandId);
    // The purchase list's "Отобразить склад": every cell but the price takes
    // the given text, then the filter is applied as by "Применить".
    void ShowWarehouseGoods(const SaleFilter& cells);

    // "Добавить": the purchase list takes the filter's cells and the currency of
    // the selected demand, and says whether it added them.
    using AddToPurchaseList = std::function<bool(const SaleFilter& filter, const std::string& currency)>;
    void SetAddToPurchaseList(AddToPurchaseList add) { m_addToPurchaseList = std::move(add); }

    // The sort and "Новые" of an earlier run, shown before the first listing.
    void RestoreChoices(const SaleListOptions& options);

    // The pictures of the new and in-editing marks in "Пр.".
    void SetMarkPictures(const QPixmap& newRow, const QPixmap& inEditing);

    // Controls that only one side uses, and the seller's buttons that the
    // session's period shows: for the main window's groups.
    QWidget* SelfOption() const;     // "Свои": sellers only
    QWidget* PurchaseArea() const;   // the purchase list below the sale list: buyers only
    QPushButton* AddButton() const;  // "Добавить" to the purchase list: buyers only
    std::vector<QWidget*>
    SaleDemandButtons() const;  // "Снять заявку", "Скорректировать", "Заявка на продажу"

    const SaleDemandList& List() const { return m_list; }
    SaleDemandsGrid& Grid() const { return *m_sgSaleDemands; }
    platform::GridColumns& Columns() const { return *m_columns; }

protected:
    // Enter on a demand opens "О заявке"; Delete withdraws it where "Снять заявку" is offered.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildTop();
    QWidget* BuildFilter();
    QWidget* BuildButtons();
    void BuildMenu();
    // Shows what the list now holds.
    void Synchronise();
    // The filter row under the grid's columns as they now stand.
    void PlaceFilterRow();
    // A handler of the trader's: errors go to the default error report.
    // Runs a handler; on a failure the grid shows the list as it now stands behind the error box.
    void ReportFailures(const std::function<void()>& handler);

    void btnSaleRefreshClick();
    void btnSaleLeftClick();
    void btnSaleRightClick();
    void rbSaleClick(bool selfOnly);
    void cbSaleNewClick(bool checked);
    void sgSaleDemandsMouseUp(int column);
    void sgSaleDemandsSelectCell(int row);
    void sgSaleDemandsDblClick(const QModelIndex& index);
    void btnSaleFilterClick();
    void sgSaleFilterKeyDown();
    void btnSaleFilterClearClick();
    void btnFiltersClick();
    void pMenuSaleClick(int tag);
    void subMenuAllClick();
    void btnAboutSaleDemandClick();
    void btnDelDemandSaleClick();
    void btnAddSaleDemandClick();
    void btnEditSaleDemandClick();

    SaleDemandsContext m_context;
    SaleDemandList m_list;
    DemandActions m_actions;
    SaleDemandsModel* m_model = nullptr;
    platform::GridColumns* m_columns = nullptr;

    SaleDemandsGrid* m_sgSaleDemands = nullptr;
    SaleFilterRow* m_sgSaleFilter = nullptr;
    QPushButton* m_btnSaleLeft = nullptr;
    QPushButton* m_btnSaleRight = nullptr;
    QRadioButton* m_rbSaleAll = nullptr;
    QRadioButton* m_rbSaleSelf = nullptr;
    QCheckBox* m_cbSaleNew = nullptr;
    QLabel* m_lbCurSaleNumber = nullptr;
    QLabel* m_lbSaleCount = nullptr;
    QPushButton* m_btnSaleFilter = nullptr;
    QPushButton* m_btnSaleFilterClear = nullptr;
    QPushButton* m_btnFilters = nullptr;
    QPushButton* m_btnSaleRefresh = nullptr;
    QPushButton* m_btnDelDemandSale = nullptr;
    QPushButton* m_btnAddSaleDemand = nullptr;
    QPushButton* m_btnEditSaleDemand = nullptr;
    QPushButton* m_btnAboutSaleDemand = nullptr;
    QWidget* m_purchaseArea = nullptr;
    QMenu* m_pMenuSale = nullptr;
    std::vector<QAction*> m_copyItems;
    bool m_synchronising = false;
    AddToPurchaseList m_addToPurchaseList;
};

}  // namespace ardvion::demands
