#pragma once

#include "service/cancellation_token.h"
#include "service/http_transport.h"

#include <memory>
#include <string>
#include <string_view>

namespace ardvion::service {

inline constexpr std::string_view UpdateNamespace = "urn:UpdateSrvIntf-IUpdateSrv";
inline constexpr std::string_view UpdateServicePath = "/soap/IUpdateSrv";

// The answer of CheckVersionNew. The integer result is not used by the terminal.
struct VersionCheckReply {
    int Result = 0;
    std::string strErrMsg; // iErrCode 1: the error; 2: the current version
    int iErrCode = 0;      // 0 current, 1 error, 2 outdated
};

// The answer of GetDownloadLinkNew.
struct DownloadLinkReply {
    std::string Result; // the download address
    std::string strErrMsg;
    int iErrCode = 0; // not 0: an error described by strErrMsg
};

// The exchange's update service (the two operations the terminal calls). A SOAP
// fault arrives as ServiceFault, a failed exchange as TransportError.
class IUpdateSrv {
public:
    virtual ~IUpdateSrv() = default;
    virtual VersionCheckReply CheckVersionNew(const std::string& strSoftwareID, const std::string& strVersion) = 0;
    virtual DownloadLinkReply GetDownloadLinkNew(const std::string& strSoftwareID) = 0;
};

// The update service over SOAP at the server path + "/soap/IUpdateSrv".
class UpdateSrvClient : public IUpdateSrv {
public:
    explicit UpdateSrvClient(TransportSettings settings = {});

    void SetServerPath(const std::string& serverPath);
    void SetProxy(const ProxySettings& proxy);
    void SetCancellationToken(std::shared_ptr<const CancellationToken> token);
    const std::string& Endpoint() const { return m_endpoint; }

    VersionCheckReply CheckVersionNew(const std::string& strSoftwareID, const std::string& strVersion) override;
    DownloadLinkReply GetDownloadLinkNew(const std::string& strSoftwareID) override;

private:
    HttpTransport m_transport;
    std::string m_endpoint;
};

} // namespace ardvion::service
