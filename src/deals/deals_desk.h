#pragma once

#include "deals/deals_tab.h"
#include "demands/demand_windows.h"
#include "demands/monitor_refresh.h"

#include <QPointer>

namespace ardvion::deals {

// The deals tab in the main window: the tab in its page and its reload in the
// refresh cycle while it is the active tab. The tab lives as long as the desk.
class DealsDesk {
public:
    DealsDesk(service::CallPatterns& calls, const state::SessionValues& session, const core::ReferenceData& data,
              session::SessionMonitor& monitor, std::filesystem::path documentsFolder, QWidget* page);
    ~DealsDesk();
    DealsDesk(const DealsDesk&) = delete;
    DealsDesk& operator=(const DealsDesk&) = delete;

    DealsTab& Tab() const { return *m_tab; }
    session::TabRefresh Refresh();

private:
    demands::MonitorRefreshControl m_refresh;
    demands::QtDemandWindows m_windows;
    QPointer<DealsTab> m_tab;
};

}  // namespace ardvion::deals
