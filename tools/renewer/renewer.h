#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace ardvion::renewer {

// What the terminal hands over, in the order of its arguments:
// module current-version new-version proxy-host proxy-port proxy-user
// proxy-password installation-folder download-address language,
// optionally followed by "--start PROGRAM" (the program to start once the
// update is in place, in place of the terminal in the new folder).
struct Arguments {
    std::string ModuleName;
    std::string CurVersion;
    std::string ActVersion;
    std::string ProxyHost; // empty: the system's proxy settings
    int ProxyPort = 0;
    std::string ProxyUser;
    std::string ProxyPassword;
    std::filesystem::path InstallDir; // without a trailing "/"
    std::string DownloadURL;
    bool Russian = true;
    std::optional<std::filesystem::path> StartProgram;
};

// How the updater is called, in both languages.
inline constexpr const char* Usage =
    "Программа обновления запускается терминалом / the updater is started by the terminal:\n"
    "  ardvion-renewer MODULE CUR-VERSION NEW-VERSION PROXY-HOST PROXY-PORT PROXY-USER\n"
    "                  PROXY-PASSWORD INSTALL-FOLDER DOWNLOAD-URL ru|en [--start PROGRAM]\n"
    "It downloads DOWNLOAD-URL (a .tar.gz of the program folder, checked against DOWNLOAD-URL.sha256),\n"
    "puts it in place of INSTALL-FOLDER (keeping its .ini and .loc files) and starts MODULE there.\n"
    "  ardvion-renewer --version | --help\n";

// A wrong call: the text says what is wrong (in Russian and English).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed update; the installation is as it was.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Arguments ParseArguments(const std::vector<std::string>& args);

// The text in the language the terminal asked for.
class Wording {
public:
    explicit Wording(bool russian) : m_russian(russian) {}
    std::string operator()(const std::string& russian, const std::string& english) const
    {
        return m_russian ? russian : english;
    }

private:
    bool m_russian;
};

// Renames a folder within one file system, setting `error` when it cannot.
using MoveFolder = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                                      std::error_code& error)>;

void RenameFolder(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// Downloads, checks and unpacks the new version beside the installation and
// swaps the folders by `move`; returns the program to start. Any failure raises
// UpdateError and leaves the installation folder as it was.
// Bytes of a download received so far and its whole size (0 while unknown).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// `log` is told each step, `downloaded` (when given) how the archive comes.
std::filesystem::path InstallUpdate(const Arguments& arguments,
                                    const std::function<void(const std::string&)>& log,
                                    const MoveFolder& move = RenameFolder,
                                    const DownloadProgress& downloaded = {});

} // namespace ardvion::renewer
