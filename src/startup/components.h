#pragma once

#include "startup/endpoint_list.h"
#include "startup/proxy_values.h"
#include "startup/service_paths.h"

#include <filesystem>
#include <string>
#include <vector>

// The components start-up drives, as it sees them: each takes its properties,
// runs its one exchange with its own window and says how it ended. Start-up and
// the components both depend on these, never on each other.
namespace ardvion::startup {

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
    std::vector<std::string> Paths; // by service_path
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

} // namespace ardvion::startup
