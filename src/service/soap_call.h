#pragma once

#include "service/http_transport.h"
#include "service/soap_envelope.h"

#include <string>

namespace ardvion::service {

// One SOAP rpc call over the transport: the request written, posted with its
// SOAPAction, the answer read. A fault raises ServiceFault; an error status
// without a readable fault, or an unreadable body, raises TransportError.
RpcMessage CallRpc(HttpTransport& transport, const std::string& url, const RpcMessage& call);

} // namespace ardvion::service
