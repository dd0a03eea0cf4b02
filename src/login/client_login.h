#pragma once

#include "startup/components.h"
#include "login/certificate_listing.h"
#include "login/signer.h"
#include "service/http_transport.h"

#include <memory>

namespace ardvion::login {

// The login as start-up drives it: checks that it knows where and as whom to
// log in, shows the login dialog and hands back the session key, trader, firm
// and role of a login the exchange accepted.
class TClientLogin : public startup::ClientLogin {
public:
    TClientLogin(std::shared_ptr<CertificateListing> certificates = std::make_shared<NoCertificateListing>(),
                 std::shared_ptr<Signer> signer = std::make_shared<UnavailableSigner>());

    // True only after a login the service accepted; false after a message for
    // a missing address or identifier, or when the trader gave up. The results
    // in `properties` are empty and 0 unless it returns true.
    bool Execute(startup::LoginProperties& properties) override;

private:
    std::shared_ptr<CertificateListing> m_certificates;
    std::shared_ptr<Signer> m_signer;
};

}  // namespace ardvion::login
