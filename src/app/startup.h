#pragma once

#include "app/settings.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ardvion::state {
struct SessionValues;
}

namespace ardvion::app {

inline constexpr const char* SoftwareID = "{50A5F9C2-7A75-4577-B795-D245F96AB005}";
inline constexpr const char* InstanceLockName = "{208C575A-16D7-43DD-83C1-36C58B6E2346}";

// The server-directory client: in, what to ask and how to connect; out, the
// chosen connection and the proxy settings that worked.
struct PathLoaderProperties {
    std::string SoftwareID;
    std::string Caption;
    std::string MenuID;
    int ConnectionDelay = 3; // seconds before the first attempt, while the proxy may be changed
    bool AllowSetProxy = true;
    PathLoaderURLType URLType = PathLoaderURLType::plDefault;
    std::vector<std::string> PathLoaderURL;
    ProxyValues Proxy;
    std::string CAFile; // certificate authorities trusted beside the system's; empty for none

    std::string BasePath;
    std::vector<std::string> Paths; // 0 trading base, 1 update, 2 login, 3 notices
    std::string MenuCaption;
    std::string ErrorMessage; // the last failure shown, when the user gave up after one
};

class PathLoader {
public:
    virtual ~PathLoader() = default;
    virtual bool Execute(PathLoaderProperties& properties) = 0;
};

struct UpdateProperties {
    std::string SoftwareID;
    std::string ServerPath;
    ProxyValues Proxy;
    std::string CAFile;
};

class UpdateComp {
public:
    virtual ~UpdateComp() = default;
    virtual void PrepareFiles(const std::filesystem::path& executable) = 0;
    // 0 when the version is current; anything else means the terminal must end.
    virtual int Execute(const UpdateProperties& properties) = 0;
};

struct LoginProperties {
    std::string Caption;
    std::string SoftwareID;
    std::string LoginURL;
    ProxyValues Proxy;
    std::string CAFile;

    std::string SessionKey;
    int Role = 0;
    int TraderID = 0;
    int FirmID = 0;
};

class ClientLogin {
public:
    virtual ~ClientLogin() = default;
    virtual bool Execute(LoginProperties& properties) = 0;
};

struct MessageBoardProperties {
    std::string SoftwareID;
    std::string URL;
    ProxyValues Proxy;
    std::string CAFile;
};

class MessageBoard {
public:
    virtual ~MessageBoard() = default;
    virtual void Execute(const MessageBoardProperties& properties) = 0;
};

// The session dialog.
class SessionChoice {
public:
    virtual ~SessionChoice() = default;
    // The number of sessions offered; when 1, that session is already chosen.
    virtual int Init() = 0;
    // True when the user confirmed a choice.
    virtual bool ShowModal() = 0;
};

// The main window as start-up drives it.
class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Binds the trader to the chosen session; on failure it has shown its
    // message and asked the program to end, and start-up still goes on.
    virtual void SetSessionForTrader() = 0;
    // The nine reference dictionaries, in their order.
    virtual void LoadReferenceData() = 0;
    virtual void GetSalerBuyer() = 0;
    virtual void GetCurDeposit() = 0;
    virtual void StartRefreshTimer() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Show() = 0;
};

// What start-up needs of the rest of the program.
class StartupEnvironment {
public:
    virtual ~StartupEnvironment() = default;
    virtual PathLoader& Directory() = 0;
    virtual UpdateComp& Update() = 0;
    virtual ClientLogin& Login() = 0;
    virtual MessageBoard& Notices() = 0;
    // Creates the main window (its creation step runs now) and the session dialog.
    virtual MainWindow& CreateMainWindow() = 0;
    virtual std::unique_ptr<SessionChoice> CreateSessionChoice() = 0;

    // A plain message box with an OK button, and the default error report.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
    // Asks the application to end once control returns to the message loop.
    virtual void Terminate() = 0;
};

struct StartupFiles {
    std::filesystem::path Executable;
    std::filesystem::path ProgramSettings;
    std::filesystem::path ApplicationData; // parent of the per-user settings folder
};

// The application's data module, whose creation turns a bare process into a
// logged-in terminal bound to a session: settings, server directory, update
// check, login, notices, main window, session choice, reference data.
class TClientDataModule {
public:
    TClientDataModule(StartupEnvironment& environment, state::SessionValues& session, StartupFiles files);

    // The start-up sequence, run once. False when the program is to end (the
    // user has been told why, and Terminate() was called).
    bool DataModuleCreate();

    const PathLoaderProperties& Directory() const { return m_directory; }
    const ProgramSettings& Settings() const { return m_settings; }

private:
    bool RunSteps();
    bool End();
    bool EnsurePaths(std::size_t count);

    StartupEnvironment& m_environment;
    state::SessionValues& m_session;
    StartupFiles m_files;
    ProgramSettings m_settings;
    PathLoaderProperties m_directory;
};

} // namespace ardvion::app
