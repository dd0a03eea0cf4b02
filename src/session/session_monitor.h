#pragma once

#include "service/call_patterns.h"
#include "session/monitor_clock.h"
#include "state/reference_loaders.h"
#include "state/session_values.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ardvion::session {

// The tabs of the main window, in their order.
enum class MainTab { Warehouses = 0, Blocks = 1, Deals = 2, Messages = 3, Deposits = 4 };
inline constexpr int MainTabCount = 5;

// What the monitor shows in the main window and asks of it. Status line texts
// go through the CallFeedback of the monitor's call patterns.
class MonitorView {
public:
    virtual ~MonitorView() = default;

    virtual void ShowExchangeDate(const std::string& text) = 0;
    virtual void ShowExchangeTime(const std::string& text) = 0;
    virtual void ShowSessionStart(const std::string& text) = 0;
    virtual void ShowStartCountdown(const std::string& text) = 0;
    virtual void SetStartCountdownVisible(bool visible) = 0;
    virtual void ShowPeriod(const std::string& text) = 0;
    virtual void SetPeriodHint(const std::string& hint) = 0;
    virtual void ShowTimeLeft(const std::string& text) = 0;

    // The purchase list's "Обновить", "Очистить список", "Удалить текущую".
    virtual void SetPurchaseListButtonsEnabled(bool enabled) = 0;
    // The seller's "Снять заявку", "Скорректировать", "Заявка на продажу".
    virtual void SetSaleDemandButtonsVisible(bool visible) = 0;

    virtual MainTab ActiveTab() const = 0;

    // The application's default error report: a box with the error's text.
    virtual void ReportError(const std::string& text) = 0;
    virtual void Warn(const std::string& text) = 0;
    // Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // Asks the window to close; it then asks FormClose whether it may.
    virtual void CloseWindow() = 0;
};

// What a tab does at a refresh tick.
struct TabRefresh {
    // Reloads the tab's list; updateNewInfo asks a full reload of the sale demands.
    std::function<void(bool updateNewInfo)> Reload;
    // Empties the list while the session's state is not known yet.
    std::function<void()> Clear;
};

bool IsActiveStage(int sessionStage);

inline constexpr int SynchroInterval = 300000;
inline constexpr int ClockInterval = 1000;
inline constexpr int RefreshInterval = 20000;
inline constexpr int UpdateNewInfoInterval = 300000;
inline constexpr int TabChangeInterval = 150;
// A design interval of the window's creation: the first tick comes a second on.
inline constexpr int FirstTickInterval = 1000;

inline constexpr const char* CloseQuestionText = "Завершить программу?";
inline constexpr const char* SessionClosedText = "Торговая сессия закрыта. Программа будет завершена!";
inline constexpr const char* NotRegisteredText = "Вы не зарегистрированы. Программа будет завершена!";

// Follows the trading session while the main window is open: the exchange
// clock, the countdowns, the period and what it allows, the refresh cycle that
// reloads the active tab, and the end of the program when the session closes
// or the trader is no longer registered. Everything runs on the user-interface
// thread from the four timers it owns.
class SessionMonitor {
public:
    // SessionMonitorState: 0 before the first refresh tick, 1 once the section
    // is set, 3 once a session-state answer has been applied.
    enum class MonitorState { NotStarted = 0, SectionSet = 1, Known = 3 };

    SessionMonitor(service::CallPatterns& calls, state::SessionValues& session,
                   state::ReferenceLoaders& loaders, MonitorView& view, MonitorClock& clock,
                   TimerFactory& timers);
    ~SessionMonitor();

    // Window creation: the timers get their first intervals and the exchange
    // clock is read once.
    void FormCreate();
    // Start-up is over: the refresh cycle begins a second later.
    void StartRefreshTimer();

    void SynchroTimerTimer();
    void CurTimerTimer();
    void ServerInfoTimerTimer();
    void UpdateNewInfoTimerTimer();
    // The active tab changed: refresh it (with a full sale-demand reload) almost at once.
    void PageControlChange();

    // Reads the session's state and applies it. Service faults land on the
    // status line; other errors reach the caller.
    void RefreshSessionState();

    // The window is asked to close: true when it may. When the session is
    // closed or the trader unregistered the user is told and it closes;
    // otherwise the user is asked. Closing stops every timer for good.
    bool FormClose();

    void SetTabRefresh(MainTab tab, TabRefresh refresh);
    // Work of every refresh tick once the session's state is known, before
    // the active tab reloads (the new-message count, the deposit summary).
    void AddTickWork(std::function<void()> work);
    // The next sale-demand reload is a full one.
    void SetUpdateNewInfo() { m_updateNewInfo = true; }

    MonitorState State() const { return m_state; }
    int RegistrationErrorCount() const { return m_registrationErrorCount; }
    bool UpdateNewInfo() const { return m_updateNewInfo; }
    core::DateTime ExchangeTime() const { return m_exchangeTime; }
    bool Closed() const { return m_closed; }

    MonitorTimer& SynchroTimer() { return *m_synchroTimer; }
    MonitorTimer& CurTimer() { return *m_curTimer; }
    MonitorTimer& ServerInfoTimer() { return *m_serverInfoTimer; }
    MonitorTimer& UpdateNewInfoTimer() { return *m_updateNewInfoTimer; }

private:
    // Runs a timer's work unless another handler of the monitor is still on
    // the stack (a message box of an earlier tick is open) or the window closed.
    void Tick(const std::function<void()>& work);
    void Synchronise();
    // Moves the clocks and countdowns on by a tick; with mayCall, reads the
    // session's state when the session has started or its time has run out.
    void MoveClock(bool mayCall);
    void RefreshCycle();
    // True when an answer was applied (the session found).
    bool Refresh();
    bool ApplySessionState(std::string response);
    void CountRegistrationFault(const std::string& faultText);
    void RequestClose();
    void ResetInterface();
    void StopTimers();
    std::int64_t ExchangeNowMs();
    void ShowTimeLeft(std::int64_t milliseconds);

    service::CallPatterns& m_calls;
    state::SessionValues& m_session;
    state::ReferenceLoaders& m_loaders;
    MonitorView& m_view;
    MonitorClock& m_clock;
    TimerFactory& m_timers;

    std::unique_ptr<MonitorTimer> m_synchroTimer;
    std::unique_ptr<MonitorTimer> m_curTimer;
    std::unique_ptr<MonitorTimer> m_serverInfoTimer;
    std::unique_ptr<MonitorTimer> m_updateNewInfoTimer;

    MonitorState m_state = MonitorState::NotStarted;
    int m_registrationErrorCount = 0;
    core::DateTime m_exchangeTime;
    std::int64_t m_exchangeOffsetMs = 0;
    bool m_updateNewInfo = true;
    std::string m_timeLeftText = "00:00:00";
    bool m_busy = false;
    bool m_closed = false;
    // The session started while the clock could not ask the exchange.
    bool m_sessionStarted = false;

    std::array<TabRefresh, MainTabCount> m_tabs;
    std::vector<std::function<void()>> m_tickWork;
};

}  // namespace ardvion::session
