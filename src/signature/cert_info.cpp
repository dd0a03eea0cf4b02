/*
 * Turns a certificate into a TCertInfo made of name=value line lists. DescribeCertificate parses
 * DER with OpenSSL and fills the serial, the key and its hash, the validity, and the subject and
 * issuer names, keyed both by dotted OID and by X.500 short name, plus the extensions.
 * DescribeCryptoServiceCertificate fills the same lists from a crypto service record, using the
 * OIDs the DER path ends up with after alias mapping. DisplayName builds the one-line title used
 * by DescribeCertificate and CertificateDisplayName. Unparsable DER throws ECryptoError before
 * anything is filled.
 */
#include "signature/cert_info.h"

#include "core/trim.h"
#include "core/upper_case.h"
#include "signature/crypto_error.h"
#include "signature/openssl_util.h"

#include <openssl/objects.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace ardvion::signature {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> X500Names = {{
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "T"},
    {"2.5.4.42", "G"},
    {"2.5.4.43", "I"},
    {"1.2.840.113549.1.9.1", "E"},
    {"0.9.2342.19200300.100.1.25", "DC"},
}};

// Extensions that carry one text, read as such into the subject.
constexpr std::array<std::string_view, 7> TextExtensions = {
    "1.3.6.1.4.1.12656.104.3", "1.2.112.1.2.1.1.1.1.2", "1.3.6.1.4.1.12656.106.101", "1.3.6.1.4.1.12656.5.3",
    "1.2.112.1.2.1.1.1.1.1",   "1.3.6.1.4.1.12656.5.1", "1.2.112.1.2.1.1.5.1",
};

// Older OIDs of the subject's extensions, written as their current ones.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> SubjectOidAliases = {{
    {"1.3.6.1.4.1.12656.113.1", "1.3.6.1.4.1.12156.2.2.2.1"},
    {"1.3.6.1.4.1.12656.113.2", "1.3.6.1.4.1.12156.2.2.2.2"},
    {"1.3.6.1.4.1.12656.113.3", "1.3.6.1.4.1.12156.2.2.2.3"},
    {"1.3.6.1.4.1.12656.113.4.1", "1.3.6.1.4.1.12156.2.2.2.4"},
    {"1.3.6.1.4.1.12656.113.4.2", "1.3.6.1.4.1.12156.2.2.2.5"},
    {"1.3.6.1.4.1.12656.113.6", "1.3.6.1.4.1.12156.2.2.17"},
    {"1.3.6.1.4.1.12656.113.5", "1.3.6.1.4.1.12156.2.2.5"},
    {"1.2.643.6.3.1.2.2", "1.2.643.6.3.1.2.1"},
    {"1.2.643.6.3.1.2.3", "1.2.643.6.3.1.2.1"},
}};

std::string OidText(const ASN1_OBJECT* object)
{
    char buffer[128];
    // The final 1 asks for dotted numbers, never short names such as CN.
    const int size = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    // OBJ_obj2txt returns the full length even when it truncates, so the copy is clamped to 127
    // characters (the buffer less its terminator). A result of 0 or below gives an empty string.
    return size > 0 ? std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof buffer - 1))
                    : std::string();
}

std::string X500Name(const std::string& oid)
{
    for (const auto& [known, name] : X500Names)
        if (known == oid)
            return std::string(name);
    return "OID." + oid;
}

// Each entry is added to both lists in certificate order. A repeated attribute gives repeated
// lines, of which Value returns the first.
void AddName(const X509_NAME* name, TNameValueList& byOid, TNameValueList& byX500)
{
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const std::string oid = OidText(X509_NAME_ENTRY_get_object(entry));
        const std::string value = ossl::Utf8Of(X509_NAME_ENTRY_get_data(entry));
        byOid.Add(oid, value);
        byX500.Add(X500Name(oid), value);
    }
}

// With asString set, the content is decoded as one ASN.1 value and its string bytes are taken as
// UTF-8; otherwise OpenSSL's extension printer renders it.
std::string ExtensionText(X509_EXTENSION* extension, bool asString)
{
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(extension);
    if (asString) {
        const unsigned char* bytes = ASN1_STRING_get0_data(data);
        ASN1_TYPE* value = d2i_ASN1_TYPE(nullptr, &bytes, ASN1_STRING_length(data));
        std::string text;
        // Structured, boolean and null values have no text to take, so they yield an empty string,
        // as does content that fails to parse.
        if (value != nullptr && value->type != V_ASN1_OBJECT && value->type != V_ASN1_SEQUENCE &&
            value->type != V_ASN1_SET && value->type != V_ASN1_BOOLEAN && value->type != V_ASN1_NULL)
            text = ossl::Utf8Of(value->value.asn1_string);
        ASN1_TYPE_free(value);
        return text;
    }
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    // An extension OpenSSL cannot print falls back to the hex of its raw content octets.
    if (X509V3_EXT_print(out.get(), extension, 0, 0) != 1)
        return ossl::Hex({reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                          static_cast<std::size_t>(ASN1_STRING_length(data))});
    char* text = nullptr;
    const long size = BIO_get_mem_data(out.get(), &text);
    std::string rendered(text, static_cast<std::size_t>(size));
    // Multi-line printouts are flattened to one line, because Text and SetText split on CR and LF
    // and each extension must stay a single name=value line.
    for (char& c : rendered)
        if (c == '\n' || c == '\r')
            c = ' ';
    return std::string(core::Trim(rendered));
}

void AddExtensions(X509* certificate, TCertInfo& info)
{
    for (int i = 0; i < X509_get_ext_count(certificate); ++i) {
        X509_EXTENSION* extension = X509_get_ext(certificate, i);
        std::string oid = OidText(X509_EXTENSION_get_object(extension));
        const bool isText = std::find(TextExtensions.begin(), TextExtensions.end(), oid) != TextExtensions.end();
        const std::string value = ExtensionText(extension, isText);
        // An OID listed in TextExtensions, or one containing "1.3.6.1.4.1.12" anywhere, goes to
        // the subject list. Every other OID goes to ExtensionsOID under its own OID.
        if (!isText && oid.find("1.3.6.1.4.1.12") == std::string::npos) {
            info.ExtensionsOID.Add(oid, value);
            continue;
        }
        // Rewriting happens only on the subject route, so readers find older and newer
        // certificates under one OID; for example, 1.3.6.1.4.1.12656.113.1 is stored as
        // 1.3.6.1.4.1.12156.2.2.2.1.
        for (const auto& [old, current] : SubjectOidAliases)
            if (old == oid)
                oid = current;
        info.SubjectOID.Add(oid, value);
    }
}

std::string NameValue(const X509_NAME* name, int nid)
{
    const int at = X509_NAME_get_index_by_NID(name, nid, -1);
    return at < 0 ? std::string() : ossl::Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
}

std::string DisplayName(X509* certificate, core::DateTime validFrom, core::DateTime validTo)
{
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    const std::string commonName = NameValue(subject, NID_commonName);
    const std::string organization = NameValue(subject, NID_organizationName);
    const std::string surname = NameValue(subject, NID_surname);
    const std::string givenName = NameValue(subject, NID_name);  // 2.5.4.41
    // The organisation names the holder when present, else the common name.
    std::string name = organization.empty() ? commonName : organization;
    const std::string person = std::string(core::Trim(surname)) + " " + std::string(core::Trim(givenName));
    // When that name is not just the holder's surname and given name, compared trimmed and
    // case-insensitively, the person goes first and the name follows in brackets: O "Org", SN
    // "Doe" and name "Jane" give "Doe Jane (Org)".
    if (core::UpperCase(core::Trim(name)) != core::UpperCase(person))
        name = (surname.empty() ? commonName : surname) + " " + givenName + " (" + name + ")";
    std::string issuerName = NameValue(issuer, NID_organizationName);
    if (issuerName.empty())
        issuerName = NameValue(issuer, NID_commonName);
    return name + " на период с " + core::FormatDate(validFrom) + " по " + core::FormatDate(validTo) + " выдан " +
           issuerName;
}

// d2i_X509 returns null for malformed or empty input, and that becomes ECryptoError with
// CRYPT_E_BAD_ENCODE.
ossl::X509Ptr ReadOrThrow(std::string_view der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    ossl::X509Ptr certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    if (!certificate)
        throw ECryptoError(CryptoCode::CRYPT_E_BAD_ENCODE);
    return certificate;
}

}  // namespace

// Every line ends with CRLF, the last included, so an empty list gives an empty string.
std::string TNameValueList::Text() const
{
    std::string text;
    for (const auto& line : m_lines)
        text += line + "\r\n";
    return text;
}

void TNameValueList::SetText(std::string_view text)
{
    m_lines.clear();
    while (!text.empty()) {
        // CR and LF both split lines, and the empty piece between them is skipped: "a=1\r\nb=2"
        // gives two lines, and empty lines are dropped.
        const auto end = text.find_first_of("\r\n");
        if (end != 0)
            m_lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

void TNameValueList::Add(std::string_view name, std::string_view value)
{
    m_lines.push_back(std::string(name) + "=" + std::string(value));
}

std::string TNameValueList::Value(std::string_view name) const
{
    for (const auto& line : m_lines)
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=')
            return line.substr(name.size() + 1);
    return {};
}

TCertInfo DescribeCertificate(std::string_view der)
{
    const ossl::X509Ptr certificate = ReadOrThrow(der);
    TCertInfo info;
    info.CertRawData = std::string(der);

    unsigned char* serial = nullptr;
    const int serialSize = i2d_ASN1_INTEGER(X509_get_serialNumber(certificate.get()), &serial);
    // A failed encode (negative) or one of two bytes or fewer leaves SerialNumber unset.
    if (serialSize > 2) {
        // The content octets after the tag and the (short or long) length.
        const int lengthBytes = (serial[1] & 0x80) ? 1 + (serial[1] & 0x7F) : 1;
        info.SerialNumber = ossl::Hex({reinterpret_cast<char*>(serial) + 1 + lengthBytes,
                                       static_cast<std::size_t>(serialSize - 1 - lengthBytes)});
    }
    OPENSSL_free(serial);

    X509_PUBKEY* publicKeyInfo = X509_get_X509_PUBKEY(certificate.get());
    const unsigned char* keyBytes = nullptr;
    int keyLength = 0;
    // Takes the raw public key bits only, not the whole SubjectPublicKeyInfo.
    X509_PUBKEY_get0_param(nullptr, &keyBytes, &keyLength, nullptr, publicKeyInfo);
    info.PublicKeyLength = keyLength;
    info.PublicKey = ossl::Hex({reinterpret_cast<const char*>(keyBytes), static_cast<std::size_t>(keyLength)});
    unsigned char* encodedKeyInfo = nullptr;
    // The SHA-1 covers the DER of the whole SubjectPublicKeyInfo, algorithm included, so it
    // differs from a hash of PublicKey alone; if the encode fails, PublicKeySHA1 stays empty.
    const int keyInfoSize = i2d_X509_PUBKEY(publicKeyInfo, &encodedKeyInfo);
    if (keyInfoSize > 0) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(encodedKeyInfo, static_cast<std::size_t>(keyInfoSize), digest);
        info.PublicKeySHA1 = ossl::Hex({reinterpret_cast<char*>(digest), sizeof digest});
    }
    OPENSSL_free(encodedKeyInfo);

    info.ValidFrom = ossl::TimeOf(X509_get0_notBefore(certificate.get()));
    info.ValidTo = ossl::TimeOf(X509_get0_notAfter(certificate.get()));
    AddName(X509_get_subject_name(certificate.get()), info.SubjectOID, info.SubjectX500);
    AddName(X509_get_issuer_name(certificate.get()), info.IssuerOID, info.IssuerX500);
    AddExtensions(certificate.get(), info);
    // ValidFrom and ValidTo must be set first, because the title includes them.
    info.CertName = DisplayName(certificate.get(), info.ValidFrom, info.ValidTo);
    return info;
}

// Parses only as far as the title needs, reading the validity straight from the certificate.
std::string CertificateDisplayName(std::string_view der)
{
    const ossl::X509Ptr certificate = ReadOrThrow(der);
    return DisplayName(certificate.get(), ossl::TimeOf(X509_get0_notBefore(certificate.get())),
                       ossl::TimeOf(X509_get0_notAfter(certificate.get())));
}

// Builds the lists without any DER: CertRawData stays empty and the title comes from the record's
// CertSubjectName. Text values are added even when empty, so every listed OID and short name is
// present.
TCertInfo DescribeCryptoServiceCertificate(const TCertificateInfo& certificate)
{
    TCertInfo info;
    info.ValidFrom = certificate.ValidFrom;
    info.ValidTo = certificate.ValidTo;
    info.ProviderType = 99999;
    info.PublicKey = certificate.PublicKey;
    info.PublicKeyLength = static_cast<int>(certificate.PublicKey.size());
    info.SerialNumber = certificate.IDCertificate;
    const TCertificateInfo& c = certificate;
    for (const auto& [oid, value] : std::initializer_list<std::pair<const char*, const std::string*>>{
             {"2.5.4.3", &c.SubjectCommonName},
             {"2.5.4.10", &c.SubjectOrganizationName},
             {"2.5.4.6", &c.SubjectCountryName},
             {"2.5.4.8", &c.SubjectRegion},
             {"2.5.4.7", &c.SubjectCity},
             {"2.5.4.9", &c.SubjectStreet},
             {"2.5.4.4", &c.SubjectSurName},
             {"2.5.4.11", &c.SubjectOrganizationUnit},
             {"2.5.4.12", &c.SubjectTitle},
             {"2.5.4.41", &c.SubjectSubjectName},
             {"2.5.4.17", &c.SubjectZip},
             {"1.3.6.1.4.1.12156.2.2.5", &c.SubjectDistrict},
             {"1.2.840.113549.1.9.1", &c.IssuerMail},
             {"1.3.6.1.4.1.12656.104.3", &c.UNP},
             {"1.3.6.1.4.1.12656.5.3", &c.PassportSerial},
             {"1.3.6.1.4.1.12156.2.2.17", &c.PassportInfo},
             {"1.3.6.1.4.1.12156.2.2.2.1", &c.SubjectCredentialDocum},
             {"1.3.6.1.4.1.12156.2.2.2.2", &c.SubjectCredentialNum},
             {"1.2.643.6.3.1.2.1", &c.IncorporationForm},
         })
        info.SubjectOID.Add(oid, *value);
    for (const auto& [oid, date] : std::initializer_list<std::pair<const char*, core::DateTime>>{
             {"1.3.6.1.4.1.12156.2.2.2.3", c.SubjectCredentialDate},
             {"1.3.6.1.4.1.12156.2.2.2.4", c.SubjectCredentialDateBegin},
             {"1.3.6.1.4.1.12156.2.2.2.5", c.SubjectCredentialDateEnd},
         })
        if (!date.IsNull()) {
            char number[64];
            // A date goes in only when set, written as its day count: %.15g prints a whole count
            // without trailing zeros and a fractional one to 15 significant digits.
            std::snprintf(number, sizeof number, "%.15g", date.Days());
            info.SubjectOID.Add(oid, number);
        }
    // Always present, with one of two codes chosen by IsCanBeVisitor.
    info.SubjectOID.Add("1.3.6.1.4.1.40346.1", c.IsCanBeVisitor ? "99" : "11");
    for (const auto& [oid, value] : std::initializer_list<std::pair<const char*, const std::string*>>{
             {"2.5.4.3", &c.IssuerCommonName},
             {"2.5.4.10", &c.IssuerOrganizationName},
             {"2.5.4.6", &c.IssuerCountryName},
             {"2.5.4.8", &c.IssuerRegion},
             {"2.5.4.7", &c.IssuerCity},
             {"2.5.4.9", &c.IssuerStreet},
             {"1.2.840.113549.1.9.1", &c.IssuerMail},
         })
        info.IssuerOID.Add(oid, *value);
    // These values are the record's texts as they stand, not OpenSSL printouts as on the DER path.
    for (const auto& [oid, value] : std::initializer_list<std::pair<const char*, const std::string*>>{
             {"2.5.29.35", &c.IssuerKeyldentifier},
             {"2.5.29.19", &c.SubjectType},
             {"2.5.29.15", &c.KeyUsage},
             {"2.5.29.14", &c.Keyldentifier},
             {"2.5.29.37", &c.ExtendedKeyUsage},
         })
        info.ExtensionsOID.Add(oid, *value);
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"CN", c.SubjectCommonName},
             {"O", c.SubjectOrganizationName},
             {"C", c.SubjectCountryName},
             {"S", c.SubjectRegion},
             {"L", c.SubjectCity},
             {"STREET", c.SubjectStreet},
             {"OU", c.SubjectOrganizationUnit},
             {"T", c.SubjectTitle},
             {"SN", c.SubjectSurName + " " + c.SubjectSubjectName},
         })
        info.SubjectX500.Add(name, value);
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const std::string*>>{
             {"CN", &c.IssuerCommonName},
             {"O", &c.IssuerOrganizationName},
             {"C", &c.IssuerCountryName},
             {"S", &c.IssuerRegion},
             {"L", &c.IssuerCity},
             {"STREET", &c.IssuerStreet},
             {"E", &c.IssuerMail},
         })
        info.IssuerX500.Add(name, *value);
    info.CertName = c.CertSubjectName();
    return info;
}

}  // namespace ardvion::signature
