#pragma once

#include "app/settings.h"
#include "startup/components.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ardvion::state {
struct SessionValues;
}

namespace ardvion::app {

inline constexpr const char* InstanceLockName = "{208C575A-16D7-43DD-83C1-36C58B6E2346}";

// What start-up needs of the rest of the program.
class StartupEnvironment {
public:
    virtual ~StartupEnvironment() = default;
    virtual startup::PathLoader& Directory() = 0;
    virtual startup::UpdateComp& Update() = 0;
    virtual startup::ClientLogin& Login() = 0;
    virtual startup::MessageBoard& Notices() = 0;
    // Creates the main window (its creation step runs now) and the session dialog.
    virtual startup::MainWindow& CreateMainWindow() = 0;
    virtual std::unique_ptr<startup::SessionChoice> CreateSessionChoice() = 0;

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

    const startup::PathLoaderProperties& Directory() const { return m_directory; }
    const ProgramSettings& Settings() const { return m_settings; }
    const StartupFiles& Files() const { return m_files; }

private:
    bool RunSteps();
    bool End();
    bool EnsurePaths(std::size_t count);

    StartupEnvironment& m_environment;
    state::SessionValues& m_session;
    StartupFiles m_files;
    ProgramSettings m_settings;
    startup::PathLoaderProperties m_directory;
};

} // namespace ardvion::app
