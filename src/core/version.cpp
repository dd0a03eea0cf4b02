#include "core/version.h"

#include "ardvion/version_info.h"

namespace ardvion::core {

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
    return version_info::FileVersion;
}

std::string ProgramVersion()
{
    return ProgramVersionFrom(FileVersion());
}

}  // namespace ardvion::core
