#include "platform/browser_proxy.h"

#include "../support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <unistd.h>

namespace ardvion::platform {
namespace {
namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text, bool executable = false)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    if (executable)
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

// A scratch home, the proxy variables cleared, and commands found only in a
// folder of stand-ins; everything is put back afterwards.
class ProxyImport : public ::testing::Test {
protected:
    test_support::TempDir scratch;
    fs::path home = scratch.Path();
    fs::path commands = home / "bin";
    std::map<std::string, std::optional<std::string>> saved;

    void SetUp() override
    {
        for (const char* name :
             {"HOME", "PATH", "XDG_CONFIG_HOME", "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            const char* value = std::getenv(name);
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        fs::create_directories(commands);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PATH", commands.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // A stand-in for a command: a shell script answering with `body`.
    void Command(const std::string& name, const std::string& body)
    {
        Write(commands / name, "#!/bin/sh\n" + body + "\n", true);
    }

    fs::path firefox() const { return home / ".mozilla" / "firefox"; }
};

TEST_F(ProxyImport, FirefoxManualProxyFromTheFirstProfile)
{
    const std::string manual = "user_pref(\"network.proxy.type\", 1);\n";
    const std::string host = "user_pref(\"network.proxy.http\", \"proxy.firm.local\");\n";
    const std::string port = "user_pref(\"network.proxy.http_port\", 3128);\n";
    const std::string relative = "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
                                 "Path=ab12.default\n";
    const struct {
        std::string name;
        std::string profiles;
        std::string prefs;
        std::string proxy;
    } cases[] = {
        {"manual", relative, "// Mozilla User Preferences\n" + port + manual + host, "proxy.firm.local:3128"},
        {"letter case of the type line", relative, "USER_PREF(\"Network.Proxy.Type\", 1);\n" + host,
         "proxy.firm.local"},
        {"system proxy in use", relative, "user_pref(\"network.proxy.type\", 5);\n" + host + port, ""},
        {"type missing", relative, host + port, ""},
        {"host missing", relative, manual + port, ""},
        {"absolute profile path",
         "[Profile0]\nIsRelative=0\nPath=" + (home / "elsewhere" / "ab12.default").string() + "\n",
         manual + host + port, "proxy.firm.local:3128"},
        {"no profiles.ini", "", manual + host + port, ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(firefox());
        fs::remove_all(home / "elsewhere");
        if (!c.profiles.empty())
            Write(firefox() / "profiles.ini", c.profiles);
        Write(firefox() / "ab12.default" / "prefs.js", c.prefs);
        Write(home / "elsewhere" / "ab12.default" / "prefs.js", c.prefs);
        EXPECT_EQ(FirefoxProxy(FirefoxFolder()), c.proxy) << c.name;
    }
}

TEST_F(ProxyImport, OperaProxyFromTheFirstPreferenceFileThatExists)
{
    const std::vector<fs::path> files = OperaPreferenceFiles();
    ASSERT_EQ(files.front(), home / ".config" / "opera" / "operaprefs.ini");
    EXPECT_EQ(OperaProxy(files), "") << "no file";

    Write(files.back(), "Opera Preferences version 2.1\n\n[Proxy]\nUse HTTP=1\nHTTP server=old.proxy:8080\n");
    EXPECT_EQ(OperaProxy(files), "old.proxy:8080");

    Write(files.front(), "Opera Preferences version 2.1\n[Proxy]\nUse HTTP=0\nHTTP server=new.proxy:3128\n");
    EXPECT_EQ(OperaProxy(files), "") << "the first file says the proxy is not used";
    Write(files.front(), "[Proxy]\nUse HTTP=1\nHTTP server=new.proxy:3128\n");
    EXPECT_EQ(OperaProxy(files), "new.proxy:3128");
}

TEST_F(ProxyImport, SystemProxyFromTheEnvironmentElseGnome)
{
    EXPECT_EQ(SystemProxy(), "") << "no variable, no gsettings";

    Command("gsettings", "case \"$1 $2 $3\" in\n"
                         "'get org.gnome.system.proxy mode') echo \"'manual'\";;\n"
                         "'get org.gnome.system.proxy.http host') echo \"'gnome.proxy'\";;\n"
                         "'get org.gnome.system.proxy.http port') echo 8080;;\n"
                         "*) exit 1;;\nesac");
    EXPECT_EQ(SystemProxy(), "gnome.proxy:8080");

    ::setenv("https_proxy", "http://secure.proxy:443", 1);
    EXPECT_EQ(SystemProxy(), "secure.proxy:443");
    ::setenv("http_proxy", "http://ivanov:secret@env.proxy:3128/", 1);
    EXPECT_EQ(SystemProxy(), "env.proxy:3128") << "the credentials are not shown";

    ::unsetenv("http_proxy");
    ::unsetenv("https_proxy");
    Command("gsettings", "echo \"'none'\"");
    EXPECT_EQ(SystemProxy(), "") << "GNOME set to no proxy";
}

TEST_F(ProxyImport, DesktopProxyIsAdoptedOnlyWhereTheEnvironmentNamesNone)
{
    Command("gsettings", "case \"$1 $2 $3\" in\n"
                         "'get org.gnome.system.proxy mode') echo \"'manual'\";;\n"
                         "'get org.gnome.system.proxy.http host') echo \"'gnome.proxy'\";;\n"
                         "'get org.gnome.system.proxy.http port') echo 8080;;\n"
                         "*) exit 1;;\nesac");
    ::setenv("https_proxy", "http://env.proxy:3128", 1);
    AdoptDesktopProxy();
    EXPECT_EQ(std::getenv("http_proxy"), nullptr) << "the environment's proxy stands";

    ::unsetenv("https_proxy");
    AdoptDesktopProxy();
    ASSERT_NE(std::getenv("http_proxy"), nullptr);
    EXPECT_STREQ(std::getenv("http_proxy"), "http://gnome.proxy:8080");
    EXPECT_STREQ(std::getenv("https_proxy"), "http://gnome.proxy:8080");
}

TEST_F(ProxyImport, ProxyVariableValues)
{
    const std::pair<const char*, const char*> cases[] = {
        {"proxy:3128", "proxy:3128"},
        {"http://proxy:3128", "proxy:3128"},
        {"http://user:p@ss@proxy:3128/", "proxy:3128"},
        {" https://proxy.example/ ", "proxy.example"},
        {"socks5h://10.0.0.1:1080", "10.0.0.1:1080"},
    };
    for (const auto& [value, proxy] : cases)
        EXPECT_EQ(ProxyFromUrl(value), proxy) << value;
}

TEST_F(ProxyImport, DefaultBrowserDecidesWhichProxyIsOffered)
{
    const std::pair<const char*, Browser> names[] = {
        {"firefox.desktop", Browser::Firefox},       {"firefox-esr.desktop", Browser::Firefox},
        {"org.mozilla.firefox.desktop", Browser::Firefox}, {"opera.desktop", Browser::Opera},
        {"google-chrome.desktop", Browser::Chrome},   {"chromium.desktop", Browser::Chrome},
        {"IEXPLORE.EXE", Browser::System},            {"org.gnome.Epiphany.desktop", Browser::Other},
    };
    for (const auto& [name, browser] : names)
        EXPECT_EQ(BrowserFromName(name), browser) << name;

    ::setenv("http_proxy", "http://env.proxy:3128", 1);
    Write(firefox() / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=p.default\n");
    Write(firefox() / "p.default" / "prefs.js",
          "user_pref(\"network.proxy.type\", 1);\nuser_pref(\"network.proxy.http\", \"ff.proxy\");\n");

    EXPECT_EQ(DetectBrowserProxies().DefaultBrowser, Browser::Other) << "xdg-settings missing";

    Command("xdg-settings", "echo firefox.desktop");
    BrowserProxies proxies = DetectBrowserProxies();
    EXPECT_EQ(proxies.DefaultBrowser, Browser::Firefox);
    EXPECT_EQ(proxies.SystemProxy, "env.proxy:3128");
    EXPECT_EQ(proxies.DefaultProxy, "ff.proxy");

    Command("xdg-settings", "echo google-chrome.desktop");
    proxies = DetectBrowserProxies();
    EXPECT_EQ(proxies.DefaultBrowser, Browser::Chrome);
    EXPECT_EQ(proxies.DefaultProxy, "env.proxy:3128") << "Chrome uses the system's proxy";
}

TEST_F(ProxyImport, CommandsThatHangOrFailGiveNothing)
{
    const fs::path started = home / "slow-started";
    Command("slow", "/usr/bin/touch '" + started.string() + "'; exec /bin/sleep 20");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(CommandOutput({"slow"}, std::chrono::seconds(1)), std::nullopt);
    EXPECT_TRUE(fs::exists(started)) << "the command was started and waited for";
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10)) << "not waited out";

    Command("failing", "echo partial; exit 3");
    EXPECT_EQ(CommandOutput({"failing"}), std::nullopt);
    EXPECT_EQ(CommandOutput({"no-such-command-here"}), std::nullopt);
    Command("two-lines", "echo '  first  '; echo second");
    EXPECT_EQ(CommandOutput({"two-lines"}), "first");
}

} // namespace
} // namespace ardvion::platform
