/*
 * Adapts the session monitor to the RefreshControl interface. Each override forwards to the
 * monitor, which is held by reference and so must outlive this object. RefreshNow runs the
 * server-info timer handler directly.
 */
#pragma once

#include "demands/demand_actions.h"
#include "session/session_monitor.h"

namespace ardvion::demands {

// The demand book's hold on the main window's session monitor.
class MonitorRefreshControl : public RefreshControl {
public:
    explicit MonitorRefreshControl(session::SessionMonitor& monitor) : m_monitor(monitor) {}

    void StopTimers() override;
    void StartTimers(bool serverInfoToo) override;
    void SetUpdateNewInfo() override { m_monitor.SetUpdateNewInfo(); }
    void RefreshNow() override { m_monitor.ServerInfoTimerTimer(); }
    void RefreshSessionState() override;

private:
    session::SessionMonitor& m_monitor;
};

}  // namespace ardvion::demands
