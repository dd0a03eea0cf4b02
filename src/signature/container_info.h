#pragma once

#include <string>

namespace ardvion::signature {

inline constexpr int CryptoServiceProviderType = 99999;
inline constexpr const char* CryptoServiceProviderName = "Omnisel";
inline constexpr int IDCardProviderType = 424;

inline constexpr int AT_KEYEXCHANGE = 1;
inline constexpr int AT_SIGNATURE = 2;

// The certificate a container signs with: the one inside it, else the matching
// one of the personal store.
struct TCertEncodedData {
    bool IsAvailable = false;
    std::string CertName;
    std::string CertEncodedData;  // DER
};

// One key container: of a provider, or a certificate of the crypto service.
struct TContainerInfo {
    std::string FContainerName;
    std::string FFQCN;  // the provider's unique name; the certificate identifier for the crypto service
    bool FIsPasswordSet = false;
    bool FIsCertOnContainer = false;
    std::string FProviderName;
    int FProviderType = 0;
    std::string FCertContName;
    std::string FCertStorName;
    std::string FCertContData;
    std::string FCertStorData;
    int FKeySpecification = AT_SIGNATURE;

    bool IsCertInCont() const { return !FCertContData.empty(); }
    bool IsCertInStor() const { return !FCertStorData.empty(); }
    TCertEncodedData CertData() const
    {
        if (IsCertInCont())
            return {true, FCertContName, FCertContData};
        if (IsCertInStor())
            return {true, FCertStorName, FCertStorData};
        return {};
    }
    void LoadCertAsCertCont(const std::string& bytes)
    {
        if (!bytes.empty())
            FCertContData = bytes;
    }
    void LoadCertAsCertStor(const std::string& bytes)
    {
        if (!bytes.empty())
            FCertStorData = bytes;
    }
};

enum class TSignContainerList { coListWithCert, coListWithoutCert, coListAll, coListOnlyContainerCert };

}  // namespace ardvion::signature
