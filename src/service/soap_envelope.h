#pragma once

#include "service/soap_value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// SOAP 1.1 rpc/encoded envelopes, both sides of a call, laid out as the Delphi
// SOAP runtime lays them out (the exchange's servers are Delphi SOAP servers)
// and read tolerantly, by namespace URI and local name, whatever the peer.
namespace ardvion::service {

// Where a header entry of a message that was read stood.
struct HeaderEntry {
    std::string ns;               // of its element
    bool mustUnderstand = false;  // the sender requires it to be understood
};

// One rpc call or its answer.
struct RpcMessage {
    std::string ns;         // namespace of the operation element
    std::string operation;  // the answer's element is this name + "Response"
    // Header objects, each named by its class and written as a struct of its
    // type, e.g. {"TAuthHeader", Value::Struct({"urn:UServiceWH", "TAuthHeader"})...}.
    std::vector<Member> headers;
    // A call: its parameters in declaration order. An answer: "return" first
    // (for functions), then the in-out and out parameters in declaration order.
    std::vector<Member> parts;
    // For a message that was read: where each of `headers` stood, in their order.
    std::vector<HeaderEntry> headerEntries = {};

    const Value* Find(std::string_view name) const;
    // A Delphi server matches parameter names without regard to letter case.
    const Value* FindNoCase(std::string_view name) const;
    Value* FindNoCase(std::string_view name);
    // The function result: the part named "return" or "Result" (any letter
    // case), else the only part there is.
    const Value* Return() const;
    const Value* Header(std::string_view name) const;
    // The header whose element has that namespace and local name, as a Delphi
    // server matches them (read messages only).
    const Value* Header(std::string_view ns, std::string_view name) const;
};

// Larger envelopes are refused before parsing.
inline constexpr std::size_t kMaxEnvelopeBytes = 16 * 1024 * 1024;

// "<namespace>#<operation>"; the transport puts it in double quotes.
std::string SoapAction(std::string_view ns, std::string_view operation);
// The namespace a SOAPAction header value names: quotes, blanks and the
// "#operation" part removed. Empty when the header was empty.
std::string SoapActionNamespace(std::string_view headerValue);

// Writing. A string holding a character that XML cannot carry (a control
// character other than tab, CR and LF) or that is not UTF-8 is refused with
// std::invalid_argument rather than sent damaged.
std::string WriteRequest(const RpcMessage& call);
std::string WriteResponse(const RpcMessage& answer);
// The fault an operation's failure produces (sent with HTTP status 200).
std::string WriteFault(std::string_view faultString, std::string_view faultCode = "SOAP-ENV:Server");
// The short fault of a request that reached no operation (no such interface
// or action; sent with status 500).
std::string WriteDispatchFault(std::string_view faultString);

enum class FaultOrigin {
    Operation,  // the operation, or the decoding of its request, failed
    Dispatch,   // the request named no interface or operation the server has
};
// The HTTP status a Delphi server sends a fault with. `successForFault` is its
// option that sends every fault with 200.
int FaultHttpStatus(FaultOrigin origin, bool successForFault = false);

// The Content-Type a Delphi server answers with.
inline constexpr std::string_view kSoapResponseContentType = "text/xml";

// Reading. A body that is not XML, or XML that is not a SOAP 1.1 envelope with
// a Body, raises TransportError (MalformedMessage) carrying the start of the
// text. Multi-reference values (href="#id") are resolved wherever their
// targets stand.
// The answer's Fault, whatever the HTTP status, raises ServiceFault.
// A body moved in is read where it lies, not copied.
RpcMessage ReadResponse(std::string body);
RpcMessage ReadRequest(std::string_view body);

}  // namespace ardvion::service
