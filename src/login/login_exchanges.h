#pragma once

#include "login/certificate_listing.h"
#include "login/signer.h"
#include "service/http_transport.h"
#include "service/login_service.h"

#include <string>

namespace ardvion::login {

// What every login attempt takes from the dialog besides its mode's input.
struct LoginConnection {
    std::string SoftwareID;
    std::string Version;  // the program's file version
    std::string LoginURL;
    service::ProxySettings Proxy;
    std::string CAFile;  // certificate authorities trusted beside the system's
};

// The exchange of each mode with the login service, run on the login thread.
// A refusal, a failed exchange or a failed signature raises an exception.

// The user name as given (already trimmed), the password as its digest.
service::TAuthorizedUserData PasswordLogin(service::ILogin& service, const LoginConnection& connection,
                                           const std::string& userName, const std::string& password);

// A fresh temporary key, signed in Windows-1251 by the chosen container at the
// exchange's time; the signature is sent as "<provider type>!!!<Base64>".
service::TAuthorizedUserData SignatureLogin(service::ILogin& service, const LoginConnection& connection,
                                            Signer& signer, const CertificateEntry& container,
                                            const std::string& keyPassword);

// As the signature login, signed by the identity card (provider type 424).
service::TAuthorizedUserData IDCardLogin(service::ILogin& service, const LoginConnection& connection,
                                         Signer& signer);

}  // namespace ardvion::login
