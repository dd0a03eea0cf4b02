/*
 * Puts the deals tab into its page with no margins, builds it with the desk's own refresh control
 * and windows, and gives the refresh cycle a reload that fetches the tab's current page again.
 */
#include "deals/deals_desk.h"

#include <QVBoxLayout>

namespace ardvion::deals {

DealsDesk::DealsDesk(service::CallPatterns& calls, const state::SessionValues& session,
                     const core::ReferenceData& data, session::SessionMonitor& monitor,
                     std::filesystem::path documentsFolder, QWidget* page)
    : m_refresh(monitor), m_windows(calls, session, data, page),
      m_tab(new DealsTab({calls, session, data, m_refresh, m_windows, std::move(documentsFolder)}, page))
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tab);
}

DealsDesk::~DealsDesk()
{
    // QPointer turns null when the page has already deleted its child tab, and deleting null does
    // nothing.
    delete m_tab.data();
}

session::TabRefresh DealsDesk::Refresh()
{
    // The reload ignores its flag; no Clear step is given.
    return {.Reload = [this](bool) { m_tab->GetDeals(); }, .Clear = {}};
}

}  // namespace ardvion::deals
