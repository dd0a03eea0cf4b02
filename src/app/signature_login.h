#pragma once

#include "login/certificate_listing.h"
#include "login/signer.h"
#include "signature/crypto_service_client.h"
#include "signature/key_containers.h"

#include <string>

namespace ardvion::app {

// Where the signature side finds the containers, the crypto service and the
// identity-card service; the defaults are those of the trader's machine.
struct SignatureSettings {
    signature::CryptoServiceAddress CryptoService;
    std::string IdCardReaderURL = "http://127.0.0.1:8084/sign_kta_cms";
    signature::KeyStoreFolders Folders = signature::KeyStoreFolders::ForCurrentUser();
};

// The login dialog's certificate list: the containers holding a certificate
// and the crypto service's signing certificates (if it answers).
class SignatureCertificateListing : public login::CertificateListing {
public:
    explicit SignatureCertificateListing(SignatureSettings settings = {}) : m_settings(std::move(settings)) {}
    std::vector<login::CertificateEntry> ContainersWithCertificates() override;

private:
    SignatureSettings m_settings;
};

inline constexpr const char* IdCardServiceFailedText = "Не удалось обратиться к службе идентификационной карты ";

// Signs a login's temporary key by the container's route or by the identity
// card. A failure of the crypto service or the card service raises
// std::runtime_error with that service's own text (never a TransportError, which
// the login would word as the exchange's).
class SignatureSigner : public login::Signer {
public:
    explicit SignatureSigner(SignatureSettings settings = {}) : m_settings(std::move(settings)) {}
    std::string SignByContainer(const login::CertificateEntry& container, const std::string& keyPassword,
                                std::string_view data, double signingTime) override;
    std::string SignByIDCard(std::string_view data, double signingTime) override;

private:
    SignatureSettings m_settings;
};

}  // namespace ardvion::app
