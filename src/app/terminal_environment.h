#pragma once

#include "app/startup.h"
#include "core/reference_data.h"
#include "platform/call_wait.h"
#include "service/trading_client.h"
#include "state/session_values.h"

#include <memory>

class QWidget;

namespace ardvion::ui {
class TFMain;
}

namespace ardvion::app {

// The real components of the terminal behind start-up's interfaces: the
// server directory, the update check, the login, the notices, the main window
// and the session dialog, all reaching the exchange over the network.
class TerminalEnvironment : public StartupEnvironment {
public:
    explicit TerminalEnvironment(state::SessionValues& session);
    ~TerminalEnvironment() override;

    // The start-up sequence whose results (directory paths, proxy, CA file)
    // the trading client is set up from when the main window is created.
    void Follow(const TClientDataModule& sequence) { m_sequence = &sequence; }

    startup::PathLoader& Directory() override { return *m_directory; }
    startup::UpdateComp& Update() override { return *m_update; }
    startup::ClientLogin& Login() override { return *m_login; }
    startup::MessageBoard& Notices() override { return *m_notices; }
    startup::MainWindow& CreateMainWindow() override;
    std::unique_ptr<startup::SessionChoice> CreateSessionChoice() override;

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void Terminate() override;

    // True once Terminate() was called: the program is to end.
    bool Terminating() const { return m_terminating; }

private:
    state::SessionValues& m_session;
    const TClientDataModule* m_sequence = nullptr;
    bool m_terminating = false;

    std::unique_ptr<startup::PathLoader> m_directory;
    std::unique_ptr<startup::UpdateComp> m_update;
    std::unique_ptr<startup::ClientLogin> m_login;
    std::unique_ptr<startup::MessageBoard> m_notices;

    core::ReferenceData m_referenceData;
    std::unique_ptr<service::TradingClient> m_trading;
    // What the windows call: the client, waited for without freezing them.
    std::unique_ptr<platform::WaitingTradingService> m_waitedTrading;
    std::unique_ptr<ui::TFMain> m_mainWindow;
};

}  // namespace ardvion::app
