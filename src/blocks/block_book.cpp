/*
 * Builds the blocks tab and the purchase area inside pages supplied by the context, wiring them to
 * the session monitor and the demand book through callbacks. A one-second timer drives the tab's
 * countdown. Both widgets are held by QPointer and deleted explicitly in the destructor, after the
 * timer.
 */
#include "blocks/block_book.h"

#include <QVBoxLayout>

namespace ardvion::blocks {

BlockBook::BlockBook(BlockBookContext context)
{
    session::SessionMonitor& monitor = context.Monitor;
    demands::DemandBook& demands = context.Demands;
    // The callbacks capture the monitor and the demand book by reference, so both must outlive the
    // tab.
    m_tab = new BlocksTab({context.Service, context.Feedback, context.Session, context.Data, context.Pictures,
                           [&monitor] {
                               // The session state is refreshed only when the monitor already
                               // knows it.
                               if (monitor.State() == session::SessionMonitor::MonitorState::Known)
                                   monitor.RefreshSessionState();
                           },
                           [&demands](int demandId) { demands.ShowDemandInfo(demandId); },
                           [&monitor] { monitor.SetUpdateNewInfo(); },
                           [&demands] { return demands.Tab().List().SelectedSaleDemandId(); }},
                          context.BlocksPage);
    auto* tabLayout = new QVBoxLayout(context.BlocksPage);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(m_tab);

    QWidget* area = context.Demands.Tab().PurchaseArea();
    m_purchase = new PurchaseArea(context.Service, context.Feedback, context.Session, context.Data,
                                  context.Demands.Tab(),
                                  {[tab = m_tab, show = context.ShowBlocksTab] {
                                       if (show)
                                           show();
                                       tab->ShowCreatedBlock();
                                   },
                                   [tab = m_tab] { tab->RefreshBuyBlocks(); }},
                                  area);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_purchase);

    m_countdown = context.Timers.Create([tab = m_tab, active = context.BlocksTabActive] {
        // Ticks only while the tab still exists and, when an activity test is given, only while it
        // reports the tab active.
        if (tab && (!active || active()))
            tab->Tick();
    });
    m_countdown->SetInterval(1000);
    m_countdown->SetEnabled(true);
}

BlockBook::~BlockBook()
{
    // The timer goes first, so its callback cannot reach a tab that is being deleted.
    m_countdown.reset();
    delete m_purchase.data();
    delete m_tab.data();
}

session::TabRefresh BlockBook::Refresh()
{
    // The reload ignores its bool argument, and Clear is left empty.
    return {.Reload = [this](bool) { m_tab->Reload(); }, .Clear = {}};
}

void BlockBook::AddControls(session::ControlGroup& purchaseListButtons) const
{
    for (QWidget* button : m_purchase->ListButtons())
        purchaseListButtons.Add(button);
}

void BlockBook::SideKnown()
{
    m_tab->SideKnown();
}

void BlockBook::LabelsLoaded()
{
    m_purchase->SetGoodsLabels();
    m_tab->SetGoodsLabels();
}

}  // namespace ardvion::blocks
