/*
 * Chooses the server-directory endpoints for the configured endpoint-list type, falling back to
 * the built-in list.
 */
#include "directory/endpoints.h"

namespace ardvion::directory {

const std::vector<std::string> DefaultEndpoints = {
    "http://pathloader.ardvion.example/scripts/PathLoaderSrv.dll",
    "http://192.0.2.10/scripts/PathLoaderSrv.dll",
    "http://198.51.100.10/scripts/PathLoaderSrv.dll",
};

const std::string LocalEndpoint = "http://pathloader.ardvion.local/scripts/PathLoaderSrv.dll";

std::vector<std::string> EndpointsFor(startup::PathLoaderURLType type, const std::vector<std::string>& custom)
{
    switch (type) {
    case startup::PathLoaderURLType::plLocal:
        return {LocalEndpoint};
    case startup::PathLoaderURLType::plCustom:
        // An empty custom list is treated as no choice, so the defaults are tried.
        return custom.empty() ? DefaultEndpoints : custom;
    case startup::PathLoaderURLType::plDefault:
        break;
    }
    // plDefault, and any value the switch does not name, gives the built-in list.
    return DefaultEndpoints;
}

} // namespace ardvion::directory
