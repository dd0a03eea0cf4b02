#pragma once

#include <string>
#include <string_view>

// Windows-1251, the code page of the Russian Windows locale that the exchange's
// peers use for digests, signed text and passwords.
namespace ardvion::core {

// Every code point the code page lacks becomes one "?", and so does every byte
// that is not part of valid UTF-8.
std::string Utf8ToCp1251(std::string_view utf8);

// Every byte has a character; 0x98, unassigned in the code page, stands for U+0098.
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace ardvion::core
