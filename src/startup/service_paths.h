#pragma once

#include <cstddef>

namespace ardvion::startup {

// Where each service's address stands among a server-directory connection's paths.
namespace service_path {
inline constexpr std::size_t Trading = 0; // the trading service's base path
inline constexpr std::size_t Update = 1;
inline constexpr std::size_t Login = 2;
inline constexpr std::size_t Notices = 3;
} // namespace service_path

} // namespace ardvion::startup
