#include "core/version.h"

#include "ardvion/version_info.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace ardvion::core {

namespace {

// The stamp: a marker, the version and zeros up to a fixed size, kept whole in
// the executable (volatile, so the compiler reads it at run time instead of
// folding the literal) where RestampFileVersion finds it.
constexpr std::size_t MarkerLength = 21;
[[gnu::used]] volatile const char VersionStamp[MarkerLength + MaxStampedVersionLength + 1] =
    "ardvion-file-version=" ARDVION_FILE_VERSION_TEXT;
static_assert(sizeof("ardvion-file-version=") == MarkerLength + 1);

std::string StampText(std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to && VersionStamp[i] != '\0'; ++i)
        text += VersionStamp[i];
    return text;
}

}  // namespace

std::string ProgramVersionFrom(std::string_view fileVersion)
{
    const auto firstDot = fileVersion.find('.');
    if (firstDot == std::string_view::npos)
        return std::string(fileVersion);
    const auto secondDot = fileVersion.find('.', firstDot + 1);
    return std::string(fileVersion.substr(0, secondDot));
}

std::string_view FileVersion()
{
    static const std::string version = StampText(MarkerLength, sizeof(VersionStamp));
    return version;
}

std::string ProgramVersion()
{
    return ProgramVersionFrom(FileVersion());
}

std::string VersionLine(std::string_view program)
{
    return std::string(program) + " " + std::string(FileVersion());
}

bool AnswerVersionOrHelp(int argc, char** argv, std::string_view program, std::string_view usage)
{
    if (argc != 2)
        return false;
    const std::string_view argument = argv[1];
    if (argument == "--version")
        std::cout << VersionLine(program) << '\n';
    else if (argument == "--help" || argument == "-h")
        std::cout << usage;
    else
        return false;
    return true;
}

std::size_t RestampFileVersion(std::string& executableContent, std::string_view version)
{
    if (version.size() > MaxStampedVersionLength)
        throw std::invalid_argument("file version too long to stamp: " + std::string(version));
    // The marker is read from the stamp itself, so that no second copy of it
    // stands in the executable to be mistaken for the stamp.
    static const std::string marker = StampText(0, MarkerLength);
    std::size_t count = 0;
    for (std::size_t at = executableContent.find(marker); at != std::string::npos;
         at = executableContent.find(marker, at + marker.size())) {
        if (at + sizeof(VersionStamp) > executableContent.size())
            break;
        char* value = executableContent.data() + at + MarkerLength;
        std::fill_n(value, MaxStampedVersionLength + 1, '\0');
        std::copy(version.begin(), version.end(), value);
        ++count;
    }
    return count;
}

}  // namespace ardvion::core
