#pragma once

#include "service/cancellation_token.h"
#include "service/http_transport.h"

#include <memory>
#include <string>
#include <string_view>

namespace ardvion::service {

inline constexpr std::string_view NoticeNamespace = "urn:VELTInfoIntf-IVELTInfo";
inline constexpr std::string_view NoticeServicePath = "/soap/IVELTInfo";

// The answer of GetNotices: Result true when Response holds the notices, one
// per line; false with the reason in Response.
struct NoticesReply {
    bool Result = false;
    std::string Response;
};

// The URL trimmed of blanks and control characters, then "/soap/IVELTInfo".
std::string NoticeEndpoint(std::string_view url);

// The exchange's notice service. A SOAP fault arrives as ServiceFault, a failed
// exchange as TransportError (an HTTP status keeps its code).
class IVELTInfo {
public:
    virtual ~IVELTInfo() = default;
    // The request is the program's software identifier.
    virtual NoticesReply GetNotices(const std::string& request) = 0;
};

class VELTInfoClient : public IVELTInfo {
public:
    explicit VELTInfoClient(TransportSettings settings = {});

    void SetURL(std::string_view url);
    void SetProxy(const ProxySettings& proxy);
    void SetCancellationToken(std::shared_ptr<const CancellationToken> token);
    const std::string& Endpoint() const { return m_endpoint; }

    NoticesReply GetNotices(const std::string& request) override;

private:
    HttpTransport m_transport;
    std::string m_endpoint;
};

}  // namespace ardvion::service
