#pragma once

#include "service/http_transport.h"

#include <memory>
#include <string>
#include <string_view>

namespace ardvion::service {

inline constexpr std::string_view PathLoaderNamespace = "urn:uPathLoaderIntf-IPathLoaderSrv";
inline constexpr std::string_view PathLoaderServicePath = "/soap/IPathLoaderSrv";

// The server directory's answer: Result true when Menu and Paths are valid,
// false with the reason in Msg.
struct DirectoryReply {
    bool Result = false;
    std::string Menu;  // one connection caption per line
    std::string Paths; // one line per connection, its paths separated by tabs
    std::string Msg;
};

// The service URL of one directory endpoint: the entry trimmed, then "/soap/IPathLoaderSrv".
std::string PathLoaderEndpoint(std::string_view entry);

// The server-directory service, which tells a program where its services are.
class IPathLoaderSrv {
public:
    virtual ~IPathLoaderSrv() = default;
    virtual DirectoryReply GetDllPathAndMenu(const std::string& softwareID, const std::string& menuID) = 0;
};

// IPathLoaderSrv over SOAP. Failures raise TransportError (HTTP statuses keep
// their code) or ServiceFault.
class PathLoaderSrvClient : public IPathLoaderSrv {
public:
    explicit PathLoaderSrvClient(TransportSettings settings = {});

    // One entry of the endpoint list, e.g. "http://host/scripts/PathLoaderSrv.dll".
    void SetEndpointEntry(std::string_view entry);
    const std::string& Endpoint() const { return m_endpoint; }
    void SetCancellationToken(std::shared_ptr<const CancellationToken> token);

    DirectoryReply GetDllPathAndMenu(const std::string& softwareID, const std::string& menuID) override;

private:
    HttpTransport m_transport;
    std::string m_endpoint;
};

} // namespace ardvion::service
