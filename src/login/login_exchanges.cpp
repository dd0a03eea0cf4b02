/*
 * Builds the login exchange for each mode over the login service. The password exchange sends the
 * user name with a digest of the password in one call. Both signature exchanges first fetch a
 * temporary key and the server's time. They then sign the Windows-1251 form of the key and send
 * the key as received, with the signature prefixed by its provider type.
 */
#include "login/login_exchanges.h"

#include "core/cp1251.h"
#include "service/password_digest.h"

namespace ardvion::login {

namespace {

// The key is signed as the exchange's servers check it: in Windows-1251.
struct SignedTempKey {
    // Kept as received: this text, not the converted one, goes back in the login request.
    std::string TempKey;
    // The bytes the signer actually signs.
    std::string AnsiText;
    double SigningTime = 0;
};

SignedTempKey FetchTempKey(service::ILogin& service)
{
    SignedTempKey key;
    key.TempKey = service.GetTempKey();
    key.AnsiText = core::Utf8ToCp1251(key.TempKey);
    // The exchange's own clock, unconverted, dates the signature.
    key.SigningTime = service.GetServerDateTime();
    return key;
}

service::TAuthorizedUserData LoginBySignature(service::ILogin& service, const LoginConnection& connection,
                                              const SignedTempKey& key, int providerType,
                                              const std::string& signature)
{
    // The signature field is the provider type, three exclamation marks, then the signature:
    // provider type 424 with signature S gives "424!!!S".
    const service::TAuthorisationDataEDS data{key.TempKey, std::to_string(providerType) + "!!!" + signature,
                                              connection.SoftwareID, connection.Version};
    // The certificate data the service fills in is not used.
    service::TSignerCertificateData ignored;
    return service.LoginByElectronicSignature(data, ignored);
}

}  // namespace

service::TAuthorizedUserData PasswordLogin(service::ILogin& service, const LoginConnection& connection,
                                           const std::string& userName, const std::string& password)
{
    // Only the password's digest goes into the request, never the password itself.
    return service.LoginByPassword(
        {userName, service::PasswordDigest(password), connection.SoftwareID, connection.Version});
}

service::TAuthorizedUserData SignatureLogin(service::ILogin& service, const LoginConnection& connection,
                                            Signer& signer, const CertificateEntry& container,
                                            const std::string& keyPassword)
{
    const SignedTempKey key = FetchTempKey(service);
    const std::string signature =
        signer.SignByContainer(container, keyPassword, key.AnsiText, key.SigningTime);
    return LoginBySignature(service, connection, key, container.ProviderType, signature);
}

service::TAuthorizedUserData IDCardLogin(service::ILogin& service, const LoginConnection& connection,
                                         Signer& signer)
{
    const SignedTempKey key = FetchTempKey(service);
    const std::string signature = signer.SignByIDCard(key.AnsiText, key.SigningTime);
    return LoginBySignature(service, connection, key, IDCardProviderType, signature);
}

}  // namespace ardvion::login
