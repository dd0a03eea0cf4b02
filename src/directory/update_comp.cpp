/*
 * Checks with the update service whether the running program is outdated and, once the user
 * agrees, starts a per-user copy of the updater. Execute checks the settings and hands over to
 * Update. Update asks the service through ExchangeWithSplash, a modal wait window over a
 * worker-thread call. For an outdated version it then fetches the download address through
 * DownloadLink. UpdateEnvironment supplies the program path, version, data folder, transport and
 * launcher, so each can be replaced. PrepareFiles has to run first for the updater copy to exist;
 * Update returns 2 when it is missing.
 */
#include "directory/update_comp.h"

#include "ardvion/version_info.h"
#include "core/version.h"
#include "directory/update_splash.h"
#include "platform/background_attempt.h"
#include "platform/message_boxes.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "service/failure_report.h"
#include "service/update_package.h"
#include "service/update_service.h"

#include <QProcess>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace ardvion::directory {

namespace fs = std::filesystem;

namespace {

// The update service could not be asked; the text says why, in Russian.
class ExchangeFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything a worker needs to build its own client. It is captured by value, so the worker never
// reads the caller's settings.
struct UpdateConnection {
    std::string ServerPath;
    service::ProxySettings Proxy;
    service::TransportSettings Transport;
};

// Asks the update service on a worker thread while the splash is shown, and
// returns its answer. A failed exchange raises ExchangeFailed.
template <typename Reply>
Reply ExchangeWithSplash(const UpdateConnection& connection, std::function<Reply(service::IUpdateSrv&)> call)
{
    TfmUpdateSplash splash;
    std::optional<Reply> reply;
    std::string failure;
    platform::BackgroundAttempt attempt(&splash);
    // The worker touches the locals only through the callbacks, which cannot
    // run once the attempt is abandoned below.
    attempt.Run<Reply>(
        [connection, call = std::move(call)](const platform::BackgroundAttempt& self) {
            service::UpdateSrvClient client(connection.Transport);
            client.SetServerPath(connection.ServerPath);
            client.SetProxy(connection.Proxy);
            client.SetCancellationToken(self.Token());
            return call(client);
        },
        [&reply, &splash](const Reply& answer) {
            reply = answer;
            splash.accept();
        },
        [&failure, &splash](const service::FailureReport& report) {
            failure = report.Text;
            splash.accept();
        },
        service::ErrorWording::Update);
    // exec() blocks in the splash's event loop until one of the two callbacks calls accept().
    splash.exec();
    // Called whatever the outcome, before the locals the callbacks refer to go out of scope.
    attempt.Abandon();
    // An empty reply is raised with whatever text the failure callback left in failure.
    if (!reply)
        throw ExchangeFailed(failure);
    return std::move(*reply);
}

using platform::Text;

bool StartDetached(const fs::path& program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const auto& argument : arguments)
        list << Text(argument);
    // The program starts in its own folder: a program at /a/b/run gets /a/b as its working
    // directory.
    return QProcess::startDetached(Text(program.string()), list, Text(program.parent_path().string()));
}

// The new version's download address. A refusal or an empty address raises
// an error for the caller's default error report.
std::string DownloadLink(const UpdateConnection& connection, const std::string& softwareID)
{
    const service::DownloadLinkReply link = ExchangeWithSplash<service::DownloadLinkReply>(
        connection, [softwareID](service::IUpdateSrv& srv) { return srv.GetDownloadLinkNew(softwareID); });
    // A nonzero code is the service's refusal, and its message becomes the exception text. An
    // ExchangeFailed from the exchange also passes through to the caller.
    if (link.iErrCode != 0)
        throw std::runtime_error(link.strErrMsg);
    if (link.Result.empty())
        throw std::runtime_error("Сервис обновлений не сообщил адрес загрузки новой версии");
    return link.Result;
}

} // namespace

UpdateEnvironment UpdateEnvironment::ForThisProgram()
{
    UpdateEnvironment environment;
    environment.Executable = platform::ExecutablePath();
    environment.FileVersion = core::FileVersion();
    environment.InternalName = version_info::InternalName;
    environment.ApplicationData = platform::ApplicationDataFolder();
    environment.Launch = StartDetached;
    return environment;
}

TUpdateComp::TUpdateComp(UpdateEnvironment environment) : m_environment(std::move(environment)) {}

bool TUpdateComp::IsVELTTrader(const fs::path& strAppPath) const
{
    std::error_code ignored;
    // The error_code overload turns an unreadable path into false instead of throwing, so such a
    // path counts as having no marker.
    return fs::exists(LocalInstallationMarker(strAppPath), ignored);
}

void TUpdateComp::PrepareFiles(const fs::path& strAppPath)
{
    if (IsVELTTrader(strAppPath))
        return;
    std::error_code ignored;
    // The per-user copy lives under the application-data folder, in a folder named after the
    // executable's base name. The updater folder beside the program is copied into it recursively,
    // replacing older files.
    const fs::path target =
        UserProgramFolder(m_environment.ApplicationData, platform::ExecutableBaseName(strAppPath)) / RenewerCopyFolder;
    fs::create_directories(target, ignored);
    fs::copy(strAppPath.parent_path() / InstalledRenewerFolder, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
}

int TUpdateComp::Execute(const startup::UpdateProperties& properties)
{
    FModuleName = m_environment.InternalName;
    FCurVersion = m_environment.FileVersion;
    // The program's folder with a trailing slash, e.g. "/opt/app/bin/". An empty executable path
    // leaves it empty, so the check below rejects it.
    FInitialDir = m_environment.Executable.empty() ? std::string()
                                                   : m_environment.Executable.parent_path().string() + "/";

    // Checked in this order, and the first empty value ends the call with 2, so one missing
    // parameter is reported at a time. FModuleName, used as the message title, is checked first.
    const std::pair<const std::string*, const char*> required[] = {{&FModuleName, "InternalName"},
                                                                   {&FCurVersion, "CurVersion"},
                                                                   {&properties.SoftwareID, "SoftwareID"},
                                                                   {&FInitialDir, "InitialDir"},
                                                                   {&properties.ServerPath, "ServerPath"}};
    for (const auto& [value, name] : required) {
        if (value->empty()) {
            platform::Messages().Inform(nullptr, Text("Не задан параметр \"" + std::string(name) + "\""),
                                        Text(FModuleName));
            return 2;
        }
    }
    return Update(properties);
}

int TUpdateComp::Update(const startup::UpdateProperties& properties)
{
    // The proxy comes from the properties on every call. The transport is a copy, so the CA file
    // set below never changes m_environment.
    UpdateConnection connection{
        properties.ServerPath,
        {properties.Proxy.Server, properties.Proxy.User, properties.Proxy.Password},
        m_environment.Transport};
    connection.Transport.extraCaFile = properties.CAFile;
    const std::string softwareID = properties.SoftwareID;

    service::VersionCheckReply check;
    try {
        check = ExchangeWithSplash<service::VersionCheckReply>(
            connection, [softwareID, version = FCurVersion](service::IUpdateSrv& srv) {
                return srv.CheckVersionNew(softwareID, version);
            });
    } catch (const ExchangeFailed& failure) {
        check = {0, failure.what(), 1};
    } catch (const std::exception& error) {
        platform::Messages().Inform(nullptr,
                                    Text("В процессе проверки версии произошла ошибка: " + std::string(error.what())),
                                    Text(FModuleName));
        return 2;
    }
    // The reply's message field is taken as the current version, shown to the user as such; it is
    // stored before the code is checked.
    FActVersion = check.strErrMsg;
    // Code 1 is an error to show, 2 means outdated, and anything else counts as current and
    // returns 0.
    if (check.iErrCode == 1) {
        platform::Messages().Error(nullptr, Text(check.strErrMsg), Text(FModuleName));
        return 2;
    }
    if (check.iErrCode != 2)
        return 0;

    // The package manager owns a system installation: an updater started there
    // could only fail, so the user is sent to the package instead.
    if (IsSystemInstallation(m_environment.Executable)) {
        // DownloadLink may throw, and its exceptions leave Execute for the caller to report.
        FDownloadURL = DownloadLink(connection, softwareID);
        platform::Messages().Warn(
            nullptr,
            Text("Версия программы устарела: установлена " + FCurVersion + ", текущая " + FActVersion +
                 ".\n\nПрограмма установлена системным пакетом, обновить её может администратор системы: "
                 "установите пакет новой версии (например, sudo apt install ./ardvion.deb).\n\n"
                 "Пакет новой версии: " + service::SystemPackageURL(FDownloadURL)),
            Text(FModuleName));
        return 2;
    }

    // Declining ends with 2, before any download address is asked for.
    if (!platform::Messages().Confirm(nullptr, Text("Версия программы устарела. Обновить программу?"),
                                      Text(FModuleName)))
        return 2;
    FDownloadURL = DownloadLink(connection, softwareID);

    // This is the copy PrepareFiles made. If it is not a regular file, the user is told its path.
    const fs::path renewer = RenewerCopy(m_environment.ApplicationData, FModuleName);
    std::error_code ignored;
    if (!fs::is_regular_file(renewer, ignored)) {
        platform::Messages().Error(nullptr, Text("Невозможно найти файл: " + renewer.string()), Text(FModuleName));
        return 2;
    }
    const RenewerCommand command{FModuleName,         FCurVersion,        FActVersion,
                                 properties.Proxy.Server, properties.Proxy.User, properties.Proxy.Password,
                                 FInitialDir,         FDownloadURL,       m_environment.Language};
    if (!m_environment.Launch(renewer, RenewerArguments(command))) {
        platform::Messages().Error(nullptr, Text("Невозможно запустить программу обновления: " + renewer.string()),
                                   Text(FModuleName));
        return 2;
    }
    return 1;
}

} // namespace ardvion::directory
