#pragma once

#include "service/http_transport.h"
#include "service/soap_envelope.h"
#include "service/trading_service.h"

#include <chrono>
#include <string>
#include <vector>

namespace ardvion::service {

inline constexpr std::string_view TradingNamespace = "urn:UServiceWH-ITARN_SERV_WH";
inline constexpr std::string_view TradingTypesNamespace = "urn:UServiceWH";
inline constexpr std::string_view TradingServicePath = "/soap/ITARN_SERV_WH";

// Who calls: the session key and the moment of login that every TAuthHeader carries.
struct TradingCredentials {
    std::string sessionKey;
    std::chrono::system_clock::time_point loginTime;
    int utcOffsetMinutes = 0; // of the local time at login
};

// The trading service over SOAP. Each call sends the TAuthHeader of the
// credentials; the one transport keeps its connection open between calls.
class TradingClient : public ITARN_SERV_WH {
public:
    explicit TradingClient(TransportSettings settings = {});

    // The endpoint is the base path with "/soap/ITARN_SERV_WH" appended as it is.
    void SetBasePath(const std::string& basePath);
    void SetProxy(const ProxySettings& proxy);
    void SetCredentials(TradingCredentials credentials);
    const std::string& Endpoint() const { return m_endpoint; }

    TradingReply CallText(TradingOperation op, const std::string& request) override;
    TradingReply CallCommand(TradingOperation op, const std::string& request) override;
    SaleDemandsReply GetMetalSaleDemands(const std::string& request) override;
    DealsPagesReply GetDealsPages(const std::string& request) override;
    double GetTimeAsDouble() override;
    TradingReply ResetInterface() override;

private:
    RpcMessage Call(TradingOperation op, std::vector<Member> parts);
    // Takes the texts out of the answer rather than copying them.
    static TradingReply ReadReply(RpcMessage&& answer);

    HttpTransport m_transport;
    std::string m_endpoint;
    // Made from the credentials once: every call sends the same.
    Value m_authHeader;
};

} // namespace ardvion::service
