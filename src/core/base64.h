#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardvion::core {

// Standard Base64: alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks.
std::string EncodeBase64(std::string_view bytes);

// Line breaks and blanks inside the text are allowed (MIME-style wrapping);
// any other character outside the alphabet, or data after the padding, gives nothing.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace ardvion::core
