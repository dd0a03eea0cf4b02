#pragma once

namespace ardvion::startup {

// Which server-directory endpoints are tried.
enum class PathLoaderURLType { plDefault = 0, plLocal = 1, plCustom = 2 };

} // namespace ardvion::startup
