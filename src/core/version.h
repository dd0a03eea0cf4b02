#pragma once

#include <string>
#include <string_view>

namespace ardvion::core {

// The terminal's identity towards the exchange's services, sent with every
// request that asks which program is calling.
inline constexpr const char* SoftwareID = "{50A5F9C2-7A75-4577-B795-D245F96AB005}";

// The major and minor components of a four-component file version, joined by ".":
// everything before the second "."; a text with fewer than two dots is taken whole.
std::string ProgramVersionFrom(std::string_view fileVersion);

// The file version of this build ("1.0.0.1") and its ProgramVersion ("1.0").
std::string_view FileVersion();
std::string ProgramVersion();

}  // namespace ardvion::core
