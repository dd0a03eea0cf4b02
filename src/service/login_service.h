#pragma once

#include "service/cancellation_token.h"
#include "service/http_transport.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::service {

inline constexpr std::string_view LoginNamespace = "urn:LoginIntf-ILogin";
inline constexpr std::string_view LoginTypesNamespace = "urn:LoginClasses";
inline constexpr std::string_view CryptoTypesNamespace = "urn:CryptoClasses";
// All three login modes call ILogin under this path of the login server.
inline constexpr std::string_view LoginServicePath = "/soap/ILoginSRV";

// The request of a password login.
struct TAuthorisationData {
    std::string Login;
    std::string Password;  // the password digest, never the password
    std::string IDApplication;
    std::string ApplicationVersion;
};

// The request of a signature or identity-card login.
struct TAuthorisationDataEDS {
    std::string TempKey;           // exactly as GetTempKey gave it
    std::string TempKeySignature;  // provider type, "!!!", the encoded signature
    std::string IDApplication;
    std::string ApplicationVersion;
};

// The answer of both logins. ErrorCode, WarningMessage and IDLanguage are read
// but mean nothing to the terminal: an answer is a successful login.
struct TAuthorizedUserData {
    std::string SessionKey;
    int IDTrader = 0;
    int IDFirm = 0;
    int IDRole = 0;
    int ErrorCode = 0;
    std::string WarningMessage;
    std::string IDLanguage;
};

struct TCertificateOIDRec {
    std::string OIDName;
    std::string OIDValue;
};
using TArrayOfCertificateOIDs = std::vector<TCertificateOIDRec>;

// What the service says about the signer's certificate (the terminal sends an
// empty one and ignores the answer).
struct TSignerCertificateData {
    std::string SerialNumber;
    std::string PublicKey;
    double ValidFrom = 0;
    double ValidTo = 0;
    int ProviderType = 0;
    TArrayOfCertificateOIDs SubjectInfo;
    TArrayOfCertificateOIDs IssuerInfo;
};

// The login URL trimmed of blanks and control characters, then "/soap/ILoginSRV".
std::string LoginEndpoint(std::string_view loginUrl);

// The exchange's login service (the operations the terminal calls). A refusal
// arrives as ServiceFault carrying the service's text; a failed exchange as
// TransportError (an HTTP status keeps its code).
class ILogin {
public:
    virtual ~ILogin() = default;
    // Days since 30 December 1899, the fraction being the time of day.
    virtual double GetServerDateTime() = 0;
    virtual TAuthorizedUserData LoginByPassword(const TAuthorisationData& authorisationData) = 0;
    virtual std::string GetTempKey() = 0;
    virtual TAuthorizedUserData LoginByElectronicSignature(const TAuthorisationDataEDS& authorisationData,
                                                           TSignerCertificateData& signerCertificateData) = 0;
};

// ILogin over SOAP. In-out parameters go out empty and are read back.
class LoginClient : public ILogin {
public:
    explicit LoginClient(TransportSettings settings = {});

    void SetLoginURL(std::string_view loginUrl);
    void SetProxy(const ProxySettings& proxy);
    void SetCancellationToken(std::shared_ptr<const CancellationToken> token);
    const std::string& Endpoint() const { return m_endpoint; }

    double GetServerDateTime() override;
    TAuthorizedUserData LoginByPassword(const TAuthorisationData& authorisationData) override;
    std::string GetTempKey() override;
    TAuthorizedUserData LoginByElectronicSignature(const TAuthorisationDataEDS& authorisationData,
                                                   TSignerCertificateData& signerCertificateData) override;

private:
    HttpTransport m_transport;
    std::string m_endpoint;
};

}  // namespace ardvion::service
