#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// Lengths of UTF-8 text in characters, as a trader counts them (the exchange
// counts its limits in characters of its one-byte code page).
namespace ardvion::core {

inline bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

inline std::size_t Utf8Length(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return !IsUtf8Continuation(byte); }));
}

// The text cut to at most `characters` characters, never inside one.
inline std::string_view Utf8Prefix(std::string_view text, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsUtf8Continuation(text[i]) && ++seen > characters)
            return text.substr(0, i);
    return text;
}

}  // namespace ardvion::core
