/*
 * Adapts the signature component to the login's certificate listing and signer interfaces. Each
 * call builds a fresh TSimpleSignVerify from the stored SignatureSettings through Component, so no
 * component state is carried from one call to the next. Listing turns each container that holds a
 * certificate into a CertificateEntry. Container signing returns the component's signed output
 * re-encoded by EncodeMIME. Identity-card signing returns the component's encoded output as is and
 * rewords transport failures.
 */
#include "app/signature_login.h"

#include "service/errors.h"
#include "signature/simple_sign_verify.h"

#include <stdexcept>

namespace ardvion::app {

namespace {

// Copies the crypto service's host, port and send and receive timeouts, the card service URL and
// the key folders onto a new component.
signature::TSimpleSignVerify Component(const SignatureSettings& settings)
{
    signature::TSimpleSignVerify component;
    component.CryptoServer = settings.CryptoService.host;
    component.CryptoPort = settings.CryptoService.port;
    component.CryptoSendTimeOut = settings.CryptoService.sendTimeoutSeconds;
    component.CryptoReciveTimeOut = settings.CryptoService.receiveTimeoutSeconds;
    component.IdCardReaderURL = settings.IdCardReaderURL;
    component.Folders = settings.Folders;
    return component;
}

}  // namespace

std::vector<login::CertificateEntry> SignatureCertificateListing::ContainersWithCertificates()
{
    std::vector<login::CertificateEntry> entries;
    // coListWithCert limits the list to containers with a certificate; each entry takes name,
    // provider type, provider name and FQCN in that order.
    for (const auto& item : Component(m_settings).GetContainerList(signature::TSignContainerList::coListWithCert))
        entries.push_back(
            {item.Info.FContainerName, item.Info.FProviderType, item.Info.FProviderName, item.Info.FFQCN});
    return entries;
}

std::string SignatureSigner::SignByContainer(const login::CertificateEntry& container, const std::string& keyPassword,
                                             std::string_view data, double signingTime)
{
    signature::TSimpleSignVerify component = Component(m_settings);
    signature::TContainerInfo info;
    // For the crypto service's provider type the entry already carries everything, so the info is
    // filled from it and marked as having a password; any other provider is looked up again by
    // unique name, type and provider name.
    if (container.ProviderType == signature::CryptoServiceProviderType) {
        info.FContainerName = container.ContainerName;
        info.FFQCN = container.UniqueName;
        info.FProviderType = container.ProviderType;
        info.FProviderName = container.ProviderName;
        info.FIsPasswordSet = true;
    } else {
        info = component.DescribeListedContainer(container.UniqueName, container.ProviderType, container.ProviderName);
    }
    std::string signed_;
    component.SignByCont(info, keyPassword, data, signed_, nullptr, core::DateTime(signingTime));
    std::string base64;
    signature::TSimpleSignVerify::EncodeMIME(signed_, base64);
    return base64;
}

std::string SignatureSigner::SignByIDCard(std::string_view data, double signingTime)
{
    std::string encoded;
    // The provider type the card call fills in is not used after the call.
    int providerType = 0;
    try {
        Component(m_settings).SignByIDCard(data, encoded, core::DateTime(signingTime), providerType);
    } catch (const service::TransportError& error) {
        // The login reports transport failures in the exchange's words ("cannot
        // connect to the server"); a card service that is not running is no
        // matter of the network, so its failure is told as its own.
        throw std::runtime_error(IdCardServiceFailedText + m_settings.IdCardReaderURL + ": " + error.what());
    }
    return encoded;
}

}  // namespace ardvion::app
