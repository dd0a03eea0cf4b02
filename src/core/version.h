#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ardvion::core {

// The terminal's identity towards the exchange's services, sent with every
// request that asks which program is calling.
inline constexpr const char* SoftwareID = "{50A5F9C2-7A75-4577-B795-D245F96AB005}";

// The major and minor components of a four-component file version, joined by ".":
// everything before the second "."; a text with fewer than two dots is taken whole.
std::string ProgramVersionFrom(std::string_view fileVersion);

// The file version of this executable ("1.0.0.1") and its ProgramVersion ("1.0").
// The build stamps it into the executable; a package may stamp another.
std::string_view FileVersion();
std::string ProgramVersion();

// What `PROGRAM --version` prints: the program's name and its file version.
std::string VersionLine(std::string_view program);

// Answers a command line that is "--version" or "--help" (or "-h") alone:
// prints the version line or the usage to standard output and returns true.
bool AnswerVersionOrHelp(int argc, char** argv, std::string_view program, std::string_view usage);

// The longest file version a stamp holds.
inline constexpr std::size_t MaxStampedVersionLength = 47;

// Rewrites the file version stamped in an executable's content, so that a
// package of a build can be given the version it is offered as. Returns the
// number of stamps rewritten: 0 for a file that carries none. A version longer
// than MaxStampedVersionLength raises std::invalid_argument.
std::size_t RestampFileVersion(std::string& executableContent, std::string_view version);

}  // namespace ardvion::core
