#pragma once

#include <string_view>

namespace ardvion::core {

// The text without leading and trailing blanks and control characters (every
// byte up to and including the space), as the exchange's programs trim. UTF-8
// sequences never contain such bytes, so Cyrillic text is left whole.
constexpr std::string_view Trim(std::string_view text)
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace ardvion::core
