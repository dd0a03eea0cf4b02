// The crypto service's answer as the client reads it from its socket: the
// frame, then the certificate-list and signing answers it carries.

#include "signature/crypto_service_client.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ardvion::signature;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const auto receiveExactly = [&](char* buffer, std::size_t count) {
        if (count > rest.size())
            return false;  // the peer closed early
        std::memcpy(buffer, rest.data(), count);
        rest.remove_prefix(count);
        return true;
    };
    std::string xml;
    if (!ReadAnswerFrame(CertificateListCode, receiveExactly, xml))
        return 0;

    std::vector<TCertificateInfo> certificates;
    std::string error;
    TResponseManager::XmlBufWithCertificatesToCertificateList(xml, certificates, error);
    std::string signature;
    TCertificateInfo certificate;
    try {
        TResponseManager::GetSignatureAndCertificateInfoFromXmlBuff(xml, signature, certificate, error);
    } catch (const std::invalid_argument&) {
        // an unreadable certificate time, which the signing operation reports
    }
    return 0;
}
