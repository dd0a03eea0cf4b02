#pragma once

#include "core/date_time.h"
#include "signature/certificate_info.h"

#include <string>
#include <string_view>
#include <vector>

namespace ardvion::signature {

// Lines "name=value", read and written whole as text with CR LF between lines.
class TNameValueList {
public:
    std::string Text() const;
    void SetText(std::string_view text);
    void Add(std::string_view name, std::string_view value);
    // The value of the first line that starts with the name and "="; "" when none.
    std::string Value(std::string_view name) const;
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

// A description of one certificate.
struct TCertInfo {
    std::string CertRawData;  // the DER encoding
    std::string CertName;
    std::string SerialNumber;  // most significant byte first, upper-case hex
    std::string PublicKey;
    int PublicKeyLength = 0;
    std::string PublicKeySHA1;
    core::DateTime SigningTime;
    core::DateTime ValidFrom;
    core::DateTime ValidTo;
    int ProviderType = 0;
    TNameValueList SubjectOID;
    TNameValueList SubjectX500;
    TNameValueList IssuerOID;
    TNameValueList IssuerX500;
    TNameValueList ExtensionsOID;

    std::string SubjectString() const { return SubjectOID.Text(); }
    std::string IssuerString() const { return IssuerOID.Text(); }
    std::string ExtensionsOIDString() const { return ExtensionsOID.Text(); }
    std::string SubjectFieldByOIDName(std::string_view oid) const { return SubjectOID.Value(oid); }
    std::string SubjectFieldByX500Name(std::string_view name) const { return SubjectX500.Value(name); }
    std::string IssuerFieldByOIDName(std::string_view oid) const { return IssuerOID.Value(oid); }
    std::string IssuerFieldByX500Name(std::string_view name) const { return IssuerX500.Value(name); }
    std::string ExtensionFieldByOIDName(std::string_view oid) const { return ExtensionsOID.Value(oid); }

    void Clear() { *this = TCertInfo(); }
    void LoadCertFromStream(std::string_view bytes) { CertRawData = bytes; }
};

// Describes a DER certificate. Throws ECryptoError (CRYPT_E_BAD_ENCODE) when it
// cannot be read.
TCertInfo DescribeCertificate(std::string_view der);

// The display name of a DER certificate: "<subject> на период с <from> по <to>
// выдан <issuer>". Throws as DescribeCertificate.
std::string CertificateDisplayName(std::string_view der);

// A certificate of the crypto service in the same description (provider type 99999).
TCertInfo DescribeCryptoServiceCertificate(const TCertificateInfo& certificate);

}  // namespace ardvion::signature
