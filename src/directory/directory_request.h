#pragma once

#include "service/cancellation_token.h"
#include "service/http_transport.h"

#include <memory>
#include <string>
#include <vector>

namespace ardvion::directory {

// What one connection attempt asks the server directory, and how it connects.
struct DirectoryRequest {
    std::vector<std::string> Endpoints; // entries of the endpoint list, tried in order
    std::string SoftwareID;
    std::string MenuID;
    service::TransportSettings Transport;
};

// The code of a failure: its HTTP status, DirectoryRefused when the directory
// answered false, 0 for anything else.
inline constexpr int DirectoryRefused = -1;

struct DirectoryOutcome {
    enum class Kind { Answered, Failed, Abandoned };
    Kind kind = Kind::Failed;
    std::string Menu;  // when answered
    std::string Paths; // when answered
    std::string ErrorMessage; // when failed: the last endpoint's failure, in Russian where worded
    int ErrorCode = 0;
};

// Asks each non-blank endpoint in turn until one answers; a failure moves on to
// the next endpoint, and the last one tried is what a failure reports. Once
// `token` is cancelled the transfer stops and the outcome is Abandoned.
DirectoryOutcome AskDirectory(const DirectoryRequest& request,
                              std::shared_ptr<const service::CancellationToken> token = nullptr);

} // namespace ardvion::directory
