#include "ui/qt_timers.h"

#include <QTimer>

namespace ardvion::ui {

namespace {

class QtMonitorTimer : public session::MonitorTimer {
public:
    explicit QtMonitorTimer(std::function<void()> onTick)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [onTick = std::move(onTick)] { onTick(); });
    }

    bool Enabled() const override { return m_timer.isActive(); }
    void SetEnabled(bool enabled) override
    {
        if (!enabled)
            m_timer.stop();
        else if (!m_timer.isActive())
            m_timer.start();
    }
    int Interval() const override { return m_timer.interval(); }
    // QTimer restarts a running timer with the new interval.
    void SetInterval(int milliseconds) override { m_timer.setInterval(milliseconds); }

private:
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<session::MonitorTimer> QtTimerFactory::Create(std::function<void()> onTick)
{
    return std::make_unique<QtMonitorTimer>(std::move(onTick));
}

}  // namespace ardvion::ui
