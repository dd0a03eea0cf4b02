#pragma once

#include <string>

namespace ardvion::startup {

// The proxy a component connects through; an empty server means the system's proxy.
struct ProxyValues {
    std::string Server;
    std::string User;
    std::string Password;

    bool operator==(const ProxyValues&) const = default;
};

} // namespace ardvion::startup
