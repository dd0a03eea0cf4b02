/*
 * Builds the demand book's tab inside the given page and hands its reload and controls to the main
 * window. The monitor adapter and the Qt windows are constructed before the tab, which takes
 * references to both, so the member order matters.
 */
#include "demands/demand_book.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace ardvion::demands {

DemandBook::DemandBook(service::CallPatterns& calls, const state::SessionValues& session,
                       const core::ReferenceData& data, session::SessionMonitor& monitor, QWidget* page)
    : m_refresh(monitor), m_windows(calls, session, data, page),
      m_tab(new SaleDemandsTab({calls, session, data, m_refresh, m_windows}, page))
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tab);
}

DemandBook::~DemandBook()
{
    // The tab is parented to the page, yet deleted here so it never outlives the members it
    // references; the QPointer is null if the page already destroyed it, and deleting null does
    // nothing.
    delete m_tab.data();
}

session::TabRefresh DemandBook::Refresh()
{
    return {.Reload = [this](bool update) { m_tab->GetSaleDemands(update); },
            .Clear = [this] { m_tab->ClearDemandGrids(); }};
}

void DemandBook::AddControls(session::SideControls& sides, session::ControlGroup& saleDemandButtons) const
{
    sides.Of(state::TraderSide::Seller).Add(m_tab->SelfOption());
    sides.Of(state::TraderSide::Buyer).Add(m_tab->PurchaseArea());
    sides.Of(state::TraderSide::Buyer).Add(m_tab->AddButton());
    for (QWidget* button : m_tab->SaleDemandButtons())
        saleDemandButtons.Add(button);
}

}  // namespace ardvion::demands
