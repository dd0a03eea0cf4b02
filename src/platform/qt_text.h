#pragma once

#include <QString>

#include <string_view>

namespace ardvion::platform {

// A text the program keeps in UTF-8, as a widget shows it.
inline QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace ardvion::platform
