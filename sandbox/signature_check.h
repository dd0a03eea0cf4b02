#pragma once

#include <string>
#include <string_view>

namespace ardvion::sandbox {

// The signer of a signature login, as the signature names it.
struct SignerCertificate {
    std::string Subject;        // RFC 2253, e.g. "CN=seller1,O=Firm"
    std::string SerialNumber;   // upper-case hex
    int ProviderType = 0;       // the number before "!!!"
    double ValidFrom = 0;       // days since 30 December 1899, UTC
    double ValidTo = 0;
};

// Checks a signature login's TempKeySignature: the provider type, "!!!", then the
// Base64 of a detached CMS (PKCS #7) signature over the temporary key in
// Windows-1251, with the signer's certificate inside. The certificate must be in
// its validity period; the training exchange trusts any issuer and knows traders
// by their certificate's subject. Raises OperationFault with a Russian reason.
SignerCertificate VerifySignedTempKey(std::string_view signatureText, std::string_view tempKey);

}  // namespace ardvion::sandbox
