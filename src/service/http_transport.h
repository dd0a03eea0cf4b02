#pragma once

#include "service/cancellation_token.h"

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::service {

struct ProxySettings {
    std::string host;  // "host:port"; empty means the system's proxy (http_proxy, https_proxy, no_proxy)
    std::string userName;
    std::string password;
};

struct TransportSettings {
    ProxySettings proxy;
    // PEM file of certificate authorities trusted beside the system's store; empty for none.
    std::string extraCaFile;
    // A dead server or proxy must not hold the caller forever.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(120)};
    // Larger answers are refused rather than held in memory.
    std::size_t maxResponseBytes = 64 * 1024 * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string reasonPhrase;  // of the final status line, e.g. "Not Found"
    std::string contentType;
    std::string body;

    // Raises TransportError (the status and the reason phrase) for a status of
    // 300 or above, unless it is one whose body the caller reads (a SOAP fault
    // comes with 500, the card service explains a refusal with 400).
    void ThrowOnErrorStatus(std::initializer_list<long> statusesWithBody = {}) const;
};

// POSTs over one libcurl handle that is reused, so the connection to a server
// stays open between calls. Calls block; use one transport per thread.
// Every failure to get an answer raises TransportError.
class HttpTransport {
public:
    explicit HttpTransport(TransportSettings settings = {});
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // The proxy may change between calls (the user repairs the settings and
    // tries again); it applies from the next call.
    void SetProxy(ProxySettings proxy);

    // Once the token is cancelled, a running call stops promptly and every
    // later call fails at once, both with TransportFailure::Cancelled.
    void SetCancellationToken(std::shared_ptr<const CancellationToken> token);

    // A SOAP 1.1 request: the action goes into the SOAPAction header in double quotes.
    HttpResponse PostSoap(const std::string& url, std::string_view soapAction,
                          std::string_view envelope);
    HttpResponse PostJson(const std::string& url, std::string_view json);
    HttpResponse Post(const std::string& url, std::string_view body, std::string_view contentType,
                      const std::vector<std::string>& extraHeaders = {});

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ardvion::service
