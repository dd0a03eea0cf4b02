#include "platform/browser_proxy.h"

#include "core/ignore_case.h"
#include "core/ini_file.h"
#include "core/trim.h"
#include "platform/paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ardvion::platform {
namespace fs = std::filesystem;

namespace {

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = core::AsciiLower(c);
    return lowered;
}

// gsettings prints strings in single quotes.
std::string Unquoted(std::string_view text)
{
    text = core::Trim(text);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

std::string GnomeSetting(const std::string& schema, const std::string& key)
{
    return Unquoted(CommandOutput({"gsettings", "get", schema, key}).value_or(""));
}

std::string GnomeProxy()
{
    if (GnomeSetting("org.gnome.system.proxy", "mode") != "manual")
        return {};
    const std::string host = GnomeSetting("org.gnome.system.proxy.http", "host");
    const std::string port = GnomeSetting("org.gnome.system.proxy.http", "port");
    if (host.empty())
        return {};
    return port.empty() || port == "0" ? host : host + ":" + port;
}

// A preference of prefs.js in its standard line form, user_pref("key", value);
// the value is what follows the key's comma up to ");", quotes removed.
std::optional<std::string> PreferenceValue(const std::vector<std::string>& lines, std::string_view key)
{
    const std::string quotedKey = "\"" + std::string(key) + "\"";
    for (const std::string& line : lines) {
        const std::size_t keyAt = line.find(quotedKey);
        if (keyAt == std::string::npos)
            continue;
        const std::size_t comma = line.find(',', keyAt + quotedKey.size());
        if (comma == std::string::npos)
            continue;
        const std::size_t end = line.find(");", comma);
        std::string value = line.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
        std::erase(value, '"');
        return std::string(core::Trim(value));
    }
    return std::nullopt;
}

} // namespace

Browser BrowserFromName(std::string_view name)
{
    const std::string lowered = Lowered(name);
    const auto has = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
    if (has("iexplore"))
        return Browser::System;
    if (has("firefox"))
        return Browser::Firefox;
    if (has("opera"))
        return Browser::Opera;
    if (has("chrome") || has("chromium"))
        return Browser::Chrome;
    if (has("safari"))
        return Browser::Safari;
    return Browser::Other;
}

Browser DefaultBrowser()
{
    const auto name = CommandOutput({"xdg-settings", "get", "default-web-browser"});
    return name && !name->empty() ? BrowserFromName(*name) : Browser::Other;
}

std::string ProxyFromUrl(std::string_view url)
{
    url = core::Trim(url);
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    if (const auto credentials = url.rfind('@'); credentials != std::string_view::npos)
        url.remove_prefix(credentials + 1);
    if (const auto path = url.find('/'); path != std::string_view::npos)
        url = url.substr(0, path);
    return std::string(url);
}

std::string SystemProxy()
{
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) {
        const char* value = std::getenv(variable);
        if (value && !core::Trim(value).empty())
            return ProxyFromUrl(value);
    }
    return GnomeProxy();
}

void AdoptDesktopProxy()
{
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(variable);
        if (value && !core::Trim(value).empty())
            return;
    }
    const std::string proxy = GnomeProxy();
    if (proxy.empty())
        return;
    const std::string url = "http://" + proxy;
    ::setenv("http_proxy", url.c_str(), 0);
    ::setenv("https_proxy", url.c_str(), 0);
}

std::string FirefoxProxy(const fs::path& firefoxFolder)
{
    const core::IniFile profiles(firefoxFolder / "profiles.ini");
    const std::string path = profiles.ReadString("Profile0", "Path");
    if (path.empty())
        return {};
    const fs::path profile = profiles.ReadInt("Profile0", "IsRelative", 0) > 0 ? firefoxFolder / path : fs::path(path);

    std::ifstream prefs(profile / "prefs.js");
    std::vector<std::string> lines;
    bool manual = false;
    for (std::string line; std::getline(prefs, line);) {
        manual = manual || Lowered(line).find("\"network.proxy.type\", 1)") != std::string::npos;
        lines.push_back(std::move(line));
    }
    if (!manual)
        return {};
    const std::string host = PreferenceValue(lines, "network.proxy.http").value_or("");
    if (host.empty())
        return {};
    const auto port = PreferenceValue(lines, "network.proxy.http_port");
    return port ? host + ":" + *port : host;
}

fs::path FirefoxFolder()
{
    return HomeFolder() / ".mozilla" / "firefox";
}

std::string OperaProxy(const std::vector<fs::path>& preferenceFiles)
{
    for (const fs::path& file : preferenceFiles) {
        std::error_code error;
        if (!fs::exists(file, error))
            continue;
        const core::IniFile preferences(file);
        if (preferences.ReadInt("Proxy", "Use HTTP", 0) > 0)
            return preferences.ReadString("Proxy", "HTTP server");
        return {};
    }
    return {};
}

std::vector<fs::path> OperaPreferenceFiles()
{
    return {ApplicationDataFolder() / "opera" / "operaprefs.ini", HomeFolder() / ".opera" / "operaprefs.ini"};
}

BrowserProxies DetectBrowserProxies()
{
    BrowserProxies proxies;
    proxies.DefaultBrowser = DefaultBrowser();
    proxies.SystemProxy = SystemProxy();
    switch (proxies.DefaultBrowser) {
    case Browser::Firefox:
        proxies.DefaultProxy = FirefoxProxy(FirefoxFolder());
        break;
    case Browser::Opera:
        proxies.DefaultProxy = OperaProxy(OperaPreferenceFiles());
        break;
    default:
        proxies.DefaultProxy = proxies.SystemProxy;
        break;
    }
    return proxies;
}

std::optional<std::string> CommandOutput(const std::vector<std::string>& command, std::chrono::milliseconds timeout)
{
    if (command.empty())
        return std::nullopt;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& word : command)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::string output;
    bool timedOut = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{pipeFds[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&watched, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[1024];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (output.size() < 64 * 1024)
            output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const std::size_t lineEnd = output.find('\n');
    return std::string(core::Trim(output.substr(0, lineEnd)));
}

} // namespace ardvion::platform
