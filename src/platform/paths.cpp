/*
 * Works out the program's folders and files on Linux from environment variables, /proc and the
 * xdg-user-dirs file, each function falling back to a fixed place under the home folder when its
 * source is missing. The settings file paths are built from the executable's path and its base
 * name.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace ardvion::platform {
namespace fs = std::filesystem;

namespace {

fs::path EnvironmentFolder(const char* variable, const fs::path& fallback)
{
    const char* value = std::getenv(variable);
    // The XDG rules ignore relative paths.
    if (value && *value && fs::path(value).is_absolute())
        return value;
    return fallback;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" as written by xdg-user-dirs.
std::optional<fs::path> UserDirsDocuments(const fs::path& configHome, const fs::path& home)
{
    std::ifstream file(configHome / "user-dirs.dirs");
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with(key))
            continue;
        std::string value = line.substr(key.size());
        // Surrounding quotes are stripped only when both are present.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME"))
            return home / fs::path(value.substr(5)).relative_path();
        // The first XDG_DOCUMENTS_DIR line that yields a path wins; a relative value is skipped
        // and later lines are tried.
        if (fs::path(value).is_absolute())
            return fs::path(value);
    }
    return std::nullopt;
}

}  // namespace

fs::path HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::temp_directory_path();
}

fs::path ExecutablePath()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    // An empty path on failure, such as where /proc is not mounted.
    return error ? fs::path() : path;
}

std::string ExecutableBaseName(const fs::path& executable)
{
    return executable.stem().string();
}

fs::path ProgramSettingsFile(const fs::path& executable)
{
    fs::path settings = executable;
    settings.replace_extension(".ini");
    return settings;
}

fs::path ApplicationDataFolder()
{
    return EnvironmentFolder("XDG_CONFIG_HOME", HomeFolder() / ".config");
}

fs::path UserSettingsFile(const fs::path& applicationData, const fs::path& executable)
{
    const std::string name = ExecutableBaseName(executable);
    return applicationData / "VELT" / name / (name + ".ini");
}

fs::path DocumentsFolder()
{
    const fs::path home = HomeFolder();
    const fs::path configHome = ApplicationDataFolder();
    return UserDirsDocuments(configHome, home).value_or(home / "Documents");
}

}  // namespace ardvion::platform
