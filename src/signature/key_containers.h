#pragma once

#include "signature/openssl_util.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Key containers, their providers and the personal certificate store on this
// machine, kept in files of the user's data folder:
//   containers/<provider folder>/provider.ini   [Provider] Name=..., Type=<number>
//   containers/<provider folder>/<unique name>.p12   one container (PKCS#12)
//   store/MY/<name>.cer   a certificate (DER or PEM) of the personal store, and
//   store/MY/<name>.keyprov   [KeyProvInfo] Container=, ProviderName=,
//                             ProviderType=, KeySpec= (its key's container)
// Failures raise ECryptoError with the code a provider would give.
namespace ardvion::signature {

struct KeyStoreFolders {
    std::filesystem::path Containers;
    std::filesystem::path PersonalStore;

    // Under $XDG_DATA_HOME/ardvion (else ~/.local/share/ardvion).
    static KeyStoreFolders ForCurrentUser();
    static KeyStoreFolders Under(const std::filesystem::path& dataFolder);
};

struct InstalledProvider {
    std::string Name;
    int Type = 0;
    std::filesystem::path Folder;
};

// In the order of their folders' names; folders without a readable type are no providers.
std::vector<InstalledProvider> EnumProviders(const KeyStoreFolders& folders);

// The unique names of a provider's containers, in name order.
std::vector<std::string> EnumContainers(const InstalledProvider& provider);

class KeyContainer {
public:
    // The container of that unique name among the providers of that type (of
    // that name, when given). NTE_BAD_KEYSET when there is none, NTE_KEYSET_ENTRY_BAD
    // when its file is not a container.
    static KeyContainer Open(const KeyStoreFolders& folders, std::string_view uniqueName, int providerType,
                             std::string_view providerName = {});

    // The container's own name (its friendly name, else the unique name).
    const std::string& ContainerName() const { return m_containerName; }
    const std::string& ProviderName() const { return m_providerName; }
    bool HasKey() const { return m_hasKey; }
    // AT_SIGNATURE, or AT_KEYEXCHANGE for a key its certificate allows only for key exchange.
    int KeySpecification() const { return m_keySpecification; }
    // The certificate readable without the password (DER); "" when none is.
    const std::string& Certificate() const { return m_certificate; }

    // The key, opened with the password (in Windows-1251 bytes; empty is a
    // password too). A wrong password raises SCARD_W_WRONG_CHV.
    ossl::PKeyPtr PrivateKey(std::string_view ansiPassword) const;

private:
    std::filesystem::path m_file;
    std::string m_containerName;
    std::string m_providerName;
    bool m_hasKey = false;
    int m_keySpecification = 0;
    std::string m_certificate;
};

// The private key of a PKCS#12 file opened with the password (Windows-1251
// bytes; an empty one also opens a file written without any). A wrong password
// raises SCARD_W_WRONG_CHV, a file that is no container NTE_KEYSET_ENTRY_BAD, one
// without a key NTE_NO_KEY.
ossl::PKeyPtr OpenPkcs12Key(const std::filesystem::path& file, std::string_view ansiPassword);

// A certificate of the personal store "MY" that names its key's container.
struct StoreCertificate {
    std::string Der;
    std::string ContainerName;
    std::string ProviderName;
    int ProviderType = 0;
    int KeySpec = 0;
};

// Certificates of the store without key information, or that cannot be read,
// are left out. A store folder that cannot be read raises CRYPT_E_FILE_ERROR;
// a missing one is empty.
std::vector<StoreCertificate> ReadPersonalStore(const KeyStoreFolders& folders);

}  // namespace ardvion::signature
