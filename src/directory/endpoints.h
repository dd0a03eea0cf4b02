#pragma once

#include "startup/endpoint_list.h"

#include <string>
#include <vector>

namespace ardvion::directory {

// The exchange's server-directory endpoints: the first by host name, the other
// two by address, so that a failing name service still leaves a way in.
extern const std::vector<std::string> DefaultEndpoints;
// The endpoint on the exchange's own network.
extern const std::string LocalEndpoint;

// The endpoints tried, in order: the defaults, the local one, or the custom
// list (the defaults when it is empty).
std::vector<std::string> EndpointsFor(startup::PathLoaderURLType type, const std::vector<std::string>& custom);

} // namespace ardvion::directory
