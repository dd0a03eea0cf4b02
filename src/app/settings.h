#pragma once

#include "startup/endpoint_list.h"
#include "startup/proxy_values.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ardvion::app {

// The program settings file beside the executable, as start-up reads it.
struct ProgramSettings {
    std::string MenuID;
    bool AllowSetProxy = true;
    startup::PathLoaderURLType URLType = startup::PathLoaderURLType::plDefault;
    std::vector<std::string> PathLoaderURL; // read only for plCustom
    startup::ProxyValues Proxy;                      // read only when AllowSetProxy is false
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
    // A file that is missing or cannot be read gives no proxy.
    startup::ProxyValues Read() const;
    // Creates the file's folder with its parents when missing. Throws
    // core::IniFileError with a Russian message when the folder cannot be
    // made or the file cannot be written.
    void Write(const startup::ProxyValues& proxy) const;

private:
    std::filesystem::path m_file;
};

} // namespace ardvion::app
