#pragma once

#include "service/http_transport.h"

#include <iosfwd>
#include <string>

namespace ardvion::cli {

struct LoginOptions {
    std::string url;  // the login address, as the server directory gives it
    std::string user;
    std::string password;
    std::string softwareID;
    service::TransportSettings transport;
};

// Logs in by password as the terminal does and prints the session key, trader,
// firm and role, one "name<TAB>value" line each, or the failure as the terminal
// words it. Returns 0, or 1 when the login was refused or the service not reached.
int RunLogin(const LoginOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ardvion::cli
