/*
 * Forwards refresh requests to the session monitor by switching its synchro, update-new-info and
 * server-info timers and by asking it to refresh its session state.
 */
#include "demands/monitor_refresh.h"

namespace ardvion::demands {

void MonitorRefreshControl::StopTimers()
{
    m_monitor.SynchroTimer().SetEnabled(false);
    m_monitor.ServerInfoTimer().SetEnabled(false);
    m_monitor.UpdateNewInfoTimer().SetEnabled(false);
}

void MonitorRefreshControl::StartTimers(bool serverInfoToo)
{
    m_monitor.SynchroTimer().SetEnabled(true);
    m_monitor.UpdateNewInfoTimer().SetEnabled(true);
    if (serverInfoToo)
        m_monitor.ServerInfoTimer().SetEnabled(true);
}

void MonitorRefreshControl::RefreshSessionState()
{
    // A monitor that has not started is not asked to refresh.
    if (m_monitor.State() != session::SessionMonitor::MonitorState::NotStarted)
        m_monitor.RefreshSessionState();
}

}  // namespace ardvion::demands
