#pragma once

#include "service/http_transport.h"
#include "service/soap_envelope.h"

#include <string>
#include <string_view>

namespace ardvion::service {

// One SOAP rpc call over the transport: the request written, posted with its
// SOAPAction, the answer read. A fault raises ServiceFault; an error status
// without a readable fault, or an unreadable body, raises TransportError.
RpcMessage CallRpc(HttpTransport& transport, const std::string& url, const RpcMessage& call);

// A part of an answer by name, any letter case, as a Delphi client reads it: a
// missing or nil part is the type's empty value.
std::string AnswerText(const RpcMessage& answer, std::string_view name);
// The same, moving the text out of the answer.
std::string TakeAnswerText(RpcMessage& answer, std::string_view name);
int AnswerInt(const RpcMessage& answer, std::string_view name);

} // namespace ardvion::service
