/*
 * Lists key containers and signs text for TSimpleSignVerify over four routes: file-based
 * containers, a remote crypto service, the library loaded into m_avest, and an ID card reader.
 * GetCryptoProvidersType scans providers, sets the flags that GetContainerList and SignByCont
 * read, and loads the library when a provider's name matches; SignByCont runs it first if it has
 * not run yet. Container descriptions come from DescribeContainer and can gain a personal-store
 * certificate through AttachStoreCertificates. SignByCont chooses the route by provider type or
 * name. The file route, SignByProvider, builds a detached CMS signature with SignDetachedCms.
 */
#include "signature/simple_sign_verify.h"

#include "core/base64.h"
#include "core/cp1251.h"
#include "core/upper_case.h"
#include "signature/avest_library.h"
#include "signature/crypto_error.h"
#include "signature/id_card_client.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace ardvion::signature {

namespace {

// Provider types up to this value are left out of GetCryptoProvidersType's result and of container
// listings.
constexpr int StandardProviderTypesUpTo = 24;
constexpr int AvestBelProType = 423;
constexpr int SupersededType = 422;  // not listed when a provider of type 423 is installed

// Case-insensitive match of the substring anywhere in the provider name.
bool IsAvestName(std::string_view providerName)
{
    return core::UpperCase(providerName).find("AVEST CSP") != std::string::npos;
}

// Opens the container and fills a TContainerInfo from it; a container without a key raises
// NTE_NO_KEY. FIsPasswordSet is set to true for every container. When a certificate is readable
// without the password, it is loaded as the container's own certificate.
TContainerInfo DescribeContainer(const KeyStoreFolders& folders, std::string_view uniqueName, int providerType,
                                 std::string_view providerName)
{
    const KeyContainer container = KeyContainer::Open(folders, uniqueName, providerType, providerName);
    if (!container.HasKey())
        throw ECryptoError(CryptoCode::NTE_NO_KEY);
    TContainerInfo info;
    info.FFQCN = std::string(uniqueName);
    info.FProviderType = providerType;
    info.FContainerName = container.ContainerName();
    info.FProviderName = container.ProviderName();
    info.FIsPasswordSet = true;
    info.FKeySpecification = container.KeySpecification();
    if (!container.Certificate().empty()) {
        info.LoadCertAsCertCont(container.Certificate());
        info.FCertContName = CertificateDisplayName(container.Certificate());
    }
    return info;
}

// ---- the Avest route ----

class AvestCall {
public:
    explicit AvestCall(const AvestFunctions& f) : m_f(f) {}

    // Raises the library's own text for a failed call.
    void Check(AvCmResult result, const char* function) const
    {
        if (result == 0)
            return;
        std::uint32_t size = 0;
        std::string text;
        // Two-step query: the first call gives the size, the second the text. A size of 65536 or
        // more gives an empty text. Trailing NULs are stripped. The number shown is the result
        // minus AvCmErrorBase, so AvCmErrorBase + 5 appears as 5.
        if (m_f.AvCmGetErrorInfo(result, nullptr, &size) == 0 && size > 0 && size < 65536) {
            text.resize(size);
            if (m_f.AvCmGetErrorInfo(result, text.data(), &size) == 0)
                text.resize(std::min<std::size_t>(size, text.size()));
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
        }
        const auto number = static_cast<std::int64_t>(result) - static_cast<std::int64_t>(AvCmErrorBase);
        throw std::runtime_error(text + " (" + function + ") " + std::to_string(number));
    }

private:
    const AvestFunctions& m_f;
};

// Closes a handle of the library on every path.
struct AvestHandle {
    const AvestFunctions& f;
    AvCmHandle handle = nullptr;
    ~AvestHandle()
    {
        if (handle != nullptr)
            f.AvCmCloseHandle(handle, 0);
    }
};

// Logs the session out on every path. In SignByAvest it is declared before the message handles,
// and objects are destroyed in reverse order, so those handles are closed before logout.
struct AvestSession {
    const AvestFunctions& f;
    AvCmHandle handle = nullptr;
    ~AvestSession()
    {
        if (handle != nullptr)
            f.AvCmLogout(handle, 0);
    }
};

constexpr std::uint32_t AttributeCertificate = 803;

}  // namespace

// Bundles the service connection settings passed to each crypto-service call.
CryptoServiceAddress TSimpleSignVerify::CryptoAddress() const
{
    return {CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut};
}

std::vector<int> TSimpleSignVerify::GetCryptoProvidersType()
{
    std::vector<int> types;
    // Flags are reset first, so a provider that has been removed does not stay flagged.
    // m_isAvestChecked then lets SignByCont skip a second scan. The library is loaded only while
    // m_avest is still null.
    m_isAvestExists = m_isAvestBelProExists = false;
    for (const auto& provider : EnumProviders(Folders)) {
        if (provider.Type > StandardProviderTypesUpTo)
            types.push_back(provider.Type);
        m_isAvestExists = m_isAvestExists || IsAvestName(provider.Name);
        m_isAvestBelProExists = m_isAvestBelProExists || provider.Type == AvestBelProType;
    }
    m_isAvestChecked = true;
    if (m_isAvestExists && m_avest == nullptr)
        m_avest = LoadAvestLibrary(AvestLibraryPath);
    return types;
}

void TSimpleSignVerify::GetContainerInfo(std::string_view uniqueName, TContainerInfo& info, int providerType)
{
    info = DescribeContainer(Folders, uniqueName, providerType, {});
}

std::vector<TContainerListItem> TSimpleSignVerify::GetContainerList(TSignContainerList option)
{
    // Run for m_isAvestBelProExists, which the filter below reads.
    GetCryptoProvidersType();
    std::vector<TContainerListItem> list;
    // Each provider lists its own containers, so two providers of one type are
    // not asked twice for the same ones.
    for (const auto& provider : EnumProviders(Folders)) {
        // Type 422 is dropped only when a provider of type 423 is present.
        if (provider.Type <= StandardProviderTypesUpTo || (provider.Type == SupersededType && m_isAvestBelProExists))
            continue;
        for (const auto& name : EnumContainers(provider)) {
            try {
                list.push_back({name, DescribeContainer(Folders, name, provider.Type, provider.Name)});
            } catch (const std::exception&) {
                // A container that cannot be described is not offered.
            }
        }
    }

    // For coListOnlyContainerCert the store is not consulted, so only certificates loaded from the
    // containers themselves reach the filter below.
    if (option != TSignContainerList::coListOnlyContainerCert && !list.empty())
        AttachStoreCertificates(list);

    // coListWithCert and coListOnlyContainerCert keep entries with available certificate data;
    // coListWithoutCert drops entries whose certificate is in the container.
    std::erase_if(list, [option](const TContainerListItem& item) {
        switch (option) {
        case TSignContainerList::coListWithCert:
        case TSignContainerList::coListOnlyContainerCert:
            return !item.Info.CertData().IsAvailable;
        case TSignContainerList::coListWithoutCert:
            return item.Info.IsCertInCont();
        case TSignContainerList::coListAll:
            return false;
        }
        return false;
    });

    std::vector<TCertificateInfo> certificates;
    std::string ignoredError;
    // Service certificates are appended after filtering, so the option does not apply to them. A
    // failed service call only leaves them out, and its error text is discarded.
    if (CryptoServiceGetCertificateList(certificates, ignoredError, CryptoAddress())) {
        for (const auto& certificate : certificates) {
            TContainerInfo info;
            info.FContainerName = certificate.CertSubjectName();
            info.FProviderType = CryptoServiceProviderType;
            info.FProviderName = CryptoServiceProviderName;
            info.FIsPasswordSet = true;
            info.FFQCN = certificate.IDCertificate;
            list.push_back({info.FContainerName, std::move(info)});
        }
    }
    return list;
}

void TSimpleSignVerify::AttachStoreCertificates(std::vector<TContainerListItem>& list)
{
    // Matches each store certificate to a listed item by unique name and provider type.
    // KeyContainer::Open then confirms that the container opens under the listed provider before
    // the certificate is attached. A later store certificate for the same container overwrites
    // FCertStorName.
    for (const auto& certificate : ReadPersonalStore(Folders)) {
        try {
            auto entry = std::find_if(list.begin(), list.end(), [&](const TContainerListItem& item) {
                return item.Name == certificate.ContainerName && item.Info.FProviderType == certificate.ProviderType;
            });
            if (entry == list.end())
                continue;
            KeyContainer::Open(Folders, certificate.ContainerName, certificate.ProviderType, entry->Info.FProviderName);
            entry->Info.FCertStorName = CertificateDisplayName(certificate.Der);
            entry->Info.LoadCertAsCertStor(certificate.Der);
        } catch (const std::exception&) {
            // A certificate whose container does not open is skipped.
        }
    }
}

// Describes one container the way the list does, including any certificate from the personal
// store.
TContainerInfo TSimpleSignVerify::DescribeListedContainer(std::string_view uniqueName, int providerType,
                                                          std::string_view providerName)
{
    std::vector<TContainerListItem> list{
        {std::string(uniqueName), DescribeContainer(Folders, uniqueName, providerType, providerName)}};
    AttachStoreCertificates(list);
    return list.front().Info;
}

// Empty text is refused on every route. The password is converted once from UTF-8 to Windows-1251,
// and a null signing time becomes the current time. Routing: the service type goes to the crypto
// service; a matching provider name with the library loaded goes to SignByAvest, which uses
// neither the password nor signingTime; everything else goes to SignByProvider.
void TSimpleSignVerify::SignByCont(const TContainerInfo& container, const std::string& password,
                                   std::string_view text, std::string& signature, TCertInfo* certificateInfo,
                                   core::DateTime signingTime)
{
    if (text.empty())
        throw std::runtime_error(EmptyDataText);
    if (!m_isAvestChecked)
        GetCryptoProvidersType();
    TCertInfo ignored;
    // A null certificateInfo still gets a target, so the routes need no null checks.
    TCertInfo& info = certificateInfo != nullptr ? *certificateInfo : ignored;
    const std::string ansiPassword = core::Utf8ToCp1251(password);
    if (signingTime.IsNull())
        signingTime = core::DateTime::Now();

    if (container.FProviderType == CryptoServiceProviderType) {
        std::string error;
        TCertificateInfo certificate;
        if (!CryptoServiceSignStream(container.FFQCN, ansiPassword, text, CryptoAddress(), error, certificate,
                                     signature, signingTime))
            throw std::runtime_error(error);
        info = DescribeCryptoServiceCertificate(certificate);
        info.SigningTime = signingTime;
        return;
    }
    if (IsAvestName(container.FProviderName) && m_avest != nullptr) {
        SignByAvest(container, text, signature, info);
        return;
    }
    SignByProvider(container, ansiPassword, text, signature, info, signingTime);
}

void TSimpleSignVerify::SignByProvider(const TContainerInfo& container, const std::string& ansiPassword,
                                       std::string_view text, std::string& signature, TCertInfo& certificateInfo,
                                       core::DateTime signingTime)
{
    // The certificate comes from the container description, not from the key file. It is checked
    // against the key, so a mismatched pair raises NTE_BAD_KEY before anything is signed.
    certificateInfo.ProviderType = container.FProviderType;
    const KeyContainer keyContainer =
        KeyContainer::Open(Folders, container.FFQCN, container.FProviderType, container.FProviderName);
    const ossl::PKeyPtr key = keyContainer.PrivateKey(ansiPassword);
    const TCertEncodedData certificateData = container.CertData();
    const ossl::X509Ptr certificate =
        certificateData.IsAvailable ? ossl::ReadCertificate(certificateData.CertEncodedData) : nullptr;
    if (!certificate)
        throw ECryptoError(CryptoCode::CRYPT_E_NOT_FOUND);
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        throw ECryptoError(CryptoCode::NTE_BAD_KEY);
    }
    signature = SignDetachedCms(key.get(), certificate.get(), text, signingTime);
    // DescribeCertificate returns a fresh TCertInfo, so ProviderType is saved beforehand and put
    // back afterwards.
    const int providerType = certificateInfo.ProviderType;
    certificateInfo = DescribeCertificate(certificateData.CertEncodedData);
    certificateInfo.ProviderType = providerType;
    certificateInfo.SigningTime = signingTime;
}

// Logs in, opens a message over the text, attaches every attribute certificate the enumeration
// yields, signs, and then reads the result by first asking for its size and then for the data. Any
// nonzero result raises through AvestCall::Check with the library's own text.
void TSimpleSignVerify::SignByAvest(const TContainerInfo& container, std::string_view text, std::string& signature,
                                    TCertInfo& certificateInfo)
{
    const AvestFunctions& f = *m_avest;
    const AvestCall call(f);
    const TCertEncodedData certificateData = container.CertData();
    certificateInfo = certificateData.IsAvailable ? DescribeCertificate(certificateData.CertEncodedData) : TCertInfo();
    certificateInfo.ProviderType = container.FProviderType;

    AvestSession session{f};
    call.Check(f.AvCmLogin(nullptr, 0, &session.handle, 1), "AvCmLogin");
    AvestHandle message{f};
    call.Check(f.AvCmOpenMsg(session.handle, text.data(), static_cast<std::uint32_t>(text.size()), &message.handle,
                             256),
               "AvCmOpenMsg");

    {
        const AvCmQuery query{AttributeCertificate, nullptr, 0};
        AvestHandle enumeration{f};
        const AvCmResult opened = f.AvCmOpenCertEnum(session.handle, 1, &query, &enumeration.handle, 32768);
        // AvCmNoAttributeCertificates is not treated as an error: opened stays nonzero, so the
        // loop below does not run.
        if (opened != AvCmNoAttributeCertificates)
            call.Check(opened, "AvCmOpenCertEnumAttr");
        // The first AvCmEnumGet passes flags 128 and each later one passes 64; the loop ends at
        // AvCmEndOfEnumeration.
        for (std::uint32_t flags = 128; opened == 0; flags = 64) {
            AvestHandle attributeCertificate{f};
            const AvCmResult got = f.AvCmEnumGet(enumeration.handle, &attributeCertificate.handle, flags);
            if (got == AvCmEndOfEnumeration)
                break;
            call.Check(got, "AvCmEnumGet");
            call.Check(f.AvCmMsgSetAttribute(message.handle, AttributeCertificate, attributeCertificate.handle, 0, 0, 0),
                       "AvCmMsgSetAttribute");
            // The attribute certificate joins the description as its encoded bytes.
            std::uint32_t size = 0;
            // Same size-then-data pattern. Sizes above MaxAnswerBytes are skipped, and the bytes
            // are added in hexadecimal.
            if (f.AvCmGetCertAttr(attributeCertificate.handle, 0, nullptr, &size, 0) == 0 && size > 0 &&
                size <= MaxAnswerBytes) {
                std::string bytes(size, '\0');
                if (f.AvCmGetCertAttr(attributeCertificate.handle, 0, bytes.data(), &size, 0) == 0)
                    certificateInfo.ExtensionsOID.Add("AttributeCertificate", ossl::Hex(bytes.substr(0, size)));
            }
        }
    }

    call.Check(f.AvCmMsgSign(message.handle, 0x02100000, session.handle), "AvCmMsgSign");
    signature.clear();
    std::uint32_t size = 0;
    call.Check(f.AvCmGetMsg(message.handle, nullptr, &size, 8192, session.handle), "AvCmGetMsg1");
    // The size is capped before the buffer is allocated. The second call may report fewer bytes,
    // so the buffer is trimmed to that size.
    if (size > MaxAnswerBytes)
        throw ECryptoError(CryptoCode::NTE_BAD_DATA);
    signature.resize(size);
    call.Check(f.AvCmGetMsg(message.handle, signature.data(), &size, 8192, session.handle), "AvCmGetMsg2");
    signature.resize(std::min<std::size_t>(size, signature.size()));
}

void TSimpleSignVerify::SignByIDCard(std::string_view text, std::string& encodedSignature,
                                     core::DateTime /*signingTime: the card dates its signature itself*/,
                                     int& providerType)
{
    if (text.empty())
        throw std::runtime_error(EmptyDataText);
    // Set before the reader is called, so providerType is set even when signing throws. The reader
    // receives the text as base64, and its answer is returned as it stands.
    providerType = IDCardProviderType;
    std::string base64;
    EncodeMIME(text, base64);
    encodedSignature = TIDCardOperation(IdCardReaderURL).SignStringIdCard(base64);
}

bool TSimpleSignVerify::EncodeMIME(std::string_view in, std::string& str64)
{
    // Always reports success.
    str64 = core::EncodeBase64(in);
    return true;
}

bool TSimpleSignVerify::DecodeMIME(std::string_view str64, std::string& out)
{
    // Returns false on invalid base64 and leaves out unchanged.
    auto bytes = core::DecodeBase64(str64);
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

std::string TSimpleSignVerify::AnsiStringToMemoryStream(std::string_view utf8)
{
    return core::Utf8ToCp1251(utf8);
}

std::string SignDetachedCms(EVP_PKEY* key, X509* certificate, std::string_view data, core::DateTime signingTime)
{
    int digestNid = NID_undef;
    // The digest is the one used by the certificate's own signature algorithm; for example,
    // sha256WithRSAEncryption gives SHA-256. When none is found, null lets CMS_add1_signer choose
    // its default. CMS_PARTIAL leaves the structure open, so the signer and the signingTime
    // attribute can be added before CMS_final hashes the data.
    OBJ_find_sigid_algs(X509_get_signature_nid(certificate), &digestNid, nullptr);
    const EVP_MD* digest = digestNid == NID_undef ? nullptr : EVP_get_digestbynid(digestNid);

    constexpr unsigned Flags = CMS_DETACHED | CMS_BINARY;
    ossl::CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, Flags | CMS_PARTIAL));
    CMS_SignerInfo* signer =
        cms ? CMS_add1_signer(cms.get(), certificate, key, digest, Flags | CMS_NOSMIMECAP) : nullptr;

    // The fields of the given time, unconverted, as the moment's UTC fields.
    const core::CalendarFields fields = signingTime.Fields();
    std::tm moment{};
    moment.tm_year = fields.year - 1900;
    moment.tm_mon = fields.month - 1;
    moment.tm_mday = fields.day;
    moment.tm_hour = fields.hour;
    moment.tm_min = fields.minute;
    moment.tm_sec = fields.second;
    // timegm reads the fields as UTC, so a DateTime holding local fields is written as if it were
    // UTC, with no conversion.
    std::unique_ptr<ASN1_TIME, ossl::Deleter<ASN1_TIME_free>> time(ASN1_TIME_set(nullptr, timegm(&moment)));

    ossl::BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    // Any failing step, including a missing signer or time, raises NTE_FAIL after the error queue
    // is cleared. CMS_DETACHED keeps the content out of the output.
    if (signer == nullptr || !time ||
        CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_signingTime, time->type, time.get(), -1) != 1 ||
        CMS_final(cms.get(), in.get(), nullptr, Flags) != 1 || i2d_CMS_bio(out.get(), cms.get()) != 1) {
        ERR_clear_error();
        throw ECryptoError(CryptoCode::NTE_FAIL);
    }
    char* bytes = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, which is copied into the string before
    // out is freed.
    const long size = BIO_get_mem_data(out.get(), &bytes);
    return std::string(bytes, static_cast<std::size_t>(size));
}

}  // namespace ardvion::signature
