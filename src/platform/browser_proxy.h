#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the user's proxy is already written down: the system's settings and the
// browsers' own preference files, so the connection dialog can offer it.
namespace ardvion::platform {

// The browsers the proxy import knows; the numbers are the proxy menu's tags.
enum class Browser { System = 0, Firefox = 1, Opera = 2, Chrome = 3, Safari = 4, Other = 5 };

// The browser a program or desktop entry name ("firefox-esr.desktop") stands for.
Browser BrowserFromName(std::string_view name);

// The default web browser, as `xdg-settings get default-web-browser` names it;
// Other when the command is missing or says nothing.
Browser DefaultBrowser();

// "host:port" of a proxy variable's value ("http://user:pass@host:3128/").
std::string ProxyFromUrl(std::string_view url);

// The system's proxy: the environment's (http_proxy, https_proxy, HTTPS_PROXY,
// those libcurl honours), else GNOME's manual HTTP proxy when gsettings is
// there; empty when none is set.
std::string SystemProxy();

// An empty proxy setting means the system's proxy, and the transport follows
// the environment's proxy variables. Where the desktop (GNOME) names a manual
// proxy and the environment names none, this puts the desktop's proxy into the
// environment, so every connection of the process uses it. Called once at entry.
void AdoptDesktopProxy();

// Firefox's manual HTTP proxy from profiles.ini (the first profile) and that
// profile's prefs.js; empty when a file, the manual setting or the host is missing.
std::string FirefoxProxy(const std::filesystem::path& firefoxFolder);
// ~/.mozilla/firefox
std::filesystem::path FirefoxFolder();

// Opera's HTTP proxy from the first of these preference files that exists
// ("Use HTTP" and "HTTP server" of its section "Proxy"); empty when not in use.
std::string OperaProxy(const std::vector<std::filesystem::path>& preferenceFiles);
// operaprefs.ini under ~/.config/opera, then under ~/.opera.
std::vector<std::filesystem::path> OperaPreferenceFiles();

struct BrowserProxies {
    Browser DefaultBrowser = Browser::Other;
    std::string SystemProxy;
    std::string DefaultProxy; // the default browser's own proxy; the system's for browsers that use it
};

BrowserProxies DetectBrowserProxies();

// The first line a program prints, run without a shell; none when it cannot
// be started, fails, or takes longer than `timeout` (it is then killed).
std::optional<std::string> CommandOutput(const std::vector<std::string>& command,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace ardvion::platform
