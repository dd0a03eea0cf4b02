#pragma once

#include <filesystem>
#include <string>

namespace ardvion::platform {

// The user's home folder: $HOME, else the temporary folder.
std::filesystem::path HomeFolder();

// The running executable's full path (from /proc/self/exe).
std::filesystem::path ExecutablePath();

// The executable's file name without extension ("ardvion").
std::string ExecutableBaseName(const std::filesystem::path& executable);

// The program settings file: the executable's path with the extension ".ini".
std::filesystem::path ProgramSettingsFile(const std::filesystem::path& executable);

// The per-user application-data folder: $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path ApplicationDataFolder();

// The per-user settings file: <application data>/VELT/<name>/<name>.ini.
std::filesystem::path UserSettingsFile(const std::filesystem::path& applicationData,
                                       const std::filesystem::path& executable);

// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents.
std::filesystem::path DocumentsFolder();

}  // namespace ardvion::platform
