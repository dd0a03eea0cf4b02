#pragma once

#include "login/certificate_listing.h"

#include <string>
#include <string_view>

namespace ardvion::login {

// Signs the temporary key of a signature or identity-card login. May be called
// from a login thread; a failure (a wrong key password, an unreachable crypto
// service or card) raises an exception whose text the user is shown.
class Signer {
public:
    virtual ~Signer() = default;
    // A detached signature of `data` by the container's key, made at
    // `signingTime` (days since 30 December 1899), as Base64 text without line breaks.
    virtual std::string SignByContainer(const CertificateEntry& container, const std::string& keyPassword,
                                        std::string_view data, double signingTime) = 0;
    // The identity card's encoded signature of `data`.
    virtual std::string SignByIDCard(std::string_view data, double signingTime) = 0;
};

inline constexpr const char* SignerUnavailableText =
    "Вход по подписи пока недоступен: не установлен модуль подписи";

// Stands in until the signature module is part of the program: every signature
// refuses with SignerUnavailableText.
class UnavailableSigner : public Signer {
public:
    std::string SignByContainer(const CertificateEntry&, const std::string&, std::string_view,
                                double) override;
    std::string SignByIDCard(std::string_view, double) override;
};

}  // namespace ardvion::login
