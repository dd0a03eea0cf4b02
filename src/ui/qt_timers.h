#pragma once

#include "session/monitor_clock.h"

namespace ardvion::ui {

// The local wall clock.
class SystemClock : public session::MonitorClock {
public:
    core::DateTime Now() override { return core::DateTime::Now(); }
};

// The monitor's timers as QTimers of the user-interface thread.
class QtTimerFactory : public session::TimerFactory {
public:
    std::unique_ptr<session::MonitorTimer> Create(std::function<void()> onTick) override;
    std::unique_ptr<session::MonitorTimer> CreateClock(std::function<void()> onTick) override;
    bool WaitingForCall() const override;
};

}  // namespace ardvion::ui
