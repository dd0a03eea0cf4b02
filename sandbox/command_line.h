#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ardvion::sandbox {

// ardvion-sandbox --port N --db FILE --scenario NAME [--version X.Y.Z.W] [--package FOLDER] [--deb FILE]
struct ServeOptions {
    int port = 0;  // 0: a free port chosen by the system
    std::filesystem::path dbFile;
    std::string scenario;
    std::optional<std::string> version;  // the version the update service calls current
    std::optional<std::filesystem::path> package;  // served as that version's download
    std::optional<std::filesystem::path> deb;      // served as the system package beside it
};

// ardvion-sandbox admin --db FILE COMMAND ARGS...
struct AdminOptions {
    std::filesystem::path dbFile;
    std::vector<std::string> command;  // the command's name and its arguments
};

struct HelpRequest {};
// "--version" alone: the program's own version, not a version to declare.
struct VersionRequest {};

using CommandLine = std::variant<ServeOptions, AdminOptions, HelpRequest, VersionRequest>;

// A command line that cannot be run; the text says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A four-component file version: four decimal numbers joined by dots ("1.0.0.1").
bool IsFileVersion(std::string_view text);

// The text of --help: both ways to run the program and every admin command.
std::string HelpText();

}  // namespace ardvion::sandbox
