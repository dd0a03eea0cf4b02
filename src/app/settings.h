#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ardvion::app {

// Which server-directory endpoints are tried.
enum class PathLoaderURLType { plDefault = 0, plLocal = 1, plCustom = 2 };

struct ProxyValues {
    std::string Server;
    std::string User;
    std::string Password;

    bool operator==(const ProxyValues&) const = default;
};

// The program settings file beside the executable, as start-up reads it.
struct ProgramSettings {
    std::string MenuID;
    bool AllowSetProxy = true;
    PathLoaderURLType URLType = PathLoaderURLType::plDefault;
    std::vector<std::string> PathLoaderURL; // read only for plCustom
    ProxyValues Proxy;                      // read only when AllowSetProxy is false
    // Certificate authorities trusted beside the system's store, for an
    // exchange that uses an authority of its own; empty for none.
    std::string CAFile;
};

// A missing file, section or key gives the defaults.
ProgramSettings ReadProgramSettings(const std::filesystem::path& file);

// A delimited endpoint list: items separated by ";" or blanks, each may stand
// in double quotes (which may hold either); empty items are skipped.
// "a;\"b;c\"; d" gives a, b;c, d.
std::vector<std::string> SplitEndpointList(const std::string& text);

// The per-user settings file holding the proxy the user last connected with.
// It exists only when proxy settings are per user; the file keeps a password,
// so it is created readable by its owner only.
class UserProxySettings {
public:
    explicit UserProxySettings(std::filesystem::path file);

    const std::filesystem::path& File() const { return m_file; }
    // Creates the file's folder with its parents when missing. Throws
    // core::IniFileError with a Russian message when that fails.
    void CreateFolder() const;
    ProxyValues Read() const;
    // Throws core::IniFileError with a Russian message when the file cannot be written.
    void Write(const ProxyValues& proxy) const;

private:
    std::filesystem::path m_file;
};

} // namespace ardvion::app
