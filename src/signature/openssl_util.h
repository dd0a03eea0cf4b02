#pragma once

#include "core/date_time.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

// Owning handles of OpenSSL objects and the few conversions the signature side shares.
namespace ardvion::signature::ossl {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* object) const { Free(object); }
};

using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12_free>>;

// A certificate from DER or PEM bytes; empty when they are neither.
X509Ptr ReadCertificate(std::string_view bytes);
std::string CertificateDer(X509* certificate);

// The moment of an ASN.1 time, its fields taken as they are (no zone conversion).
core::DateTime TimeOf(const ASN1_TIME* time);

// The text of an ASN.1 string in UTF-8.
std::string Utf8Of(const ASN1_STRING* text);

// Upper-case hexadecimal of the bytes.
std::string Hex(std::string_view bytes);

}  // namespace ardvion::signature::ossl
