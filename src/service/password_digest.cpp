/*
 * Computes the password login digest. The trimmed password is narrowed to Windows-1251 and widened
 * back to UTF-8, then encoded as UTF-16LE by a local decoder. OpenSSL's MD5 hashes it, and the
 * digest is written as upper-case hex.
 */
#include "service/password_digest.h"

#include "core/cp1251.h"
#include "core/trim.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ardvion::service {
namespace {

// UTF-16LE of UTF-8 text that holds only characters of the Basic Multilingual
// Plane, as every Windows-1251 character is.
std::string Utf16LeOfBmpText(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size() * 2);
    // Handles only one-, two- and three-byte sequences. For example, D0 96 has lead 0xD0, so
    // codePoint starts at 0x10 and becomes 0x10<<6 | 0x16 = 0x416, written low byte first as 16
    // 04. The inner loop stops at the text's end.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t codePoint = lead;
        std::size_t length = 1;
        if (lead >= 0xE0) {
            codePoint = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            codePoint = lead & 0x1F;
            length = 2;
        }
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        bytes.push_back(static_cast<char>(codePoint & 0xFF));
        bytes.push_back(static_cast<char>((codePoint >> 8) & 0xFF));
        i += length;
    }
    return bytes;
}

}  // namespace

std::string PasswordDigest(std::string_view password)
{
    const std::string ansi = core::Utf8ToCp1251(core::Trim(password));
    const std::string utf16 = Utf16LeOfBmpText(core::Cp1251ToUtf8(ansi));
    // For "ab", ansi is 2 bytes and utf16 is 61 00 62 00, so MD5 covers only 61 00.
    const std::size_t digestedBytes = ansi.size();  // one byte per character

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(utf16.data(), digestedBytes, digest, &digestLength, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 недоступен в OpenSSL");

    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < digestLength; ++i) {
        text.push_back(Hex[digest[i] >> 4]);
        text.push_back(Hex[digest[i] & 0x0F]);
    }
    return text;
}

}  // namespace ardvion::service
