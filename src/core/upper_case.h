#pragma once

#include <string>
#include <string_view>

namespace ardvion::core {

namespace detail {

// Latin and Cyrillic letters (Russian and Belarusian, "ё" among them) of UTF-8
// text brought to one case; every other byte is kept as it is.
inline std::string ChangeLetterCase(std::string_view utf8, bool upper)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (upper && byte >= 'a' && byte <= 'z') {
            out += static_cast<char>(byte - ('a' - 'A'));
            continue;
        }
        if (!upper && byte >= 'A' && byte <= 'Z') {
            out += static_cast<char>(byte + ('a' - 'A'));
            continue;
        }
        // Cyrillic letters are the two-byte sequences of U+0400..U+045F.
        if ((byte == 0xD0 || byte == 0xD1) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if ((next & 0xC0) == 0x80) {
                unsigned codePoint = ((byte & 0x1Fu) << 6) | (next & 0x3Fu);
                if (upper && codePoint >= 0x430 && codePoint <= 0x44F)
                    codePoint -= 0x20; // а..я
                else if (upper && codePoint >= 0x450 && codePoint <= 0x45F)
                    codePoint -= 0x50; // ѐ..џ, among them ё, і, ў
                else if (!upper && codePoint >= 0x410 && codePoint <= 0x42F)
                    codePoint += 0x20; // А..Я
                else if (!upper && codePoint >= 0x400 && codePoint <= 0x40F)
                    codePoint += 0x50; // Ѐ..Џ
                out += static_cast<char>(0xC0 | (codePoint >> 6));
                out += static_cast<char>(0x80 | (codePoint & 0x3F));
                ++i;
                continue;
            }
        }
        out += static_cast<char>(byte);
    }
    return out;
}

} // namespace detail

// Upper case of UTF-8 text for matching.
inline std::string UpperCase(std::string_view utf8)
{
    return detail::ChangeLetterCase(utf8, /*upper=*/true);
}

// Lower case of UTF-8 text, for a caption worded inside a sentence.
inline std::string LowerCase(std::string_view utf8)
{
    return detail::ChangeLetterCase(utf8, /*upper=*/false);
}

} // namespace ardvion::core
