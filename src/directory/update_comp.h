#pragma once

#include "startup/components.h"
#include "directory/renewer_command.h"
#include "service/http_transport.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ardvion::directory {

// Starts a program detached from the terminal; false when it could not be started.
using ProgramLauncher =
    std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& arguments)>;

// What the update component learns from the running program and its machine.
struct UpdateEnvironment {
    std::filesystem::path Executable; // the terminal's full path
    std::string FileVersion;          // "1.0.0.1"
    std::string InternalName;         // "ardvion"
    std::filesystem::path ApplicationData;
    TLanguage Language = TLanguage::ru;
    ProgramLauncher Launch;
    service::TransportSettings Transport; // the proxy is set per check

    // The running terminal: its path, its version information, the user's
    // application-data folder, a detached start.
    static UpdateEnvironment ForThisProgram();
};

// The automatic update: asks the update service whether the running version is
// current and, when it is outdated and the user agrees, starts the updater.
class TUpdateComp : public startup::UpdateComp {
public:
    explicit TUpdateComp(UpdateEnvironment environment = UpdateEnvironment::ForThisProgram());

    // Copies the updater to the per-user folder, unless the local-installation
    // marker exists. Errors are ignored: the update then finds no updater.
    void PrepareFiles(const std::filesystem::path& strAppPath) override;
    // 0 the version is current; 1 the updater was started; 2 the check failed,
    // the user declined, or the updater is missing or could not be started.
    int Execute(const startup::UpdateProperties& properties) override;
    bool IsVELTTrader(const std::filesystem::path& strAppPath) const;

private:
    int Update(const startup::UpdateProperties& properties);

    UpdateEnvironment m_environment;
    std::string FModuleName;
    std::string FCurVersion;
    std::string FActVersion;
    std::string FInitialDir;
    std::string FDownloadURL;
};

} // namespace ardvion::directory
