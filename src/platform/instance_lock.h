#pragma once

#include <string_view>

namespace ardvion::platform {

// Takes a named lock that stays held until the process ends, so that other
// programs can tell a terminal is running. Nothing here tests the lock, and a
// lock that cannot be taken is not an error.
void HoldInstanceLock(std::string_view name);

} // namespace ardvion::platform
