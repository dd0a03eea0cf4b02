/*
 * Checks the signature a terminal sends over a temporary key and reads the signer's particulars
 * from its certificate. VerifySignedTempKey splits off the provider type and decodes the Base64
 * into DER, twice for one provider type. It then parses the DER as CMS, verifies it against the
 * key in Windows-1251, and requires exactly one signer certificate that is within its validity
 * dates. The helpers wrap OpenSSL objects in unique_ptr deleters and turn the subject, serial and
 * dates into text and day counts.
 */
#include "sandbox/signature_check.h"

#include "core/cp1251.h"
#include "core/date_time.h"
#include "sandbox/soap_dispatcher.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <charconv>
#include <ctime>
#include <memory>

namespace ardvion::sandbox {
namespace {

// Calls the given OpenSSL free function, so each alias below releases its object on every exit,
// including the throws from Refuse.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* object) const { Free(object); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
void FreeCertificateList(STACK_OF(X509)* list)
{
    sk_X509_free(list);  // the certificates stay with the signature
}
using Certificates = std::unique_ptr<STACK_OF(X509), Deleter<FreeCertificateList>>;
void FreeOpenSslText(char* text)
{
    OPENSSL_free(text);
}

constexpr std::string_view ProviderSeparator = "!!!";
constexpr int CryptoServiceProviderType = 99999;

[[noreturn]] void Refuse(const char* reason)
{
    throw OperationFault(reason);
}

// Reads through a Base64 filter pushed onto a memory buffer, with no line breaks expected. The
// output is sized to the input length, which is always enough for the decoded bytes. A failed or
// empty read gives an empty string.
std::string DecodeBase64(std::string_view text)
{
    Bio decoder(BIO_new(BIO_f_base64()));
    BIO_set_flags(decoder.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(decoder.get(), BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    std::string bytes(text.size(), '\0');
    const int length = BIO_read(decoder.get(), bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return bytes;
}

// Copies the memory BIO's contents; the BIO keeps owning its buffer.
std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string SubjectOf(X509* certificate)
{
    Bio text(BIO_new(BIO_s_mem()));
    // With the MSB escaping flag cleared, non-ASCII characters in the subject print as they are
    // rather than as escapes.
    X509_NAME_print_ex(text.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return BioText(text.get());
}

std::string SerialOf(X509* certificate)
{
    std::unique_ptr<BIGNUM, Deleter<BN_free>> serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
    std::unique_ptr<char, Deleter<FreeOpenSslText>> hex(BN_bn2hex(serial.get()));
    return hex ? std::string(hex.get()) : std::string();
}

// An unreadable time, or a date core::DateTime cannot represent, gives 0.
double DaysOf(const ASN1_TIME* time)
{
    std::tm fields{};
    if (ASN1_TIME_to_tm(time, &fields) != 1)
        return 0;
    const auto moment = core::DateTime::FromFields(
        {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, 0});
    return moment ? moment->Days() : 0;
}

}  // namespace

SignerCertificate VerifySignedTempKey(std::string_view signatureText, std::string_view tempKey)
{
    const auto separator = signatureText.find(ProviderSeparator);
    if (separator == std::string_view::npos)
        Refuse("Подпись временного ключа не распознана: нет типа криптопровайдера");
    SignerCertificate signer;
    const std::string_view provider = signatureText.substr(0, separator);
    // The provider type must be a decimal number filling everything before "!!!". For example,
    // "75!!!..." gives 75, while "75x!!!..." is refused.
    const auto [end, error] = std::from_chars(provider.data(), provider.data() + provider.size(), signer.ProviderType);
    if (error != std::errc{} || end != provider.data() + provider.size())
        Refuse("Подпись временного ключа не распознана: неверный тип криптопровайдера");

    std::string der = DecodeBase64(signatureText.substr(separator + ProviderSeparator.size()));
    // The crypto service hands its signature over as Base64 text, and the
    // terminal encodes those bytes once more; DER would begin with a SEQUENCE.
    if (signer.ProviderType == CryptoServiceProviderType && !der.empty() && der.front() != '\x30')
        der = DecodeBase64(der);
    Bio derBio(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
    Cms cms(d2i_CMS_bio(derBio.get(), nullptr));
    if (!cms)
        Refuse("Подпись временного ключа не распознана");

    // The key is re-encoded to Windows-1251 so the bytes match what was signed. CMS_BINARY leaves
    // line endings untouched.
    const std::string signedBytes = core::Utf8ToCp1251(tempKey);
    Bio content(BIO_new_mem_buf(signedBytes.data(), static_cast<int>(signedBytes.size())));
    // An empty store combined with CMS_NO_SIGNER_CERT_VERIFY checks the signature itself without
    // building a chain to any issuer.
    Store anyIssuer(X509_STORE_new());
    if (CMS_verify(cms.get(), nullptr, anyIssuer.get(), content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        Refuse("Подпись временного ключа неверна");

    Certificates signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        Refuse("Временный ключ должен быть подписан одним сертификатом");
    X509* certificate = sk_X509_value(signers.get(), 0);
    // X509_cmp_current_time returns 0 on error, so an unreadable date is refused along with a
    // notBefore still ahead or a notAfter already passed.
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0
        || X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0)
        Refuse("Сертификат подписи недействителен: истек или не наступил срок его действия");

    signer.Subject = SubjectOf(certificate);
    signer.SerialNumber = SerialOf(certificate);
    signer.ValidFrom = DaysOf(X509_get0_notBefore(certificate));
    signer.ValidTo = DaysOf(X509_get0_notAfter(certificate));
    return signer;
}

}  // namespace ardvion::sandbox
