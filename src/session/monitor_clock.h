#pragma once

#include "core/date_time.h"

#include <functional>
#include <memory>
#include <utility>

namespace ardvion::session {

// The local wall clock the session monitor reads; tests put a clock of their
// own here so that minutes of session pass in milliseconds.
class MonitorClock {
public:
    virtual ~MonitorClock() = default;
    virtual core::DateTime Now() = 0;
};

// A repeating timer of the main window, firing on the user-interface thread.
class MonitorTimer {
public:
    virtual ~MonitorTimer() = default;
    virtual bool Enabled() const = 0;
    // Enabling a running timer changes nothing; disabling forgets the pending tick.
    virtual void SetEnabled(bool enabled) = 0;
    virtual int Interval() const = 0;
    // Milliseconds; a running timer starts counting the new interval from now.
    virtual void SetInterval(int milliseconds) = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    // A disabled timer that calls onTick at every tick. Its handler may call
    // the exchange, so while a trading call is waited for its tick is held back
    // and comes once the call has ended.
    virtual std::unique_ptr<MonitorTimer> Create(std::function<void()> onTick) = 0;
    // A timer that keeps ticking while a trading call is waited for, for the
    // clocks of the window; its handler must then leave the exchange alone.
    virtual std::unique_ptr<MonitorTimer> CreateClock(std::function<void()> onTick)
    {
        return Create(std::move(onTick));
    }
    // True while a trading call is waited for.
    virtual bool WaitingForCall() const { return false; }
};

}  // namespace ardvion::session
