/*
 * Finds key containers and personal-store certificates kept as files under a data folder, and
 * reads them with OpenSSL. EnumProviders recognises provider folders by their provider.ini, and
 * EnumContainers lists the .p12 files of one provider. KeyContainer::Open reads the matching file
 * and takes its key presence, friendly name and certificate from the parts readable without a
 * password (LookSilently). The password is needed only later, when PrivateKey hands the same file
 * to OpenPkcs12Key. ReadPersonalStore pairs each .cer file with a .keyprov file that names its
 * key's container.
 */
#include "signature/key_containers.h"

#include "core/ini_file.h"
#include "signature/container_info.h"
#include "signature/crypto_error.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ardvion::signature {

namespace fs = std::filesystem;

namespace {

// Upper bound for every file read here through ReadSmallFile: 1024 * 1024 bytes, so a file of
// 1048577 bytes is refused rather than loaded.
constexpr std::uintmax_t MaxFileBytes = 1024 * 1024;

// Returns the whole file, or nullopt when its size cannot be taken, the size exceeds MaxFileBytes,
// or reading fails before end of file. The size is checked first, so an oversized file is never
// read at all.
std::optional<std::string> ReadSmallFile(const fs::path& file)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size > MaxFileBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return std::nullopt;
    return bytes;
}

ossl::Pkcs12Ptr ReadPkcs12(const fs::path& file)
{
    const auto bytes = ReadSmallFile(file);
    if (!bytes)
        return nullptr;
    // d2i_PKCS12 moves the pointer it is given past the parsed bytes, so a separate local pointer
    // is passed rather than the string's own data pointer.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    return ossl::Pkcs12Ptr(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes->size())));
}

using SafeBags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), decltype([](STACK_OF(PKCS12_SAFEBAG)* bags) {
                                      // pop_free frees each bag in the stack as well as the stack,
                                      // so bags unpacked from a safe are released together when
                                      // the holder goes out of scope.
                                      sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
                                  })>;
using AuthSafes = std::unique_ptr<STACK_OF(PKCS7), decltype([](STACK_OF(PKCS7)* safes) {
                                      sk_PKCS7_pop_free(safes, PKCS7_free);
                                  })>;

// What a container shows without its password: the bags in plain safes, and
// those of encrypted safes that open with an empty password.
struct SilentView {
    // True once any bag seen is a plain or shrouded key bag.
    bool HasKey = false;
    // Friendly name of the first key bag that carries one; later names are ignored.
    std::string FriendlyName;
    // DER of the chosen certificate bag; empty when no certificate bag could be read.
    std::string Certificate;
};

// Updates the view from one safe's bags. certificateHasKeyId is owned by the caller and spans all
// safes of a container, so the certificate choice covers the whole file. A later certificate
// replaces the held one only when the held one lacks a local key ID and the new one has it.
// Example: A has no ID, then B has one, so B replaces A; a third certificate C is then skipped,
// whether it has an ID or not.
void LookAtBags(const STACK_OF(PKCS12_SAFEBAG)* bags, SilentView& view, bool& certificateHasKeyId)
{
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        const int kind = PKCS12_SAFEBAG_get_nid(bag);
        if (kind == NID_keyBag || kind == NID_pkcs8ShroudedKeyBag) {
            view.HasKey = true;
            // PKCS12_get_friendlyname returns an allocated copy, so it is freed whether or not it
            // is used. The const_cast is there because the function takes a non-const bag.
            if (char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag))) {
                if (view.FriendlyName.empty())
                    view.FriendlyName = name;
                OPENSSL_free(name);
            }
        } else if (kind == NID_certBag) {
            // The key's own certificate carries its key identifier; prefer it.
            const bool hasKeyId = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID) != nullptr;
            if (!view.Certificate.empty() && (certificateHasKeyId || !hasKeyId))
                continue;
            // get1 returns an owned reference that X509Ptr releases. A bag whose certificate
            // cannot be extracted leaves the view unchanged.
            ossl::X509Ptr certificate(PKCS12_SAFEBAG_get1_cert(bag));
            if (certificate) {
                view.Certificate = ossl::CertificateDer(certificate.get());
                certificateHasKeyId = hasKeyId;
            }
        }
    }
}

// Walks every authenticated safe. Plain data safes are read directly, encrypted safes are tried
// with an empty password and then with none, and safes of any other kind are skipped. A failure
// only stops what the view learns; it never raises.
SilentView LookSilently(PKCS12* container)
{
    SilentView view;
    bool certificateHasKeyId = false;
    AuthSafes safes(PKCS12_unpack_authsafes(container));
    if (!safes)
        return view;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        SafeBags bags;
        const int kind = OBJ_obj2nid(safe->type);
        if (kind == NID_pkcs7_data) {
            bags.reset(PKCS12_unpack_p7data(safe));
        } else if (kind == NID_pkcs7_encrypted) {
            // Two attempts are made because OpenSSL treats an empty password and an absent one as
            // different passwords. A file written either way can then be read.
            bags.reset(PKCS12_unpack_p7encdata(safe, "", 0));
            if (!bags)
                bags.reset(PKCS12_unpack_p7encdata(safe, nullptr, 0));
        }
        if (bags)
            LookAtBags(bags.get(), view, certificateHasKeyId);
    }
    // Failed unpack attempts leave entries in OpenSSL's error queue. Clearing them here keeps them
    // out of later, unrelated error reports.
    ERR_clear_error();
    return view;
}

// Returns AT_KEYEXCHANGE only when the certificate has a key usage extension that allows key
// encipherment or key agreement but neither digital signature nor non-repudiation.
// X509_get_key_usage returns UINT32_MAX when the extension is absent, and that case gives
// AT_SIGNATURE. Example: keyEncipherment alone gives AT_KEYEXCHANGE; digitalSignature plus
// keyEncipherment gives AT_SIGNATURE. An empty or unreadable certificate also gives AT_SIGNATURE.
int KeySpecificationOf(const std::string& certificateDer)
{
    const ossl::X509Ptr certificate = ossl::ReadCertificate(certificateDer);
    if (!certificate)
        return AT_SIGNATURE;
    const std::uint32_t usage = X509_get_key_usage(certificate.get());
    const bool exchangeOnly = usage != UINT32_MAX && !(usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) &&
                              (usage & (KU_KEY_ENCIPHERMENT | KU_KEY_AGREEMENT));
    return exchangeOnly ? AT_KEYEXCHANGE : AT_SIGNATURE;
}

// An unset variable and an empty one both fall back.
std::string EnvOr(const char* name, const fs::path& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback.string();
}

}  // namespace

KeyStoreFolders KeyStoreFolders::ForCurrentUser()
{
    // HOME falls back to the temporary directory. Example: HOME=/home/u with no XDG_DATA_HOME
    // gives /home/u/.local/share/ardvion, which holds containers and store/MY.
    const fs::path home = EnvOr("HOME", fs::temp_directory_path());
    return Under(fs::path(EnvOr("XDG_DATA_HOME", home / ".local" / "share")) / "ardvion");
}

KeyStoreFolders KeyStoreFolders::Under(const fs::path& dataFolder)
{
    return {dataFolder / "containers", dataFolder / "store" / "MY"};
}

// The directory_iterator that takes an error code yields nothing when the folder cannot be opened,
// so a missing Containers folder gives no providers. A folder whose provider.ini yields a type of
// 0 or below is skipped (0 is the default passed for a missing key). The provider's name defaults
// to the folder name.
std::vector<InstalledProvider> EnumProviders(const KeyStoreFolders& folders)
{
    std::vector<InstalledProvider> providers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folders.Containers, error)) {
        if (!entry.is_directory(error))
            continue;
        const core::IniFile settings(entry.path() / "provider.ini");
        const int type = settings.ReadInt("Provider", "Type", 0);
        if (type <= 0)
            continue;
        providers.push_back(
            {settings.ReadString("Provider", "Name", entry.path().filename().string()), type, entry.path()});
    }
    // Sorting by folder name, not provider name, fixes the order in which Open tries providers.
    // With two matching providers, the one in the earlier folder wins.
    std::sort(providers.begin(), providers.end(),
              [](const auto& a, const auto& b) { return a.Folder.filename() < b.Folder.filename(); });
    return providers;
}

// A container's unique name is its file name without .p12. A folder that cannot be read gives an
// empty list.
std::vector<std::string> EnumContainers(const InstalledProvider& provider)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(provider.Folder, error))
        if (entry.path().extension() == ".p12" && entry.is_regular_file(error))
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

KeyContainer KeyContainer::Open(const KeyStoreFolders& folders, std::string_view uniqueName, int providerType,
                                std::string_view providerName)
{
    // Refuses names that could name a path outside the provider folder, or the folder itself: an
    // empty name, one with '/', "." and "..". With such a name every provider is skipped and
    // NTE_BAD_KEYSET follows.
    const bool plainName = !uniqueName.empty() && uniqueName.find('/') == std::string_view::npos &&
                           uniqueName != "." && uniqueName != "..";
    for (const auto& provider : EnumProviders(folders)) {
        // An empty providerName matches any provider of the given type.
        if (!plainName || provider.Type != providerType || (!providerName.empty() && provider.Name != providerName))
            continue;
        const fs::path file = provider.Folder / (std::string(uniqueName) + ".p12");
        std::error_code error;
        // A missing file means this provider does not hold the container, and the search goes on.
        // A file that exists but does not parse stops the search with NTE_KEYSET_ENTRY_BAD.
        if (!fs::is_regular_file(file, error))
            continue;
        const ossl::Pkcs12Ptr pkcs12 = ReadPkcs12(file);
        if (!pkcs12)
            throw ECryptoError(CryptoCode::NTE_KEYSET_ENTRY_BAD);
        const SilentView view = LookSilently(pkcs12.get());
        KeyContainer container;
        container.m_file = file;
        container.m_containerName = view.FriendlyName.empty() ? std::string(uniqueName) : view.FriendlyName;
        container.m_providerName = provider.Name;
        container.m_hasKey = view.HasKey;
        container.m_certificate = view.Certificate;
        // An empty certificate yields AT_SIGNATURE, because ReadCertificate finds nothing in empty
        // bytes.
        container.m_keySpecification = KeySpecificationOf(view.Certificate);
        return container;
    }
    throw ECryptoError(CryptoCode::NTE_BAD_KEYSET);
}

// Rereads the file on every call, so no password-protected material is kept in the object.
ossl::PKeyPtr KeyContainer::PrivateKey(std::string_view ansiPassword) const
{
    return OpenPkcs12Key(m_file, ansiPassword);
}

// Checks the MAC first, when the file has one, so a wrong password is reported before any parsing.
// Example: the user enters nothing for a file protected with no password. The check with "" fails,
// the check with nullptr passes, and pass becomes nullptr for PKCS12_parse.
ossl::PKeyPtr OpenPkcs12Key(const fs::path& file, std::string_view ansiPassword)
{
    const ossl::Pkcs12Ptr pkcs12 = ReadPkcs12(file);
    if (!pkcs12)
        throw ECryptoError(CryptoCode::NTE_KEYSET_ENTRY_BAD);
    // The copy gives the NUL-terminated string that OpenSSL expects; a string_view need not end in
    // NUL.
    const std::string password(ansiPassword);
    // An empty password may have been written as none at all.
    const char* pass = password.c_str();
    if (PKCS12_mac_present(pkcs12.get())) {
        const bool matches = PKCS12_verify_mac(pkcs12.get(), pass, static_cast<int>(password.size())) == 1;
        if (!matches && password.empty() && PKCS12_verify_mac(pkcs12.get(), nullptr, 0) == 1)
            pass = nullptr;
        else if (!matches) {
            ERR_clear_error();
            throw ECryptoError(CryptoCode::SCARD_W_WRONG_CHV);
        }
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    // Only the key is kept. The certificate that PKCS12_parse also returns is freed at once, and
    // extra certificates are not requested.
    const int parsed = PKCS12_parse(pkcs12.get(), pass, &key, &certificate, nullptr);
    X509_free(certificate);
    ERR_clear_error();
    // Any parse failure, including one in a file without a MAC, is reported as a wrong password.
    if (parsed != 1) {
        EVP_PKEY_free(key);
        throw ECryptoError(CryptoCode::SCARD_W_WRONG_CHV);
    }
    if (key == nullptr)
        throw ECryptoError(CryptoCode::NTE_NO_KEY);
    return ossl::PKeyPtr(key);
}

// Paths are collected and sorted first, so the result follows file-name order whatever the
// directory order. A .cer file is kept only when it parses as DER or PEM, has a .keyprov sibling,
// and that sibling names a container and a positive provider type. KeySpec defaults to
// AT_SIGNATURE.
std::vector<StoreCertificate> ReadPersonalStore(const KeyStoreFolders& folders)
{
    std::error_code error;
    // A folder that is missing, or whose existence cannot be checked, gives an empty result.
    if (!fs::exists(folders.PersonalStore, error))
        return {};
    fs::directory_iterator files(folders.PersonalStore, error);
    if (error)
        throw ECryptoError(CryptoCode::CRYPT_E_FILE_ERROR);
    std::vector<fs::path> paths;
    for (const auto& entry : files)
        if (entry.path().extension() == ".cer" && entry.is_regular_file(error))
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());

    std::vector<StoreCertificate> certificates;
    for (const auto& path : paths) {
        const auto bytes = ReadSmallFile(path);
        const ossl::X509Ptr certificate = bytes ? ossl::ReadCertificate(*bytes) : nullptr;
        if (!certificate)
            continue;
        fs::path keyInfoFile = path;
        keyInfoFile.replace_extension(".keyprov");
        if (!fs::is_regular_file(keyInfoFile, error))
            continue;
        const core::IniFile keyInfo(keyInfoFile);
        StoreCertificate entry{ossl::CertificateDer(certificate.get()),
                               keyInfo.ReadString("KeyProvInfo", "Container"),
                               keyInfo.ReadString("KeyProvInfo", "ProviderName"),
                               keyInfo.ReadInt("KeyProvInfo", "ProviderType", 0),
                               keyInfo.ReadInt("KeyProvInfo", "KeySpec", AT_SIGNATURE)};
        if (!entry.ContainerName.empty() && entry.ProviderType > 0)
            certificates.push_back(std::move(entry));
    }
    return certificates;
}

}  // namespace ardvion::signature
