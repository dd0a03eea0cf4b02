#pragma once

#include "blocks/blocks_tab.h"
#include "blocks/purchase_area.h"
#include "demands/demand_book.h"
#include "session/monitor_clock.h"
#include "session/session_monitor.h"
#include "session/side_controls.h"

#include <QPointer>

#include <memory>

namespace ardvion::blocks {

struct BlockBookContext {
    service::ITARN_SERV_WH& Service;
    service::CallFeedback& Feedback;
    const state::SessionValues& Session;
    const core::ReferenceData& Data;
    session::SessionMonitor& Monitor;
    session::TimerFactory& Timers;
    demands::DemandBook& Demands;
    QWidget* BlocksPage;
    std::vector<QPixmap> Pictures;
    std::function<bool()> BlocksTabActive;
    std::function<void()> ShowBlocksTab;
};

// The blocks in the main window: the purchase list under the sale list, the
// "Торги" tab with its reload in the refresh cycle and its 1-second countdown.
class BlockBook {
public:
    explicit BlockBook(BlockBookContext context);
    ~BlockBook();
    BlockBook(const BlockBook&) = delete;
    BlockBook& operator=(const BlockBook&) = delete;

    PurchaseArea& Purchase() const { return *m_purchase; }
    BlocksTab& Tab() const { return *m_tab; }
    session::TabRefresh Refresh();
    // The purchase list's "Обновить", "Очистить список", "Удалить текущую" to the period's group.
    void AddControls(session::ControlGroup& purchaseListButtons) const;
    // The trader's side is known: the button tables follow it.
    void SideKnown();
    // The dictionaries arrived: the goods captions of the grids.
    void LabelsLoaded();

private:
    QPointer<PurchaseArea> m_purchase;
    QPointer<BlocksTab> m_tab;
    std::unique_ptr<session::MonitorTimer> m_countdown;
};

}  // namespace ardvion::blocks
