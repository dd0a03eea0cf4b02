#pragma once

#include "service/trading_service.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ardvion::cli {

struct CallOptions {
    std::string operation;
    std::vector<std::string> fields; // KEY=VALUE, in request order
    bool json = false;
};

// Sends one trading operation and prints its answer: the decoded records one
// per line (fields separated by tabs), or one JSON object. Returns the exit
// status: 0 for success, 1 for a refusal, 2 for a fault, a transport failure or
// bad arguments (the text goes to `err`).
int RunTradingCall(service::ITARN_SERV_WH& service, const CallOptions& options, std::ostream& out,
                   std::ostream& err);

} // namespace ardvion::cli
