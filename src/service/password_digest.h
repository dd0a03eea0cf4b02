#pragma once

#include <string>
#include <string_view>

namespace ardvion::service {

// The password digest of a password login, computed alike by the terminal and the
// training exchange: the trimmed password goes through Windows-1251 and back
// (characters the code page lacks become "?"), and MD5 runs over the first L bytes
// of its UTF-16LE form, L being its length in characters (L bytes, not 2L: the
// exchange's servers compute it so). The result is 32 upper-case hex digits.
std::string PasswordDigest(std::string_view password);

}  // namespace ardvion::service
