#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ardvion::directory {

// The language the updater talks in.
enum class TLanguage { en, ru };

// The updater ships as the folder "_Renewer" beside the terminal's executable,
// holding the program "ardvion-renewer". It is copied to the per-user folder as
// "Renewer" and run from there, so that it can replace the terminal's folder.
inline constexpr const char* InstalledRenewerFolder = "_Renewer";
inline constexpr const char* RenewerCopyFolder = "Renewer";
inline constexpr const char* RenewerProgram = "ardvion-renewer";

// <application data>/VELT/<name>: the per-user folder of a program.
std::filesystem::path UserProgramFolder(const std::filesystem::path& applicationData, const std::string& name);
// The copy of the updater that is run: <application data>/VELT/<name>/Renewer/ardvion-renewer.
std::filesystem::path RenewerCopy(const std::filesystem::path& applicationData, const std::string& name);
// The local-installation marker: the executable's path with the extension ".loc".
std::filesystem::path LocalInstallationMarker(const std::filesystem::path& executable);

// The system package's marker: the executable's path with the extension
// ".pkg". The Debian package installs it, so that even its owner (root) is not
// offered an update that would replace files the package manager keeps.
std::filesystem::path SystemPackageMarker(const std::filesystem::path& executable);
// True when the updater cannot replace the executable's folder: the system
// package's marker is there, or the user may not write the folder or the one
// holding it (the updater swaps the folder beside it).
bool IsSystemInstallation(const std::filesystem::path& executable);

// A proxy "host:port" split at its first ":". Without ":" the host is empty;
// a port that is not an integer is 0.
struct ProxyHostPort {
    std::string Host;
    int Port = 0;
};
ProxyHostPort SplitProxy(const std::string& proxyServer);

// What the updater is told.
struct RenewerCommand {
    std::string ModuleName;
    std::string CurVersion;
    std::string ActVersion;
    std::string ProxyServer; // "host:port" as the terminal uses it
    std::string ProxyUser;
    std::string ProxyPass;
    std::string InitialDir; // the terminal's folder, with a trailing "/"
    std::string DownloadURL;
    TLanguage Language = TLanguage::ru;
};

// Stands for an empty host, user or password, so that every argument keeps its
// position: what a quoted blank on a command line turns into.
inline constexpr const char* EmptyArgument = " ";

// The updater's arguments in their order: module name, current version, new
// version, proxy host, proxy port, proxy user, proxy password, the terminal's
// folder, the download address, "ru" or "en". They are passed as they are, one
// argument each, never through a shell.
std::vector<std::string> RenewerArguments(const RenewerCommand& command);

} // namespace ardvion::directory
