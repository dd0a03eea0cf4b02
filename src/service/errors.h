#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ardvion::service {

// A fault returned by a SOAP service: the message is the fault text, shown to
// the user as received.
class ServiceFault : public std::runtime_error {
public:
    explicit ServiceFault(const std::string& faultString, std::string faultCode = {})
        : std::runtime_error(faultString), m_faultCode(std::move(faultCode)) {}

    const std::string& FaultCode() const noexcept { return m_faultCode; }

private:
    std::string m_faultCode;
};

// Why an exchange failed below the service: callers word some of these
// differently (a connection that could not be made, an abandoned attempt).
enum class TransportFailure {
    HttpStatus,       // the server or a proxy answered with an error status
    CouldNotConnect,  // no connection to the server or the proxy
    ConnectionReset,  // the connection broke during the exchange
    TimedOut,
    Cancelled,        // the caller abandoned the attempt
    ResponseTooLarge,
    MalformedMessage,  // the body is not a SOAP envelope, or a value in it has the wrong form
    Other,
};

// A failed HTTP exchange: the transport's own message, and the HTTP status
// when a server or proxy answered with one.
class TransportError : public std::runtime_error {
public:
    TransportError(const std::string& message, TransportFailure failure,
                   std::optional<long> httpStatus = std::nullopt)
        : std::runtime_error(message), m_failure(failure), m_httpStatus(httpStatus) {}

    TransportFailure Failure() const noexcept { return m_failure; }
    const std::optional<long>& HttpStatus() const noexcept { return m_httpStatus; }

private:
    TransportFailure m_failure;
    std::optional<long> m_httpStatus;
};

}  // namespace ardvion::service
