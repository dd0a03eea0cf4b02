#pragma once

#include "service/soap_envelope.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::sandbox {

// What the server sends back for one request.
struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// Raised by an operation to refuse a call: its text becomes the fault string, sent
// with HTTP 200 like every fault raised inside a Delphi service method.
class OperationFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SOAP interface served under a path.
struct SoapInterface {
    // The parts of the operation's answer, "return" first.
    using Operation = std::function<std::vector<service::Member>(const service::RpcMessage& call)>;

    std::string path;  // e.g. "/soap/ITARN_SERV_WH"
    std::string name;  // e.g. "ITARN_SERV_WH"
    std::string ns;    // namespace of the operations, and of the SOAPAction
    std::map<std::string, Operation, std::less<>> operations;
    // The header entries its operations read, by element namespace and name.
    std::vector<service::QName> headers = {};
};

// Answers SOAP requests as a Delphi SOAP server does: the path picks the interface
// (letter case ignored), a non-empty SOAPAction must name that interface's
// namespace, and the first element of the Body names the operation. A request that
// reaches no operation (another interface, an unreadable envelope, an unknown
// operation) gets the short dispatch fault with 500; a failure inside an operation
// (a parameter of the wrong type, a refused login) a fault with 200, and so does
// a header entry marked mustUnderstand that the interface does not read.
class SoapDispatcher {
public:
    explicit SoapDispatcher(std::vector<SoapInterface> interfaces);

    HttpAnswer Handle(std::string_view path, std::string_view soapActionHeader, std::string_view body) const;

    // Null when no interface is served under the path.
    const SoapInterface* InterfaceAt(std::string_view path) const;

private:
    std::vector<SoapInterface> m_interfaces;
};

}  // namespace ardvion::sandbox
