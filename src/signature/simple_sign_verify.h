#pragma once

#include "core/date_time.h"
#include "signature/avest_library.h"
#include "signature/cert_info.h"
#include "signature/container_info.h"
#include "signature/crypto_service_client.h"
#include "signature/key_containers.h"

#include <string>
#include <string_view>
#include <vector>

namespace ardvion::signature {

inline constexpr const char* EmptyDataText = "Нельзя подписывать пустые файлы";

// One entry of a container list: the name it is listed under (the unique
// name of a provider's container, the display name of a crypto-service
// certificate) and its description.
struct TContainerListItem {
    std::string Name;
    TContainerInfo Info;
};

// The signature component: finds the machine's key containers and the crypto
// service's certificates, and signs with any of them or with the identity card.
class TSimpleSignVerify {
public:
    std::string CryptoServer = "127.0.0.1";
    int CryptoPort = 49018;
    int CryptoSendTimeOut = 300;
    int CryptoReciveTimeOut = 600;
    std::string IdCardReaderURL;
    KeyStoreFolders Folders = KeyStoreFolders::ForCurrentUser();
    std::string AvestLibraryPath = DefaultAvestLibraryPath();

    // Types of the installed providers above the standard ones (> 24), in
    // enumeration order; notes whether an Avest provider is there and loads its library.
    std::vector<int> GetCryptoProvidersType();

    // Containers of every provider (not those of type 422 when one of type 423
    // is installed) filtered by `option`, then the crypto service's signing
    // certificates (provider type 99999) if it answers. Raises only when the
    // personal store cannot be read or an installed Avest library fails to load.
    std::vector<TContainerListItem> GetContainerList(TSignContainerList option);

    // Describes the container; raises ECryptoError when it cannot be opened or has no key.
    void GetContainerInfo(std::string_view uniqueName, TContainerInfo& info, int providerType);

    // A provider's container as the listing describes it, with the matching
    // certificate of the personal store; raises ECryptoError when it cannot be opened.
    TContainerInfo DescribeListedContainer(std::string_view uniqueName, int providerType,
                                           std::string_view providerName);

    // A detached signature of `text` by the container's key, dated `signingTime`
    // (0: now, local time), by the crypto service, the Avest library or a
    // provider container. `password` is UTF-8 and is used in Windows-1251.
    // Fills `certificateInfo` with the signer's certificate when given. Raises on failure.
    void SignByCont(const TContainerInfo& container, const std::string& password, std::string_view text,
                    std::string& signature, TCertInfo* certificateInfo, core::DateTime signingTime);

    // The identity card's encoded signature of `text` (provider type 424).
    void SignByIDCard(std::string_view text, std::string& encodedSignature, core::DateTime signingTime,
                      int& providerType);

    static bool EncodeMIME(std::string_view in, std::string& str64);
    static bool DecodeMIME(std::string_view str64, std::string& out);
    // The bytes of the text in Windows-1251.
    static std::string AnsiStringToMemoryStream(std::string_view utf8);

    CryptoServiceAddress CryptoAddress() const;

private:
    void AttachStoreCertificates(std::vector<TContainerListItem>& list);
    void SignByProvider(const TContainerInfo& container, const std::string& ansiPassword, std::string_view text,
                        std::string& signature, TCertInfo& certificateInfo, core::DateTime signingTime);
    void SignByAvest(const TContainerInfo& container, std::string_view text, std::string& signature,
                     TCertInfo& certificateInfo);

    bool m_isAvestChecked = false;
    bool m_isAvestExists = false;
    bool m_isAvestBelProExists = false;
    const AvestFunctions* m_avest = nullptr;
};

// A detached CMS signature (DER) of `data`: the signer's certificate included,
// one signed attribute of our own, the signing time, exactly as given (its
// fields taken as UTC), and the digest of the certificate's signature algorithm.
std::string SignDetachedCms(EVP_PKEY* key, X509* certificate, std::string_view data, core::DateTime signingTime);

}  // namespace ardvion::signature
