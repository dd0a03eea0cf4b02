/*
 * Runs the terminal's start-up in a fixed order: instance lock, program settings, proxy, server
 * directory dialog, saving the per-user proxy, update check, login, notices, main window, session
 * choice and the main window's first loads. A step that fails or is cancelled goes through End,
 * which asks the environment to terminate and returns false. Any std::exception thrown on the way
 * is shown as an error and ends the same way. Paths, proxy and menu caption travel in m_directory,
 * and the login's results go into the shared SessionValues.
 */
#include "app/startup.h"

#include "core/version.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "startup/service_paths.h"
#include "state/session_values.h"
#include "state/trader_role.h"

#include <chrono>
#include <exception>
#include <optional>

namespace ardvion::app {

namespace {

constexpr const char* NoSessionsText = "Не найдены торговые сессии. Программа будет завершена!";
constexpr const char* NoSessionChosenText = "Торговая сессия не выбрана. Программа будет завершена!";
constexpr const char* SaveUserSettingsFailedText =
    "При сохранении пользовательских настроек подключения возникла ошибка.\r\n\r\n";
constexpr const char* TooFewPathsText =
    "Сервер адресов не сообщил адрес нужной службы. Программа будет завершена!";

} // namespace

TClientDataModule::TClientDataModule(StartupEnvironment& environment, state::SessionValues& session,
                                 StartupFiles files)
    : m_environment(environment), m_session(session), m_files(std::move(files))
{
}

bool TClientDataModule::DataModuleCreate()
{
    try {
        return RunSteps();
    } catch (const std::exception& error) {
        m_environment.ShowError(error.what());
        return End();
    }
}

bool TClientDataModule::End()
{
    // Terminate only asks for the end, so the caller still has to return; End gives false for each
    // step to pass straight back.
    m_environment.Terminate();
    return false;
}

// The connection the user chose may carry fewer paths than a later step needs.
bool TClientDataModule::EnsurePaths(std::size_t count)
{
    // count is one past the highest index about to be read, so the index is valid when Paths holds
    // at least count entries; needing index 2 gives count 3.
    if (m_directory.Paths.size() >= count)
        return true;
    m_environment.ShowError(TooFewPathsText);
    return false;
}

bool TClientDataModule::RunSteps()
{
    // Taken before anything else, so every later step runs while it is held.
    platform::HoldInstanceLock(InstanceLockName);

    m_session.ProgramVersion = core::ProgramVersion();
    const std::string programName = platform::ExecutableBaseName(m_files.Executable);
    m_directory.SoftwareID = core::SoftwareID;
    m_directory.Caption = programName + " " + m_session.ProgramVersion;

    m_settings = ReadProgramSettings(m_files.ProgramSettings);
    m_directory.MenuID = m_settings.MenuID;
    m_directory.AllowSetProxy = m_settings.AllowSetProxy;
    m_directory.URLType = m_settings.URLType;
    m_directory.PathLoaderURL = m_settings.PathLoaderURL;
    m_directory.CAFile = m_settings.CAFile;

    // Set only when proxy settings are per user; otherwise the proxy comes from the program
    // settings file and nothing is written back.
    std::optional<UserProxySettings> userSettings;
    if (m_settings.AllowSetProxy) {
        // A folder that cannot be made is reported when the settings are
        // written; until then the proxy is only missing.
        userSettings.emplace(platform::UserSettingsFile(m_files.ApplicationData, m_files.Executable));
        m_directory.Proxy = userSettings->Read();
    } else {
        m_directory.Proxy = m_settings.Proxy;
    }

    // The directory dialog fills the paths and may change the proxy; a cancel ends start-up.
    if (!m_environment.Directory().Execute(m_directory))
        return End();

    if (userSettings) {
        // A failed save is reported but does not end start-up, which goes on with the proxy just
        // chosen.
        try {
            userSettings->Write(m_directory.Proxy);
        } catch (const std::exception& error) {
            m_environment.ShowError(SaveUserSettingsFailedText + std::string(error.what()));
        }
    }

    // Checked before the update and login steps read their entries from Paths.
    if (!EnsurePaths(startup::service_path::Login + 1))
        return End();
    m_environment.Update().PrepareFiles(m_files.Executable);
    // Any non-zero result from the update step ends start-up.
    if (m_environment.Update().Execute(
            {m_directory.SoftwareID, m_directory.Paths[startup::service_path::Update], m_directory.Proxy, m_settings.CAFile}) != 0)
        return End();

    startup::LoginProperties login;
    login.Caption = programName + " " + m_session.ProgramVersion + " - " + m_directory.MenuCaption;
    login.SoftwareID = m_directory.SoftwareID;
    login.LoginURL = m_directory.Paths[startup::service_path::Login];
    login.Proxy = m_directory.Proxy;
    login.CAFile = m_settings.CAFile;
    if (!m_environment.Login().Execute(login))
        return End();

    m_session.SessionKey = login.SessionKey;
    m_session.TraderRole = login.Role;
    m_session.TraderID = login.TraderID;
    m_session.FirmID = login.FirmID;
    // Taken after the login dialog returns; it is later used for the trading client's credentials
    // and its UTC offset.
    m_session.LoginTime = std::chrono::system_clock::now();

    // Only roles that SeesNotices accepts get the notices step, and only they need the notices
    // path.
    if (state::SeesNotices(m_session.TraderRole)) {
        if (!EnsurePaths(startup::service_path::Notices + 1))
            return End();
        m_environment.Notices().Execute(
            {m_directory.SoftwareID, m_directory.Paths[startup::service_path::Notices], m_directory.Proxy, m_settings.CAFile});
    }

    // The main window is created before the session dialog, which is freed at the end of the
    // block.
    startup::MainWindow& mainWindow = m_environment.CreateMainWindow();
    {
        const std::unique_ptr<startup::SessionChoice> sessions = m_environment.CreateSessionChoice();
        const int offered = sessions->Init();
        // Init gives the number of sessions offered: none ends the program, exactly one is used
        // without showing the dialog, and with more a cancelled choice ends the program.
        if (offered <= 0) {
            m_environment.ShowMessage(NoSessionsText);
            return End();
        }
        if (offered > 1 && !sessions->ShowModal()) {
            m_environment.ShowMessage(NoSessionChosenText);
            return End();
        }
    }

    mainWindow.SetSessionForTrader();
    mainWindow.LoadReferenceData();
    mainWindow.GetSalerBuyer();
    mainWindow.GetCurDeposit();
    mainWindow.StartRefreshTimer();
    // The caption is built last, from the session number and name held in SessionValues.
    mainWindow.SetCaption(programName + " " + m_session.ProgramVersion + " - " + m_directory.MenuCaption +
                          " - Сессия №" + std::to_string(m_session.SessionId) + " - " +
                          m_session.SessionName);
    mainWindow.Show();
    return true;
}

} // namespace ardvion::app
