/*
 * Reads the program's ini settings for the path loader and proxy, and reads and writes a user's
 * proxy values in a separate ini file. Both paths share ReadProxy for the Proxy section, and
 * writing creates the user file's folder first.
 */
#include "app/settings.h"

#include "core/ini_file.h"

namespace ardvion::app {

namespace {

constexpr const char* PathLoaderSection = "PathLoader";
constexpr const char* ProxySection = "Proxy";

startup::ProxyValues ReadProxy(const core::IniFile& file)
{
    return {file.ReadString(ProxySection, "ProxyServer"), file.ReadString(ProxySection, "ProxyUser"),
            file.ReadString(ProxySection, "ProxyPassword")};
}

} // namespace

// Splits on ';', space or tab outside double quotes; quotes only toggle quoting and are dropped,
// and empty pieces are skipped, so `a; "b c";;d` gives a, b c and d, while an unclosed quote keeps
// the rest as one item.
std::vector<std::string> SplitEndpointList(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    const auto finishItem = [&] {
        if (!item.empty())
            items.push_back(std::move(item));
        // Clears after the move, since a moved-from string is only left valid, not necessarily
        // empty.
        item.clear();
    };
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if ((c == ';' || c == ' ' || c == '\t') && !quoted)
            finishItem();
        else
            item += c;
    }
    finishItem();
    return items;
}

ProgramSettings ReadProgramSettings(const std::filesystem::path& path)
{
    const core::IniFile file(path);
    ProgramSettings settings;
    settings.MenuID = file.ReadString(PathLoaderSection, "MenuID");
    settings.AllowSetProxy = file.ReadBool(PathLoaderSection, "AllowSetProxy", true);
    const int type = file.ReadInt(PathLoaderSection, "PathLoaderURLType", 0);
    // Only 1 and 2 are cast to the enum; 0, a missing key, or any other number such as 3 falls
    // back to plDefault.
    settings.URLType =
        type == 1 || type == 2 ? static_cast<startup::PathLoaderURLType>(type) : startup::PathLoaderURLType::plDefault;
    if (settings.URLType == startup::PathLoaderURLType::plCustom)
        settings.PathLoaderURL = SplitEndpointList(file.ReadString(PathLoaderSection, "PathLoaderURL"));
    // Proxy comes from this file only when users may not set their own; otherwise it keeps its
    // default.
    if (!settings.AllowSetProxy)
        settings.Proxy = ReadProxy(file);
    settings.CAFile = file.ReadString(PathLoaderSection, "CAFile");
    return settings;
}

UserProxySettings::UserProxySettings(std::filesystem::path file) : m_file(std::move(file)) {}

startup::ProxyValues UserProxySettings::Read() const
{
    return ReadProxy(core::IniFile(m_file));
}

void UserProxySettings::Write(const startup::ProxyValues& proxy) const
{
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error)
        throw core::IniFileError("Не удалось создать папку " + m_file.parent_path().string() + ": " +
                                 error.message());
    core::IniFile file(m_file);
    file.WriteString(ProxySection, "ProxyServer", proxy.Server);
    file.WriteString(ProxySection, "ProxyUser", proxy.User);
    file.WriteString(ProxySection, "ProxyPassword", proxy.Password);
    // Created owner-only, as the file holds the proxy password.
    file.Save(core::IniFile::NewFileAccess::OwnerOnly);
}

} // namespace ardvion::app
