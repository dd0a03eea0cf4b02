#pragma once

#include <QColor>

#include <cstdint>

namespace ardvion::platform {

// Colours of the windows' design are Windows TColor values: 0x00BBGGRR, so
// 0x800000 is navy and 0x00FFFF yellow.
inline QColor FromTColor(std::uint32_t tcolor)
{
    return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>((tcolor >> 8) & 0xFF),
                  static_cast<int>((tcolor >> 16) & 0xFF));
}

// The named TColor values the grids use.
namespace tcolor {
inline constexpr std::uint32_t Navy = 0x800000;
inline constexpr std::uint32_t White = 0xFFFFFF;
inline constexpr std::uint32_t Yellow = 0x00FFFF;
inline constexpr std::uint32_t Gray = 0x808080;
}  // namespace tcolor

}  // namespace ardvion::platform
