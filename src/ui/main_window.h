#pragma once

#include "blocks/block_book.h"
#include "startup/components.h"
#include "core/reference_data.h"
#include "deals/deals_desk.h"
#include "demands/demand_book.h"
#include "messages/message_frame.h"
#include "service/call_patterns.h"
#include "session/deposits.h"
#include "session/session_binding.h"
#include "session/session_monitor.h"
#include "session/side_controls.h"
#include "state/reference_loaders.h"
#include "state/session_values.h"

#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>

class QLabel;

namespace ardvion::session {
class DepositsGrid;
}

namespace ardvion::platform {
class LayoutMemory;
}

namespace ardvion::ui {

class PageControl;

// What the main window works with. The clock and the timers are the system's
// unless a test brings its own.
struct MainWindowContext {
    service::ITARN_SERV_WH& Service;
    state::SessionValues& Session;
    core::ReferenceData& Data;
    // Asks the application to end once control returns to the event loop.
    std::function<void()> Terminate;
    session::MonitorClock* Clock = nullptr;
    session::TimerFactory* Timers = nullptr;
    // Where the trader's arrangement of the window is kept between runs; none
    // when empty.
    std::filesystem::path LayoutFile = {};
};

// The main window: the session header with its clocks, the five tabs, the
// status line. The session monitor it owns follows the session and drives the
// refresh of the active tab; the tabs of the trading lists plug their reloads
// and their side- and period-dependent controls into it.
class TFMain : public QMainWindow,
               public startup::MainWindow,
               public service::CallFeedback,
               private session::MonitorView {
public:
    // Creating the window reads the exchange's clock once.
    explicit TFMain(MainWindowContext context, QWidget* parent = nullptr);
    ~TFMain() override;

    // Start-up, in its order.
    void SetSessionForTrader() override;
    void LoadReferenceData() override;
    void GetSalerBuyer() override;
    void GetCurDeposit() override;
    void StartRefreshTimer() override;
    void SetCaption(const std::string& caption) override;
    void Show() override;

    // The status line lbCurrentState, and the error box of the call patterns.
    void ShowStatus(const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;

    void RefreshDeposits();
    void RefreshActiveTab();

    // Where the tabs plug in.
    QWidget* Tab(session::MainTab tab) const;
    session::SideControls& SideControls() { return m_sideControls; }
    // The seller's "Снять заявку", "Скорректировать", "Заявка на продажу".
    session::ControlGroup& SaleDemandButtons() { return m_saleDemandButtons; }
    // The purchase list's "Обновить", "Очистить список", "Удалить текущую".
    session::ControlGroup& PurchaseListButtons() { return m_purchaseListButtons; }
    session::SessionMonitor& Monitor() { return *m_monitor; }
    // The "Склады" tab; its ShowDemandInfo serves the block tab too.
    demands::DemandBook& DemandBook() { return *m_demandBook; }
    deals::DealsDesk& DealsDesk() { return *m_dealsDesk; }
    // The purchase list and "Торги".
    blocks::BlockBook& BlockBook() { return *m_blockBook; }
    service::CallPatterns& Calls() { return m_calls; }
    // The "Сообщения" tab.
    messages::TFMessage& Messages() { return *m_messages; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildHeader(QWidget* header);
    void BuildTabs();
    void BuildMessages(const state::SessionValues& session);
    void LoadMessageTraders();
    void SetActiveTab(int index);
    void pageControlChange();
    void FileExitExecute();
    // The window, its grids' columns and the sale list's choices as the trader left them.
    void RestoreLayout();
    void RememberLayout();

    // session::MonitorView
    void ShowExchangeDate(const std::string& text) override;
    void ShowExchangeTime(const std::string& text) override;
    void ShowSessionStart(const std::string& text) override;
    void ShowStartCountdown(const std::string& text) override;
    void SetStartCountdownVisible(bool visible) override;
    void ShowPeriod(const std::string& text) override;
    void SetPeriodHint(const std::string& hint) override;
    void ShowTimeLeft(const std::string& text) override;
    void SetPurchaseListButtonsEnabled(bool enabled) override;
    void SetSaleDemandButtonsVisible(bool visible) override;
    session::MainTab ActiveTab() const override;
    void ReportError(const std::string& text) override;
    void Warn(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void CloseWindow() override;

    state::SessionValues& m_session;
    std::function<void()> m_terminate;
    std::unique_ptr<session::MonitorClock> m_ownClock;
    std::unique_ptr<session::TimerFactory> m_ownTimers;
    std::unique_ptr<platform::LayoutMemory> m_layout;

    QLabel* m_lbSessionName = nullptr;
    QLabel* m_lbSalerBuyerState = nullptr;
    QLabel* m_lbExchangeDate = nullptr;
    QLabel* m_lbExchangeTime = nullptr;
    QLabel* m_lblSessionStart = nullptr;
    QLabel* m_lblSessionStartRemainder1 = nullptr;
    QLabel* m_lblSessionStartRemainder = nullptr;
    QLabel* m_lbSessionState = nullptr;
    QLabel* m_lbSessionRemaind = nullptr;
    QLabel* m_lbCurrentState = nullptr;
    PageControl* m_pageControl = nullptr;
    session::DepositsGrid* m_sgDeposits = nullptr;
    bool m_switchingTabs = false;

    session::SideControls m_sideControls;
    session::ControlGroup m_saleDemandButtons;
    session::ControlGroup m_purchaseListButtons;

    service::CallPatterns m_calls;
    state::ReferenceLoaders m_loaders;
    session::SessionBinding m_binding;
    session::FirmDeposits m_deposits;
    std::unique_ptr<session::SessionMonitor> m_monitor;
    std::unique_ptr<demands::DemandBook> m_demandBook;
    std::unique_ptr<deals::DealsDesk> m_dealsDesk;
    messages::TFMessage* m_messages = nullptr;
    std::unique_ptr<blocks::BlockBook> m_blockBook;
};

}  // namespace ardvion::ui
