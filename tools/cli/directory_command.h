#pragma once

#include "service/http_transport.h"

#include <iosfwd>
#include <string>

namespace ardvion::cli {

struct DirectoryOptions {
    std::string url; // one server-directory endpoint, e.g. http://host/scripts/PathLoaderSrv.dll
    std::string softwareID;
    std::string menuID;
    service::TransportSettings transport;
};

// Asks the server directory and prints each connection on offer with its paths,
// or the failure as the terminal words it. Returns 0, or 1 when the directory
// could not be asked or refused.
int RunDirectory(const DirectoryOptions& options, std::ostream& out, std::ostream& err);

} // namespace ardvion::cli
