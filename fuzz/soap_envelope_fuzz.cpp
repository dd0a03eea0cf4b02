// The SOAP reader, both sides: any bytes give a message, a fault or a
// malformed-message error; a message that was read is written out and read
// back to the same text.

#include "service/errors.h"
#include "service/soap_envelope.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace ardvion::service;

// A message read back from what the writer made of it writes out the same.
template <typename Read>
void CheckRewrite(const RpcMessage& message, std::string (*write)(const RpcMessage&), Read read)
{
    std::string written;
    try {
        written = write(message);
    } catch (const std::invalid_argument&) {
        return;  // text XML cannot carry is refused, never sent damaged
    }
    if (write(read(written)) != written)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        CheckRewrite(ReadRequest(body), WriteRequest, [](const std::string& text) { return ReadRequest(text); });
    } catch (const TransportError& error) {
        if (error.Failure() != TransportFailure::MalformedMessage)
            std::abort();
    }
    try {
        CheckRewrite(ReadResponse(std::string(body)), WriteResponse,
                     [](const std::string& text) { return ReadResponse(text); });
    } catch (const ServiceFault&) {
    } catch (const TransportError& error) {
        if (error.Failure() != TransportFailure::MalformedMessage)
            std::abort();
    }
    return 0;
}
