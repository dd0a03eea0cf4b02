/*
 * Converts bytes to and from standard Base64 through one shared alphabet. Encoding packs up to
 * three bytes into a 24-bit group and writes four characters. Decoding shifts six bits per
 * character into an accumulator and takes out a byte each time eight bits are gathered.
 */
#include "core/base64.h"

#include <algorithm>
#include <cstdint>

namespace ardvion::core {

namespace {
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string EncodeBase64(std::string_view bytes)
{
    std::string text;
    // Four characters per started group of three bytes: 4 bytes reserve (4+2)/3*4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // Missing bytes were shifted in as zeros, and k <= n writes n+1 characters, so one
            // final byte gives two characters and "==".
            text += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const auto index = kBase64Alphabet.find(c);
        if (index == std::string_view::npos || padding > 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<std::uint32_t>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    // Six or seven bits left over mean a lone character that cannot make a byte.
    if (padding > 2 || bits >= 6) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace ardvion::core
