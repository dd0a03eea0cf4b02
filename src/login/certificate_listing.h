#pragma once

#include <string>
#include <vector>

namespace ardvion::login {

// Provider type of a certificate of the local crypto service: its key is
// opened with a password typed at login.
inline constexpr int CryptoServiceProviderType = 99999;
// Provider type of the identity card's signature.
inline constexpr int IDCardProviderType = 424;

// A key container that holds a certificate and can sign, as the login lists it.
struct CertificateEntry {
    // The text shown: the container's name, or the certificate's display name
    // for a certificate of the crypto service (long enough to need two lines).
    std::string ContainerName;
    int ProviderType = 0;
    std::string ProviderName;
    // How the signing side finds the container again.
    std::string UniqueName;
};

inline bool NeedsKeyPassword(const CertificateEntry& entry)
{
    return entry.ProviderType == CryptoServiceProviderType;
}

// The containers on this machine that hold a certificate. Listing runs on the
// user-interface thread; a failure raises an exception.
class CertificateListing {
public:
    virtual ~CertificateListing() = default;
    virtual std::vector<CertificateEntry> ContainersWithCertificates() = 0;
};

// Until the signature module is part of the program there is nothing to list.
class NoCertificateListing : public CertificateListing {
public:
    std::vector<CertificateEntry> ContainersWithCertificates() override { return {}; }
};

}  // namespace ardvion::login
