#pragma once

#include "service/errors.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Small text rules shared by the SOAP writer, reader and value conversions.
namespace ardvion::service::detail {

// Numbers, booleans, dates and QNames are read trimmed; strings never are.
inline std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

[[noreturn]] inline void ThrowMalformed(const std::string& message)
{
    throw TransportError(message, TransportFailure::MalformedMessage);
}

}  // namespace ardvion::service::detail
