#pragma once

#include <string>
#include <string_view>

namespace ardvion::sandbox {

// Upper case for matching and sorting what traders type: Latin and Cyrillic
// (Russian and Belarusian letters, "ё" included) in UTF-8; every other byte is
// kept as it is.
std::string FoldCase(std::string_view utf8);

}  // namespace ardvion::sandbox
