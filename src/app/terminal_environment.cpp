/*
 * Supplies the real components behind StartupEnvironment. The constructor creates the directory
 * loader, the update check, the login with signature-based listing and signing, and the message
 * board. CreateMainWindow builds the trading client from the directory and CA file of the followed
 * start-up sequence and the session's login values, wraps it in a waiting service and builds the
 * main window on that service. Follow must be called before CreateMainWindow, which reads
 * m_sequence.
 */
#include "app/terminal_environment.h"

#include "app/signature_login.h"
#include "directory/path_loader.h"
#include "directory/update_comp.h"
#include "login/client_login.h"
#include "messages/message_board.h"
#include "platform/message_boxes.h"
#include "platform/paths.h"
#include "service/soap_value.h"
#include "session/sessions_dialog.h"
#include "ui/main_window.h"

#include <QCoreApplication>
#include <QTimer>

namespace ardvion::app {

// The certificate listing and the signer both get default SignatureSettings.
TerminalEnvironment::TerminalEnvironment(state::SessionValues& session)
    : m_session(session), m_directory(std::make_unique<directory::TPathLoader>()),
      m_update(std::make_unique<directory::TUpdateComp>()),
      m_login(std::make_unique<login::TClientLogin>(std::make_shared<SignatureCertificateListing>(),
                                                    std::make_shared<SignatureSigner>())),
      m_notices(std::make_unique<messages::TMessageBoard>())
{
}

TerminalEnvironment::~TerminalEnvironment() = default;

startup::MainWindow& TerminalEnvironment::CreateMainWindow()
{
    // A window of an earlier session goes before the client it calls.
    m_mainWindow.reset();
    // m_sequence is read without a check, so Follow has to have been called.
    const startup::PathLoaderProperties& directory = m_sequence->Directory();
    service::TransportSettings transport;
    transport.proxy = {directory.Proxy.Server, directory.Proxy.User, directory.Proxy.Password};
    transport.extraCaFile = m_sequence->Settings().CAFile;
    m_trading = std::make_unique<service::TradingClient>(transport);
    m_trading->SetBasePath(directory.BasePath);
    // The credentials are the session key, the login time and the local UTC offset at that time,
    // in minutes.
    m_trading->SetCredentials(
        {m_session.SessionKey, m_session.LoginTime, service::LocalUtcOffsetMinutes(m_session.LoginTime)});

    m_mainWindow.reset();
    m_waitedTrading = std::make_unique<platform::WaitingTradingService>(*m_trading);
    const StartupFiles& files = m_sequence->Files();
    // Clock and Timers are passed as null; the layout file sits in the same folder as the per-user
    // settings file.
    m_mainWindow = std::make_unique<ui::TFMain>(ui::MainWindowContext{
        .Service = *m_waitedTrading,
        .Session = m_session,
        .Data = m_referenceData,
        .Terminate = [this] { Terminate(); },
        .Clock = nullptr,
        .Timers = nullptr,
        .LayoutFile =
            platform::UserSettingsFile(files.ApplicationData, files.Executable).parent_path() / "layout.ini"});
    return *m_mainWindow;
}

std::unique_ptr<startup::SessionChoice> TerminalEnvironment::CreateSessionChoice()
{
    // The dialog calls through the same waiting service as the main window, so CreateMainWindow
    // has to run first.
    return std::make_unique<session::TFSessions>(*m_waitedTrading, m_session);
}

void TerminalEnvironment::ShowMessage(const std::string& text)
{
    platform::Messages().Inform(nullptr, QString::fromStdString(text));
}

void TerminalEnvironment::ShowError(const std::string& text)
{
    platform::Messages().Error(nullptr, QString::fromStdString(text));
}

void TerminalEnvironment::Terminate()
{
    m_terminating = true;
    // Ends the event loop once it runs; before it runs, main() sees Terminating().
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

}  // namespace ardvion::app
