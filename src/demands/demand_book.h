#pragma once

#include "demands/demand_windows.h"
#include "demands/monitor_refresh.h"
#include "demands/sale_demands_tab.h"
#include "session/side_controls.h"

#include <QPointer>

namespace ardvion::demands {

// The demand book in the main window: the "Склады" tab in its page, its reload
// in the refresh cycle, and its controls in the window's side and period
// groups. The tab lives as long as the book.
class DemandBook {
public:
    DemandBook(service::CallPatterns& calls, const state::SessionValues& session,
               const core::ReferenceData& data, session::SessionMonitor& monitor, QWidget* page);
    ~DemandBook();
    DemandBook(const DemandBook&) = delete;
    DemandBook& operator=(const DemandBook&) = delete;

    SaleDemandsTab& Tab() const { return *m_tab; }
    // What the refresh cycle does with the tab: GetSaleDemands, or ClearDemandGrids
    // while the session's state is unknown.
    session::TabRefresh Refresh();
    // "Свои" to the seller's controls, the purchase list and "Добавить" to the
    // buyer's, and the seller's three demand buttons to the group the period shows.
    void AddControls(session::SideControls& sides, session::ControlGroup& saleDemandButtons) const;
    // The goods information of any demand, for the block tab.
    void ShowDemandInfo(int demandId) { m_tab->ShowDemandInfo(demandId); }

private:
    MonitorRefreshControl m_refresh;
    QtDemandWindows m_windows;
    QPointer<SaleDemandsTab> m_tab;
};

}  // namespace ardvion::demands
