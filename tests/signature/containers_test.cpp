// Listing key containers and describing certificates on test identities that
// the openssl command made.

#include "signature/cert_info.h"
#include "signature/crypto_error.h"
#include "signature/simple_sign_verify.h"
#include "signature_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ardvion::signature {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Nothing listens on it: the crypto service is not running.
constexpr int StoppedCryptoPort = 1;

// Uses a set, so comparisons ignore the listing's order and any repeated name.
std::set<std::string> Names(const std::vector<TContainerListItem>& list)
{
    std::set<std::string> names;
    for (const auto& item : list)
        names.insert(item.Name);
    return names;
}

// With the default port nothing answers, so only the key store's own containers are listed.
TSimpleSignVerify ComponentOn(const fs::path& keyStore, int cryptoPort = StoppedCryptoPort)
{
    TSimpleSignVerify component;
    component.Folders = KeyStoreFolders::Under(keyStore);
    component.CryptoPort = cryptoPort;
    return component;
}

// A key store with no provider folders, and no crypto service running, gives an empty list for
// each of the four options.
TEST(ContainerList, AMachineWithoutProvidersOrCryptoServiceListsNothing)
{
    const TempFolder empty;
    TSimpleSignVerify component = ComponentOn(empty.Path());
    for (const auto option : {TSignContainerList::coListWithCert, TSignContainerList::coListWithoutCert,
                              TSignContainerList::coListAll, TSignContainerList::coListOnlyContainerCert})
        EXPECT_TRUE(component.GetContainerList(option).empty());
}

// The shared key store holds six containers. Five carry their certificate inside; broker's
// certificate is found only through the personal store. So coListWithCert and coListAll give all
// six, coListOnlyContainerCert gives the five, and coListWithoutCert gives only broker.
TEST(ContainerList, OptionsChooseByWhereTheCertificateLies)
{
    TSimpleSignVerify component = ComponentOn(SharedKeyStore());
    const std::set<std::string> withCertificateInside = {"buyer1", "buyer2", "seller1", "seller2", "seller2-locked"};
    std::set<std::string> all = withCertificateInside;
    all.insert("broker");  // its certificate lies only in the personal store
    EXPECT_EQ(Names(component.GetContainerList(TSignContainerList::coListWithCert)), all);
    EXPECT_EQ(Names(component.GetContainerList(TSignContainerList::coListAll)), all);
    EXPECT_EQ(Names(component.GetContainerList(TSignContainerList::coListOnlyContainerCert)), withCertificateInside);
    EXPECT_EQ(Names(component.GetContainerList(TSignContainerList::coListWithoutCert)),
              std::set<std::string>{"broker"});

    const auto list = component.GetContainerList(TSignContainerList::coListWithCert);
    const auto broker = std::find_if(list.begin(), list.end(), [](const auto& item) { return item.Name == "broker"; });
    ASSERT_NE(broker, list.end());
    // Broker's certificate data comes from the store, and its display name is the store
    // certificate's name. That name has the same shape as the one built for a subject with only a
    // common name.
    EXPECT_FALSE(broker->Info.IsCertInCont());
    EXPECT_TRUE(broker->Info.CertData().IsAvailable);
    EXPECT_EQ(broker->Info.CertData().CertName, broker->Info.FCertStorName);
    EXPECT_TRUE(broker->Info.FCertStorName.starts_with("broker  (broker) на период с ")) << broker->Info.FCertStorName;
    // Every container from the key store shares the same provider name and type 80. Each is
    // password protected, holds a signature key, and uses its own name as its fully qualified
    // name.
    for (const auto& item : list) {
        EXPECT_EQ(item.Info.FProviderName, "Ardvion Software CSP");
        EXPECT_EQ(item.Info.FProviderType, 80);
        EXPECT_EQ(item.Info.FFQCN, item.Name);
        EXPECT_TRUE(item.Info.FIsPasswordSet);
        EXPECT_EQ(item.Info.FKeySpecification, AT_SIGNATURE);
    }
}

TEST(ContainerList, ProvidersOfType422GiveWayToType423AndTheContainerCertificateWins)
{
    // The shared store is copied into a temporary folder, so the test can add providers and
    // certificates without changing it.
    const TempFolder machine;
    fs::copy(SharedKeyStore(), machine.Path(), fs::copy_options::recursive);
    const fs::path containers = machine.Path() / "containers";
    // Each added provider is a folder with a provider.ini that states its type, plus a copy of
    // seller1's container under another name.
    const auto addProvider = [&](const std::string& folder, int type, const std::string& container) {
        WriteFile(containers / folder / "provider.ini",
                  "[Provider]\nName=" + folder + "\nType=" + std::to_string(type) + "\n");
        fs::copy_file(containers / "ardvion-csp" / "seller1.p12", containers / folder / (container + ".p12"));
    };
    // While it is the only extra provider, a type 422 provider's containers are listed.
    addProvider("old-csp", 422, "old-seller1");
    // A second certificate in the store for seller1's container: the one inside the container is used.
    fs::copy_file(machine.Path() / "store" / "MY" / "broker.cer", machine.Path() / "store" / "MY" / "seller1.cer");
    // The keyprov file ties the copied store certificate to seller1's container. seller1 then has
    // a certificate both inside the container and in the store.
    WriteFile(machine.Path() / "store" / "MY" / "seller1.keyprov",
              "[KeyProvInfo]\nContainer=seller1\nProviderName=Ardvion Software CSP\nProviderType=80\nKeySpec=2\n");

    TSimpleSignVerify component = ComponentOn(machine.Path());
    EXPECT_TRUE(Names(component.GetContainerList(TSignContainerList::coListWithCert)).contains("old-seller1"));
    // The same component is asked again after the 423 provider appears, and the 422 provider's
    // container is gone. This shows that each GetContainerList call reads the folders afresh and
    // that the 423 provider displaces the 422 one.
    addProvider("new-csp", 423, "new-seller1");
    const auto list = component.GetContainerList(TSignContainerList::coListWithCert);
    EXPECT_FALSE(Names(list).contains("old-seller1"));
    EXPECT_TRUE(Names(list).contains("new-seller1"));

    const auto seller1 = std::find_if(list.begin(), list.end(), [](const auto& item) { return item.Name == "seller1"; });
    ASSERT_NE(seller1, list.end());
    ASSERT_TRUE(seller1->Info.IsCertInCont() && seller1->Info.IsCertInStor());
    // CertData is the container's copy. Its common name is seller1, not the broker name of the
    // store copy.
    EXPECT_EQ(seller1->Info.CertData().CertEncodedData, seller1->Info.FCertContData);
    EXPECT_EQ(DescribeCertificate(seller1->Info.CertData().CertEncodedData).SubjectFieldByX500Name("CN"), "seller1");
}

TEST(ContainerList, TheCryptoServicesCertificatesFollowForEveryOptionWhileItRuns)
{
    const fs::path identities = SharedTestIdentities();
    // Port 0 lets the service pick its own free port, which is read back through cryptod.Port().
    ListeningProgram cryptod(ARDVION_CRYPTOD, {"--port", "0", "--identities", (identities / "crypto-service").string()});
    TSimpleSignVerify component = ComponentOn(SharedKeyStore(), cryptod.Port());
    // Both the with-certificate and the without-certificate listings include all five of the
    // service's entries, and the last entry of each list comes from the service.
    for (const auto option : {TSignContainerList::coListWithCert, TSignContainerList::coListWithoutCert}) {
        const auto list = component.GetContainerList(option);
        const auto service = std::count_if(list.begin(), list.end(), [](const TContainerListItem& item) {
            return item.Info.FProviderType == CryptoServiceProviderType;
        });
        EXPECT_EQ(service, 5);
        // The service's entries use their display name as the container name, while the fully
        // qualified name is a 40-character identifier.
        const TContainerListItem& last = list.back();
        EXPECT_EQ(last.Info.FProviderName, "Omnisel");
        EXPECT_EQ(last.Name, last.Info.FContainerName);
        EXPECT_TRUE(last.Info.FContainerName.find(" на период с ") != std::string::npos);
        EXPECT_EQ(last.Info.FFQCN.size(), 40u);  // the subject key identifier, not the display name
    }
    // Once the service stops, the next listing falls back to the six key store containers. The
    // service is therefore asked anew on each call.
    cryptod.Stop();
    EXPECT_EQ(Names(component.GetContainerList(TSignContainerList::coListWithCert)).size(), 6u);
}

TEST(Certificates, DisplayNamesPutThePersonBeforeTheOrganisation)
{
    const TempFolder folder;
    // Each call has openssl write a self-signed P-256 certificate in DER, with the given subject,
    // a fixed serial and a 30-day term. -utf8 makes openssl read the Cyrillic subject as UTF-8.
    const auto make = [&](const std::string& subject) {
        const fs::path key = folder.Path() / "key.pem", certificate = folder.Path() / "cert.der";
        const ProgramRun run = RunProgram(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", key.string(), "-outform", "DER", "-out", certificate.string(), "-utf8", "-subj",
                        subject, "-set_serial", "0x00A1B2", "-days", "30"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return DescribeCertificate(ReadFile(certificate));
    };
    // The surname and given name form the person's name. Because O repeats that name, no
    // organisation is shown. Because the certificate is self-signed, the issuer named after
    // "выдан" is the same person.
    const TCertInfo person = make("/CN=Иван/O=Иванов Иван/SN=Иванов/name=Иван");
    EXPECT_TRUE(person.CertName.starts_with("Иванов Иван на период с ")) << person.CertName;
    EXPECT_TRUE(person.CertName.ends_with(" выдан Иванов Иван")) << person.CertName;
    EXPECT_EQ(person.SerialNumber, "00A1B2");  // the DER content, sign byte included
    EXPECT_EQ(person.SubjectFieldByOIDName("2.5.4.4"), "Иванов");
    EXPECT_EQ(person.SubjectFieldByX500Name("O"), "Иванов Иван");
    EXPECT_EQ(person.IssuerFieldByX500Name("CN"), "Иван");
    EXPECT_EQ(person.PublicKeyLength, 65);  // an uncompressed P-256 point
    // A SHA-1 digest is 20 bytes, so a length of 40 characters means it is held as hex text.
    EXPECT_EQ(person.PublicKeySHA1.size(), 40u);

    // When the organisation differs from the person's name, it follows the name in parentheses.
    const TCertInfo employee = make("/CN=Иван/O=ООО Сталь/SN=Иванов/name=Иван");
    EXPECT_TRUE(employee.CertName.starts_with("Иванов Иван (ООО Сталь) на период с ")) << employee.CertName;
    // Without a surname and given name, the common name takes the name's place. It is followed by
    // two blanks and the common name again in parentheses.
    const TCertInfo unnamed = make("/CN=Склад 7");
    EXPECT_TRUE(unnamed.CertName.starts_with("Склад 7  (Склад 7) на период с ")) << unnamed.CertName;
}

TEST(CryptoErrors, CarryTheNameAndTheRussianDescription)
{
    // Known codes give their symbolic name as ErrorMessage and a Russian text as what(). Unknown
    // codes give the same generic text for both. For example, 0x80099999 read as a signed 32-bit
    // value is -2146854503. For 5, the system's own message for that code is appended.
    const std::vector<std::tuple<std::uint32_t, std::string, std::string>> cases = {
        {0x80090004, "NTE_BAD_LEN", "Неверная длинна."},
        {0x80090016, "NTE_BAD_KEYSET", "Ключевой набор не существует"},
        {0x80092010, "CRYPT_E_REVOKED", "Сертификат или подпись была отозвана"},
        {0x8010006B, "SCARD_W_WRONG_CHV", "Смарт-карта недоступна - указан неверный PIN-код."},
        {0x8010006E, "SCARD_W_CANCELLED_BY_USER", "Операция отменена пользователем."},
        {0x80099999, "System Error.  Code: -2146854503.\r\n", "System Error.  Code: -2146854503.\r\n"},
        {5, "System Error.  Code: 5.\r\nInput/output error", "System Error.  Code: 5.\r\nInput/output error"},
    };
    for (const auto& [code, name, description] : cases) {
        const ECryptoError error(code);
        EXPECT_EQ(error.ErrorCode(), code);
        EXPECT_EQ(error.ErrorMessage(), name);
        EXPECT_STREQ(error.what(), description.c_str());
    }
}

}  // namespace
}  // namespace ardvion::signature
