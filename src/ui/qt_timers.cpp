/*
 * Monitor timers built on QTimer. An ordinary timer from Create holds back ticks while
 * platform::WaitingForCall reports a call in progress and delivers a single one when it ends. A
 * clock timer from CreateClock ticks regardless.
 */
#include "ui/qt_timers.h"

#include "platform/call_wait.h"

#include <QTimer>

#include <utility>

namespace ardvion::ui {

namespace {

class QtMonitorTimer : public session::MonitorTimer {
public:
    QtMonitorTimer(std::function<void()> onTick, bool ticksWhileWaiting)
        : m_onTick(std::move(onTick)), m_ticksWhileWaiting(ticksWhileWaiting)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }

    bool Enabled() const override { return m_timer.isActive(); }
    // Starting only an inactive timer keeps a running one on its schedule. Stopping also drops a
    // tick that is being held for the end of a wait.
    void SetEnabled(bool enabled) override
    {
        if (!enabled) {
            m_timer.stop();
            m_tickHeld = false;
        } else if (!m_timer.isActive()) {
            m_timer.start();
        }
    }
    int Interval() const override { return m_timer.interval(); }
    // QTimer restarts a running timer with the new interval.
    void SetInterval(int milliseconds) override { m_timer.setInterval(milliseconds); }

private:
    void Tick()
    {
        if (m_ticksWhileWaiting || !platform::WaitingForCall()) {
            m_onTick();
            return;
        }
        // However many ticks fall into the wait, one comes after it.
        if (std::exchange(m_tickHeld, true))
            return;
        platform::WhenNotWaiting(&m_timer, [this] {
            // The flag may have been cleared by SetEnabled(false) meanwhile; a timer disabled
            // during the wait then stays silent.
            if (std::exchange(m_tickHeld, false))
                m_onTick();
        });
    }

    QTimer m_timer;
    std::function<void()> m_onTick;
    bool m_ticksWhileWaiting;
    bool m_tickHeld = false;
};

}  // namespace

std::unique_ptr<session::MonitorTimer> QtTimerFactory::Create(std::function<void()> onTick)
{
    return std::make_unique<QtMonitorTimer>(std::move(onTick), false);
}

std::unique_ptr<session::MonitorTimer> QtTimerFactory::CreateClock(std::function<void()> onTick)
{
    return std::make_unique<QtMonitorTimer>(std::move(onTick), true);
}

bool QtTimerFactory::WaitingForCall() const
{
    return platform::WaitingForCall();
}

}  // namespace ardvion::ui
