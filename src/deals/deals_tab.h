#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "deals/deals_book.h"
#include "demands/demand_actions.h"
#endif

#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ardvion::platform {
class GridColumns;
}

namespace ardvion::deals {

class DealsModel;

// What the tab works with; the refresh control and the windows outlive it.
struct DealsContext {
    service::CallPatterns& Calls;
    const state::SessionValues& Session;
    const core::ReferenceData& Data;
    demands::RefreshControl& Refresh;
    demands::DemandWindows& Windows;
    std::filesystem::path DocumentsFolder;  // where confirmations are saved
};

// The "Сделки" tab: the deals of the session page by page, all or own, with the
// filter row and its saved filters, the total in a chosen currency, the goods
// information of a deal, and the confirmations of one deal or of the page's own.
class DealsTab : public QWidget {
    Q_OBJECT
public:
    explicit DealsTab(DealsContext context, QWidget* parent = nullptr);
    ~DealsTab() override;

    // The reload of the refresh cycle; errors reach the caller.
    void GetDeals();

    const DealsBook& Book() const { return m_book; }
    QTableView& Grid() const { return *m_sgDeals; }
    platform::GridColumns& Columns() const { return *m_columns; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* BuildTop();
    QWidget* BuildFilter();
    QWidget* BuildButtons();
    void Synchronise();
    void PlaceFilterRow();
    // A handler of the trader's: errors go to the default error report.
    void ReportFailures(const std::function<void()>& handler);
    // The status line and a message box.
    void ShowRefusal(const std::string& text);
    void TakeFilterCells();

    void rbDealsClick(bool selfOnly);
    void btnDealsLeftClick();
    void btnDealsRightClick();
    void cbValutaChange();
    void btnDealsFilterClick();
    void btnDealsFilterClearClick();
    void btnFavDealsFilterAddClick();
    void pmFavDealsFilterItemClick(QAction* item);
    void btnCreateDealListClick();
    void btnCreateDealsListClick();
    void sgDealsDblClick(const QModelIndex& index);

    DealsContext m_context;
    DealsBook m_book;
    DealsModel* m_model = nullptr;

    QTableView* m_sgDeals = nullptr;
    std::array<QLineEdit*, 4> m_sgDealsFilter{};
    platform::GridColumns* m_columns = nullptr;
    QWidget* m_filterArea = nullptr;
    QWidget* m_filterRow = nullptr;
    QRadioButton* m_rbDealsAll = nullptr;
    QRadioButton* m_rbDealsSelf = nullptr;
    QPushButton* m_btnDealsLeft = nullptr;
    QPushButton* m_btnDealsRight = nullptr;
    QComboBox* m_cbValuta = nullptr;
    QLabel* m_lbDealsCount = nullptr;
    QLabel* m_lbDealsSum = nullptr;
    QPushButton* m_btnDealsFilter = nullptr;
    QPushButton* m_btnDealsFilterClear = nullptr;
    QPushButton* m_btnFavDealsFilterAdd = nullptr;
    QPushButton* m_btnFavDealsFilter = nullptr;
    QMenu* m_pmFavDealsFilter = nullptr;
    QPushButton* m_btnCreateDealList = nullptr;
    QPushButton* m_btnCreateDealsList = nullptr;
    // True while a right-button release triggers a menu item: it deletes the
    // favourite; any other way of choosing applies it.
    bool m_deletingFavourite = false;
};

}  // namespace ardvion::deals
