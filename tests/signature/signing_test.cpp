// Signatures by every route, judged by the openssl command as an independent
// verifier, and the failures of each route.

#include "core/cp1251.h"
#include "signature/crypto_error.h"
#include "signature/openssl_util.h"
#include "signature/simple_sign_verify.h"
#include "signature_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace ardvion::signature {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// This is written to text.txt through Utf8ToCp1251, so openssl checks the signature against the
// Windows-1251 bytes. The other.txt written later differs in its last character and is written as
// UTF-8.
constexpr const char* SignedText = "ВРЕМЕННЫЙ-КЛЮЧ-7f3a";  // the login signs its key in Windows-1251
// Passed to the CLI's --time. The test expects this clock time to come back unchanged as GMT in
// PrintedSigningTime, which is the form `openssl cms -print` shows it in.
constexpr const char* SigningTime = "2024-03-05T09:07:03";
constexpr const char* PrintedSigningTime = "UTCTIME:Mar  5 09:07:03 2024 GMT";

// A machine whose data folder holds the test identities' containers and an
// Avest provider with a container of its own.
class SigningTest : public ::testing::Test {
protected:
    // Builds one machine folder for every test in the suite. It copies the shared identities'
    // data, adds an avest-csp container folder holding a provider.ini and seller1's .p12 under
    // another name, writes the text to sign, starts the crypto service, and sets the environment.
    static void SetUpTestSuite()
    {
        s_machine = new TempFolder;
        const fs::path data = s_machine->Path() / "data";
        fs::copy(SharedTestIdentities() / "data", data, fs::copy_options::recursive);
        const fs::path avest = data / "ardvion" / "containers" / "avest-csp";
        // The Avest test expects the certificate's ProviderType to be this same 423.
        WriteFile(avest / "provider.ini", "[Provider]\nName=AVEST CSP Bel Pro\nType=423\n");
        fs::copy_file(data / "ardvion" / "containers" / "ardvion-csp" / "seller1.p12", avest / "avest-seller1.p12");
        WriteFile(s_machine->Path() / "text.txt", core::Utf8ToCp1251(SignedText));
        // Port 0 lets the service choose its own port; CryptoPort() returns the port that
        // ListeningProgram read.
        s_cryptod = new ListeningProgram(
            ARDVION_CRYPTOD, {"--port", "0", "--identities", (SharedTestIdentities() / "crypto-service").string()});
        // These variables stay set in the test process for the whole suite. TearDownTestSuite does
        // not unset them.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("ARDVION_AVEST_LIBRARY", ARDVION_AVEST_STANDIN, 1);
        setenv("AVEST_STANDIN_KEY", (SharedTestIdentities() / "card" / "key.pem").c_str(), 1);
        setenv("AVEST_STANDIN_CERT", (SharedTestIdentities() / "card" / "cert.pem").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The service is stopped before the machine folder is deleted.
        delete s_cryptod;
        delete s_machine;
    }

    static fs::path Text() { return s_machine->Path() / "text.txt"; }
    static fs::path KeyStore() { return s_machine->Path() / "data" / "ardvion"; }
    static int CryptoPort() { return s_cryptod->Port(); }

    // Each call builds a new component, so a test that changes its CryptoPort, as the failure test
    // does, changes only its own copy.
    static TSimpleSignVerify Component()
    {
        TSimpleSignVerify component;
        component.Folders = KeyStoreFolders::Under(KeyStore());
        component.CryptoPort = CryptoPort();
        component.AvestLibraryPath = ARDVION_AVEST_STANDIN;
        return component;
    }

    // An entry matches by its list Name, or, for a crypto-service container, when its container
    // name starts with `name`, e.g. "seller1 на период" from CryptoServiceName. When nothing
    // matches, the list is fetched a second time only to put every name into the exception text.
    static TContainerInfo Container(TSimpleSignVerify& component, const std::string& name)
    {
        for (auto& item : component.GetContainerList(TSignContainerList::coListWithCert))
            if (item.Name == name || (item.Info.FProviderType == CryptoServiceProviderType &&
                                      item.Info.FContainerName.starts_with(name)))
                return item.Info;
        std::string names;
        for (auto& item : component.GetContainerList(TSignContainerList::coListWithCert))
            names += item.Name + "; ";
        throw std::runtime_error("no container " + name + " among " + names);
    }

    // `ardvion-cli sign` into a file; the run's result.
    static ProgramRun CliSign(const std::string& container, const std::string& password, const fs::path& out)
    {
        std::vector<std::string> args{"sign", "--container", container, "--time", SigningTime, "--out", out.string(),
                                      "--crypto-port", std::to_string(CryptoPort())};
        // The option is given only for a non-empty password; routes that need none pass "".
        if (!password.empty())
            args.insert(args.end(), {"--password", password});
        args.push_back(Text().string());
        return RunProgram(ARDVION_CLI, args);
    }

    // Exit code 0 means openssl verified the detached signature over the bytes of `content` and
    // built the signer's chain to the test CA. -binary keeps the content bytes as they are, and
    // -purpose any drops the key-usage check.
    static ProgramRun OpensslVerify(const fs::path& signature, const fs::path& content)
    {
        return RunProgram("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", signature.string(),
                                      "-content", content.string(), "-CAfile",
                                      (SharedTestIdentities() / "ca" / "cert.pem").string(), "-purpose", "any",
                                      "-out", "/dev/null"});
    }

    // Only stdout is returned. A file that cannot be parsed yields text that fails the later find
    // checks.
    static std::string OpensslPrint(const fs::path& signature)
    {
        return RunProgram("openssl", {"cms", "-cmsout", "-print", "-inform", "DER", "-in", signature.string()}).output;
    }

    inline static TempFolder* s_machine = nullptr;
    inline static ListeningProgram* s_cryptod = nullptr;
};

// Crypto-service containers begin with the login followed by this suffix; Container matches them
// by prefix.
std::string CryptoServiceName(const std::string& login)
{
    return login + " на период";
}

TEST_F(SigningTest, CliSignaturesOfEveryRouteVerifyWithOpenssl)
{
    TSimpleSignVerify component = Component();
    const std::string cryptoSeller = Container(component, CryptoServiceName("seller1")).FContainerName;
    struct Route {
        std::string container, password, digest;
        bool timeAsGiven;
    };
    // Each route writes to the same signature.p7s and overwrites the previous one. timeAsGiven is
    // false only for Avest, whose signing time is not the one passed to the CLI, so the time and
    // attribute checks are skipped for it.
    const std::vector<Route> routes = {
        {"seller1", "", "sha256", true},               // a provider's container
        {"broker", "", "sha256", true},                // its certificate from the personal store
        {"seller2-locked", "seller2", "sha256", true}, // a container with a password
        {"buyer2", "", "sha384", true},                // the digest follows the certificate's signature
        {cryptoSeller, "seller1", "sha256", true},     // the crypto service
        {"avest-seller1", "", "sha256", false},        // the Avest library dates the message itself
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.container);
        const fs::path signature = s_machine->Path() / "signature.p7s";
        const ProgramRun signing = CliSign(route.container, route.password, signature);
        // ASSERT stops the test at the first route that fails to sign, so openssl never checks a
        // file left from the previous route.
        ASSERT_EQ(signing.exitCode, 0) << signing.errors;

        const ProgramRun verified = OpensslVerify(signature, Text());
        EXPECT_EQ(verified.exitCode, 0) << verified.errors;
        const fs::path other = s_machine->Path() / "other.txt";
        WriteFile(other, "ВРЕМЕННЫЙ-КЛЮЧ-7f3b");
        // other.txt's bytes differ from the signed ones, so openssl must reject the signature for
        // it.
        EXPECT_NE(OpensslVerify(signature, other).exitCode, 0);

        const std::string printed = OpensslPrint(signature);
        // An absent eContent means the signature is detached and the content travels separately.
        EXPECT_NE(printed.find("eContent: <ABSENT>"), std::string::npos) << printed;
        // Each route's digest name must appear; buyer2 expects sha384 where the others expect
        // sha256.
        EXPECT_NE(printed.find("algorithm: " + route.digest), std::string::npos) << printed;
        if (route.timeAsGiven) {
            EXPECT_NE(printed.find(PrintedSigningTime), std::string::npos) << printed;
            // Besides the two every signature needs, only the signing time is signed.
            EXPECT_NE(printed.find("object: contentType"), std::string::npos);
            EXPECT_NE(printed.find("object: messageDigest"), std::string::npos);
            EXPECT_EQ(printed.find("object: S/MIME Capabilities"), std::string::npos) << printed;
        }
    }
}

// The signing time of a DER signature.
core::DateTime SigningTimeOf(const std::string& der)
{
    // A DER that cannot be parsed gives a default DateTime. Otherwise the first signer's signed
    // signingTime attribute is read and its value taken as a UTCTime.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    ossl::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(der.size())));
    if (!cms)
        return {};
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    const int at = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signer, at), 0);
    return ossl::TimeOf(value->value.utctime);
}

// The trailing {} passed to SignByCont must give a signing time between the clock readings taken
// before and after signing.
TEST_F(SigningTest, ANullSigningTimeSignsWithTheLocalTimeNow)
{
    TSimpleSignVerify component = Component();
    const TContainerInfo seller = Container(component, "seller1");
    std::string signature;
    TCertInfo certificate;
    const core::DateTime before = core::DateTime::Now();
    component.SignByCont(seller, "", "TK", signature, &certificate, {});
    const core::DateTime signedAt = SigningTimeOf(signature);
    // To the second, as the signing-time attribute holds it.
    EXPECT_GE(signedAt.Days(), before.Days() - 1.0 / 86400);
    EXPECT_LE(signedAt.Days(), core::DateTime::Now().Days() + 1.0 / 86400);
    EXPECT_EQ(certificate.ProviderType, 80);
    EXPECT_EQ(certificate.SubjectFieldByX500Name("CN"), "seller1");
}

TEST_F(SigningTest, FailuresOfEachRouteGiveTheirTexts)
{
    TSimpleSignVerify component = Component();
    std::string signature;
    // Returns the exception text, or "signed" when SignByCont returns normally, so successes and
    // failures are compared the same way.
    const auto failure = [&](const TContainerInfo& container, const std::string& password, std::string_view text) {
        try {
            component.SignByCont(container, password, text, signature, nullptr, {});
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("signed");
    };
    // A crypto-service container that is used only while CryptoPort is 1, a port where the service
    // is not listening.
    TContainerInfo unreachable;
    unreachable.FFQCN = "0DD79A";
    unreachable.FProviderType = CryptoServiceProviderType;
    const TContainerInfo cryptoSeller = Container(component, CryptoServiceName("seller1"));
    const TContainerInfo locked = Container(component, "seller2-locked");

    // An empty text is refused before any service is asked.
    component.CryptoPort = 1;
    EXPECT_EQ(failure(unreachable, "", ""), "Нельзя подписывать пустые файлы");
    // A text that is not empty gets past the check and fails at connecting to port 1.
    EXPECT_EQ(failure(unreachable, "", "TK"), "Winsock НЕ удалось установить связь с CryptoServise");
    component.CryptoPort = CryptoPort();
    // Once the real port is restored, a wrong password is refused by the crypto service itself.
    EXPECT_EQ(failure(cryptoSeller, "не тот", "TK"), "Неверный пароль к личному ключу");
    // The locked container refuses an empty password, signs with "seller2", and refuses seller1's
    // password below. There the test checks ErrorMessage() rather than what().
    EXPECT_EQ(failure(locked, "", "TK"), "Смарт-карта недоступна - указан неверный PIN-код.");
    EXPECT_EQ(failure(locked, "seller2", "TK"), "signed");
    try {
        component.SignByCont(locked, "seller1", "TK", signature, nullptr, {});
        ADD_FAILURE() << "signed with a wrong password";
    } catch (const ECryptoError& error) {
        EXPECT_EQ(error.ErrorMessage(), "SCARD_W_WRONG_CHV");
    }
}

TEST_F(SigningTest, TheAvestRouteCallsTheLibraryInOrderAndReportsItsErrors)
{
    const fs::path log = s_machine->Path() / "avest.log";
    // The library appends one line per call to this file, and it is removed before each signing so
    // that it holds only that signing's calls.
    setenv("AVEST_STANDIN_LOG", log.c_str(), 1);
    TSimpleSignVerify component = Component();
    const TContainerInfo avest = Container(component, "avest-seller1");
    std::string signature;
    TCertInfo certificate;

    fs::remove(log);
    // With 2, the log shows two enumerated entries, each followed by AvCmMsgSetAttribute and the
    // closing of its handle, before the last AvCmEnumGet. The certificate's AttributeCertificate
    // extension then equals Hex("ATTR2").
    setenv("AVEST_STANDIN_ATTRIBUTES", "2", 1);
    component.SignByCont(avest, "ignored", "TK-1", signature, &certificate, {});
    // Fixes the call order: login, opening the message with the text, the enumeration, signing,
    // two GetMsg calls (size and then buffer), closing the message handle, and logout. The
    // password "ignored" appears nowhere in the log.
    EXPECT_EQ(ReadFile(log),
              "AvCmLogin 0 1\nAvCmOpenMsg TK-1 256\nAvCmOpenCertEnum 1 803 32768\n"
              "AvCmEnumGet 128\nAvCmMsgSetAttribute 803\nAvCmCloseHandle 0\n"
              "AvCmEnumGet 64\nAvCmMsgSetAttribute 803\nAvCmCloseHandle 0\n"
              "AvCmEnumGet 64\nAvCmCloseHandle 0\n"
              "AvCmMsgSign 2100000\nAvCmGetMsg size 8192\nAvCmGetMsg buffer 8192\n"
              "AvCmCloseHandle 0\nAvCmLogout 0\n");
    EXPECT_FALSE(signature.empty());
    EXPECT_EQ(certificate.ProviderType, 423);
    EXPECT_EQ(certificate.ExtensionFieldByOIDName("AttributeCertificate"), ossl::Hex("ATTR2"));

    // Each pair gives which library call is made to fail and with what code, and the text the
    // component must throw. The reported call name can differ from the failed one:
    // AvCmOpenCertEnum is reported as AvCmOpenCertEnumAttr, and AvCmGetMsg as AvCmGetMsg1.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"AvCmMsgSign=E82A0130", "Сбой стенда E82A0130 (AvCmMsgSign) 48"},
        {"AvCmOpenCertEnum=E82A0140", "Сбой стенда E82A0140 (AvCmOpenCertEnumAttr) 64"},
        {"AvCmGetMsg=E82A0101", "Сбой стенда E82A0101 (AvCmGetMsg1) 1"},
        {"AvCmLogin=E82A0102", "Сбой стенда E82A0102 (AvCmLogin) 2"},
    };
    setenv("AVEST_STANDIN_ATTRIBUTES", "0", 1);
    for (const auto& [fail, text] : failures) {
        fs::remove(log);
        setenv("AVEST_STANDIN_FAIL", fail.c_str(), 1);
        try {
            component.SignByCont(avest, "", "TK-1", signature, nullptr, {});
            ADD_FAILURE() << fail;
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), text);
        }
        // Every handle opened is closed, the session ended.
        const std::string calls = ReadFile(log);
        // rfind(x, 0) is a prefix test. Only a failed login expects no session, so only that log
        // must not end with a handle close and logout.
        const bool loggedIn = fail.rfind("AvCmLogin", 0) != 0;
        EXPECT_EQ(calls.ends_with("AvCmCloseHandle 0\nAvCmLogout 0\n"), loggedIn) << calls;
    }
    // AVEST_STANDIN_ATTRIBUTES stays set to "0" after this test.
    unsetenv("AVEST_STANDIN_FAIL");
    unsetenv("AVEST_STANDIN_LOG");
}

TEST(SigningHelpers, Base64AndWindows1251)
{
    std::string text;
    // Three bytes give four base64 characters and no padding. The leading zero byte shows the
    // length comes from the string, not from a terminating NUL.
    EXPECT_TRUE(TSimpleSignVerify::EncodeMIME(std::string("\x00\xFF\x10", 3), text));
    EXPECT_EQ(text, "AP8Q");
    std::string bytes;
    EXPECT_TRUE(TSimpleSignVerify::DecodeMIME("AP8Q", bytes));
    EXPECT_EQ(bytes, std::string("\x00\xFF\x10", 3));
    // '*' is outside the base64 alphabet, so decoding reports failure.
    EXPECT_FALSE(TSimpleSignVerify::DecodeMIME("A*8Q", bytes));
    // The four Cyrillic letters become one byte each in Windows-1251, and ǅ, which that code page
    // lacks, becomes '?'.
    EXPECT_EQ(TSimpleSignVerify::AnsiStringToMemoryStream("Ключ ǅ"), "\xCA\xEB\xFE\xF7 ?");
}

}  // namespace
}  // namespace ardvion::signature
