// The identity-card service's JSON answer: any bytes give the signature or a
// failure with its text, nothing else.

#include "signature/id_card_client.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        ardvion::signature::SignatureOfIdCardAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
