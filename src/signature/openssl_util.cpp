/*
 * Converts between OpenSSL objects and plain values: certificates from DER or PEM and back to DER,
 * ASN.1 times and strings, and bytes to hexadecimal. OpenSSL failures give an empty result rather
 * than an exception.
 */
#include "signature/openssl_util.h"

#include <openssl/pem.h>

#include <ctime>

namespace ardvion::signature::ossl {

// DER is tried first. Only if that fails are the same bytes read as PEM through a memory BIO over
// them.
X509Ptr ReadCertificate(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    X509Ptr certificate(d2i_X509(nullptr, &data, static_cast<long>(bytes.size())));
    if (certificate)
        return certificate;
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::string CertificateDer(X509* certificate)
{
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself; it is copied into the string and then
    // freed.
    const int size = i2d_X509(certificate, &der);
    if (size <= 0)
        return {};
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

core::DateTime TimeOf(const ASN1_TIME* time)
{
    std::tm fields{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &fields) != 1)
        return {};
    // tm counts years from 1900 and months from 0, so both are shifted back. A date that
    // FromFields rejects gives a default DateTime.
    return core::DateTime::FromFields({fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                       fields.tm_min, fields.tm_sec, 0})
        .value_or(core::DateTime());
}

std::string Utf8Of(const ASN1_STRING* text)
{
    unsigned char* utf8 = nullptr;
    // A null input skips the conversion; a negative size covers both that case and a failed
    // conversion.
    const int size = text == nullptr ? -1 : ASN1_STRING_to_UTF8(&utf8, text);
    if (size < 0)
        return {};
    std::string value(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(size));
    OPENSSL_free(utf8);
    return value;
}

std::string Hex(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // High nibble first, then the low one: byte 0xA5 gives "A5".
        text += Digits[static_cast<unsigned char>(byte) >> 4];
        text += Digits[static_cast<unsigned char>(byte) & 15];
    }
    return text;
}

}  // namespace ardvion::signature::ossl
