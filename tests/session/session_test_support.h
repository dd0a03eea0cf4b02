/*
 * Test helpers for the session tests. Record builds response text. ScriptedService logs every call
 * in order and answers each operation with its latest script, set by Answer, Refuse, Fault or
 * Unreachable. RecordedFeedback keeps the status line and the error boxes. FakeScheduler keeps
 * time in whole milliseconds; its timers register with it when created and leave when destroyed,
 * and Advance fires every due timer, earliest first.
 */
#pragma once

// A trading service that answers from scripts, and a clock whose timers fire
// as the test moves time on, so that minutes of a session pass at once.

#include "core/codec.h"
#include "core/date_time.h"
#include "service/call_patterns.h"
#include "service/errors.h"
#include "service/trading_service.h"
#include "session/monitor_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ardvion::session::test_support {

using service::TradingOperation;
using service::TradingReply;

// One response record made of KEY=value fields.
inline std::string Record(std::initializer_list<std::pair<std::string, std::string>> fields)
{
    // Fields are joined by FieldSeparator and the record ends with RecordSeparator, so an empty
    // list gives only the record separator.
    std::string text;
    for (const auto& [key, value] : fields) {
        if (!text.empty())
            text += core::FieldSeparator;
        text += key + "=" + value;
    }
    return text + core::RecordSeparator;
}

// Answers each operation by its script; an operation without one faults.
class ScriptedService : public service::ITARN_SERV_WH {
public:
    using Script = std::function<TradingReply(const std::string& request)>;

    // One script per operation; a later call to Answer, Refuse, Fault or Unreachable replaces the
    // earlier one.
    std::map<TradingOperation, Script> scripts;
    // Every call in order, with its request text; clock reads are logged with an empty request.
    std::vector<std::pair<TradingOperation, std::string>> calls;
    // Read by GetTimeAsDouble; it may throw to script a failed synchronisation.
    std::function<double()> exchangeClock = [] { return 0.0; };

    void Answer(TradingOperation op, std::string response)
    {
        // Each call gets the same response, whatever the request.
        scripts[op] = [response = std::move(response)](const std::string&) {
            return TradingReply{.Result = true, .Response = response, .ErrMsg = "", .ErrCode = 0};
        };
    }
    // The error code defaults to 1 unless a test gives one.
    void Refuse(TradingOperation op, std::string errMsg, int errCode = 1)
    {
        scripts[op] = [errMsg = std::move(errMsg), errCode](const std::string&) {
            return TradingReply{.Result = false, .Response = "", .ErrMsg = errMsg, .ErrCode = errCode};
        };
    }
    void Fault(TradingOperation op, std::string text)
    {
        scripts[op] = [text = std::move(text)](const std::string&) -> TradingReply {
            throw service::ServiceFault(text);
        };
    }
    void Unreachable(TradingOperation op)
    {
        scripts[op] = [](const std::string&) -> TradingReply {
            throw service::TransportError("Не удалось соединиться с сервером",
                                          service::TransportFailure::CouldNotConnect);
        };
    }

    std::size_t Count(TradingOperation op) const
    {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [op](const auto& call) { return call.first == op; }));
    }
    // Returns a marker text instead of throwing, so a failed comparison shows what was missing.
    std::string LastRequest(TradingOperation op) const
    {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->first == op)
                return call->second;
        return "<no call>";
    }

    TradingReply CallText(TradingOperation op, const std::string& request) override
    {
        // Logged before the script lookup, so a call that has no script is counted too.
        calls.emplace_back(op, request);
        const auto script = scripts.find(op);
        if (script == scripts.end())
            throw service::ServiceFault("нет ответа для " + std::string(service::OperationName(op)));
        return script->second(request);
    }
    // Commands go through the same scripts and log as text calls.
    TradingReply CallCommand(TradingOperation op, const std::string& request) override
    {
        return CallText(op, request);
    }
    // Always empty replies.
    service::SaleDemandsReply GetMetalSaleDemands(const std::string&) override { return {}; }
    service::DealsPagesReply GetDealsPages(const std::string&) override { return {}; }
    double GetTimeAsDouble() override
    {
        // Logged before exchangeClock runs, so a clock read that throws still counts.
        calls.emplace_back(TradingOperation::GetTimeAsDouble, "");
        return exchangeClock();
    }
    TradingReply ResetInterface() override { return CallText(TradingOperation::ResetInterface, ""); }
};

// The status line and the error box of the call patterns.
class RecordedFeedback : public service::CallFeedback {
public:
    std::string status = "___";
    std::vector<std::string> statusHistory;
    std::vector<std::string> errorBoxes;

    void ShowStatus(const std::string& text) override
    {
        status = text;
        statusHistory.push_back(text);
    }
    void ShowErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
};

// 24 × 60 × 60 × 1000 = 86,400,000 milliseconds.
inline constexpr std::int64_t MsPerDay = 86400000;

inline core::DateTime At(int year, int month, int day, int hour, int minute, int second, int millisecond = 0)
{
    return *core::DateTime::FromFields({year, month, day, hour, minute, second, millisecond});
}

// A local clock standing still until the test moves it, and timers that fire
// in time order as it moves.
class FakeScheduler : public MonitorClock, public TimerFactory {
public:
    // Day fractions become whole milliseconds, rounded to the nearest.
    explicit FakeScheduler(core::DateTime start) : m_nowMs(std::llround(start.Days() * MsPerDay)) {}

    core::DateTime Now() override { return core::DateTime(static_cast<double>(m_nowMs) / MsPerDay); }

    std::unique_ptr<MonitorTimer> Create(std::function<void()> onTick) override
    {
        return std::make_unique<Timer>(*this, std::move(onTick));
    }
    // What the clock's handler hears; the timers here fire whatever it says.
    bool WaitingForCall() const override { return waitingForCall; }
    bool waitingForCall = false;

    // Moves the clock on, firing every tick that falls due on the way.
    void Advance(std::chrono::milliseconds duration)
    {
        const std::int64_t target = m_nowMs + duration.count();
        // Each round takes the earliest timer due by the target, so timers fire in time order and
        // a timer may fire several times within one Advance.
        while (Timer* next = NextDue(target)) {
            m_nowMs = next->due;
            // The next due time is set before the handler runs, so the handler can still change
            // the interval or disable the timer. An interval of 0 still moves on by 1 ms, so the
            // loop cannot repeat at the same instant.
            next->due = m_nowMs + std::max(1, next->interval);
            next->onTick();
        }
        // Time always ends at the target, even when no timer fired.
        m_nowMs = target;
    }

private:
    struct Timer : MonitorTimer {
        Timer(FakeScheduler& owner, std::function<void()> tick) : scheduler(owner), onTick(std::move(tick))
        {
            scheduler.m_timers.push_back(this);
        }
        // A timer leaves the list when it is destroyed, so a destroyed monitor's timers never fire
        // again.
        ~Timer() override { std::erase(scheduler.m_timers, this); }

        bool Enabled() const override { return enabled; }
        void SetEnabled(bool on) override
        {
            // Enabling a stopped timer starts a full interval from now; enabling a running one
            // keeps its due time.
            if (on && !enabled)
                due = scheduler.m_nowMs + interval;
            enabled = on;
        }
        int Interval() const override { return interval; }
        void SetInterval(int milliseconds) override
        {
            interval = milliseconds;
            // Setting the interval restarts the period from now, whether or not the timer is
            // enabled.
            due = scheduler.m_nowMs + interval;
        }

        FakeScheduler& scheduler;
        std::function<void()> onTick;
        bool enabled = false;
        int interval = 0;
        std::int64_t due = 0;
    };

    Timer* NextDue(std::int64_t target)
    {
        // Ties go to the timer registered first, because only an earlier due time replaces the
        // pick.
        Timer* next = nullptr;
        for (Timer* timer : m_timers)
            if (timer->enabled && timer->due <= target && (!next || timer->due < next->due))
                next = timer;
        return next;
    }

    // The current time in whole milliseconds, on the same day scale as DateTime.
    std::int64_t m_nowMs;
    std::vector<Timer*> m_timers;
};

}  // namespace ardvion::session::test_support
