/*
 * Works out the paths the updater uses, decides whether this installation may be updated, and
 * builds the updater's command line. The paths and markers are all built from the application data
 * folder or from the executable's path. RenewerArguments uses SplitProxy to turn the proxy setting
 * into separate host and port arguments.
 */
#include "directory/renewer_command.h"

#include <charconv>

#include <unistd.h>

namespace ardvion::directory {

namespace fs = std::filesystem;

fs::path UserProgramFolder(const fs::path& applicationData, const std::string& name)
{
    return applicationData / "VELT" / name;
}

fs::path RenewerCopy(const fs::path& applicationData, const std::string& name)
{
    return UserProgramFolder(applicationData, name) / RenewerCopyFolder / RenewerProgram;
}

fs::path LocalInstallationMarker(const fs::path& executable)
{
    fs::path marker = executable;
    // replace_extension acts on the copy: "/a/term" gives "/a/term.loc", and an existing extension
    // is replaced.
    return marker.replace_extension(".loc");
}

fs::path SystemPackageMarker(const fs::path& executable)
{
    fs::path marker = executable;
    return marker.replace_extension(".pkg");
}

bool IsSystemInstallation(const fs::path& executable)
{
    // fs::exists with an error code gives false on failure, so an unreadable marker does not count
    // as present.
    std::error_code ignored;
    const fs::path folder = executable.parent_path();
    // access returns nonzero both when writing is not allowed and when the check itself fails;
    // either case counts as a system installation.
    return fs::exists(SystemPackageMarker(executable), ignored) || access(folder.c_str(), W_OK) != 0 ||
           access(folder.parent_path().c_str(), W_OK) != 0;
}

ProxyHostPort SplitProxy(const std::string& proxyServer)
{
    const auto colon = proxyServer.find(':');
    if (colon == std::string::npos)
        return {};
    // "proxy:8080" gives {"proxy", 8080}; "proxy:80x" and "proxy:" keep port 0, because from_chars
    // must take the whole rest.
    ProxyHostPort split{proxyServer.substr(0, colon), 0};
    const std::string_view port = std::string_view(proxyServer).substr(colon + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error == std::errc{} && end == port.data() + port.size())
        split.Port = number;
    return split;
}

std::vector<std::string> RenewerArguments(const RenewerCommand& command)
{
    // An empty host, user or password becomes EmptyArgument, so every argument keeps its position.
    const auto orBlank = [](const std::string& text) { return text.empty() ? std::string(EmptyArgument) : text; };
    const ProxyHostPort proxy = SplitProxy(command.ProxyServer);
    return {command.ModuleName,
            command.CurVersion,
            command.ActVersion,
            orBlank(proxy.Host),
            std::to_string(proxy.Port),
            orBlank(command.ProxyUser),
            orBlank(command.ProxyPass),
            command.InitialDir,
            command.DownloadURL,
            command.Language == TLanguage::ru ? "ru" : "en"};
}

} // namespace ardvion::directory
