#pragma once

#include <string_view>

namespace ardvion::core {

// Letter case is ignored for ASCII letters only: keys, section and setting names
// are Latin, and other bytes (Cyrillic in UTF-8) are compared as they are.
constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

}  // namespace ardvion::core
