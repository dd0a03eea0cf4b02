// Signature and identity-card logins from end to end: the training exchange,
// ardvion-cryptod and ardvion-cardd as programs, the login exchanges signing
// through the signature side with the test identities.

#include "app/signature_login.h"
#include "login/login_exchanges.h"
#include "sandbox_test_support.h"
#include "service/errors.h"
#include "service/login_service.h"
#include "signature_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ardvion::signature {
namespace {

using login::CryptoServiceProviderType;

namespace fs = std::filesystem;
using namespace test_support;

// One training exchange and one crypto-service program serve the whole suite. They are created in
// SetUpTestSuite and deleted in reverse order in TearDownTestSuite; tests that need a card program
// start their own.
class SignatureLoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_exchangeFolder = new TempFolder;
        s_exchange = new sandbox::test_support::SandboxProcess(s_exchangeFolder->Path() / "exchange.db", "demo");
        s_cryptod = new ListeningProgram(
            ARDVION_CRYPTOD, {"--port", "0", "--identities", (SharedTestIdentities() / "crypto-service").string()});
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation, so the exchange's folder outlives the exchange process.
        delete s_cryptod;
        delete s_exchange;
        delete s_exchangeFolder;
    }

    // cardPort defaults to 1; only the tests that start a card program pass its real port.
    static app::SignatureSettings Settings(int cardPort = 1)
    {
        app::SignatureSettings settings;
        settings.CryptoService.port = s_cryptod->Port();
        settings.IdCardReaderURL = "http://127.0.0.1:" + std::to_string(cardPort) + "/sign_kta_cms";
        settings.Folders = KeyStoreFolders::Under(SharedKeyStore());
        return settings;
    }

    static login::LoginConnection Connection()
    {
        login::LoginConnection connection;
        connection.SoftwareID = "{ARDVION-TEST}";
        connection.Version = "1.0.0.1";
        connection.LoginURL = s_exchange->BaseUrl();
        return connection;
    }

    // A new LoginClient aimed at the exchange; the caller owns it.
    static std::unique_ptr<service::LoginClient> Client()
    {
        auto client = std::make_unique<service::LoginClient>();
        client->SetLoginURL(s_exchange->BaseUrl());
        return client;
    }

    // Logs in with the login name as both name and password and returns the trader id, the
    // reference the signature logins are compared against.
    static int TraderByPassword(const std::string& login)
    {
        return login::PasswordLogin(*Client(), Connection(), login, login).IDTrader;
    }

    // Lists the certificates with the suite's settings and returns the first entry of the given
    // provider type whose container name starts with name; throws when none matches, so a missing
    // identity fails with its name.
    static login::CertificateEntry Entry(const std::string& name, int providerType)
    {
        for (const auto& entry : app::SignatureCertificateListing(Settings()).ContainersWithCertificates())
            if (entry.ProviderType == providerType && entry.ContainerName.starts_with(name))
                return entry;
        throw std::runtime_error("not listed: " + name);
    }

    inline static TempFolder* s_exchangeFolder = nullptr;
    inline static sandbox::test_support::SandboxProcess* s_exchange = nullptr;
    inline static ListeningProgram* s_cryptod = nullptr;
};

TEST_F(SignatureLoginTest, CertificatesContainersAndTheCardLogTheirTradersIn)
{
    app::SignatureSigner signer(Settings());
    const auto owner = Client();
    service::LoginClient& client = *owner;
    const login::CertificateEntry cryptoSeller = Entry("seller1 на период", CryptoServiceProviderType);
    // Crypto-service certificates need a key password; the entries of provider type 80 below do
    // not, and are given an empty one.
    EXPECT_TRUE(login::NeedsKeyPassword(cryptoSeller));
    const auto bySeller = login::SignatureLogin(client, Connection(), signer, cryptoSeller, "seller1");
    EXPECT_FALSE(bySeller.SessionKey.empty());
    EXPECT_EQ(bySeller.IDTrader, TraderByPassword("seller1"));

    const login::CertificateEntry container = Entry("buyer2", 80);
    EXPECT_FALSE(login::NeedsKeyPassword(container));
    EXPECT_EQ(login::SignatureLogin(client, Connection(), signer, container, "").IDTrader, TraderByPassword("buyer2"));
    // The broker's certificate lies in the personal store, beside its key's container.
    EXPECT_EQ(login::SignatureLogin(client, Connection(), signer, Entry("broker", 80), "").IDTrader,
              TraderByPassword("broker"));

    const auto card = SharedTestIdentities() / "card";
    ListeningProgram cardd(ARDVION_CARDD, {"--key", (card / "key.pem").string(), "--cert",
                                           (card / "cert.pem").string(), "--port", "0"});
    // This signer's card URL points at the card program just started.
    app::SignatureSigner cardSigner(Settings(cardd.Port()));
    // In the test identities, the card signs in as buyer1.
    EXPECT_EQ(login::IDCardLogin(client, Connection(), cardSigner).IDTrader, TraderByPassword("buyer1"));
}

TEST_F(SignatureLoginTest, AWrongKeyPasswordOrPinStopsTheLoginWithItsText)
{
    const auto owner = Client();
    service::LoginClient& client = *owner;
    // Turns an attempt into its exception text, or "logged in" when nothing was thrown, so a wrong
    // outcome shows what happened.
    const auto failure = [](const std::function<void()>& attempt) {
        try {
            attempt();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("logged in");
    };
    app::SignatureSigner signer(Settings());
    const login::CertificateEntry cryptoSeller = Entry("seller1 на период", CryptoServiceProviderType);
    EXPECT_EQ(failure([&] { login::SignatureLogin(client, Connection(), signer, cryptoSeller, "seller2"); }),
              "Неверный пароль к личному ключу");

    const auto card = SharedTestIdentities() / "card";
    ListeningProgram cardd(ARDVION_CARDD, {"--key", (card / "key.pem").string(), "--cert",
                                           (card / "cert.pem").string(), "--port", "0", "--answer", "wrong-pin"});
    app::SignatureSigner cardSigner(Settings(cardd.Port()));
    EXPECT_EQ(failure([&] { login::IDCardLogin(client, Connection(), cardSigner); }), "Неверный PIN 1");
}

// Stopping the crypto service takes its entries out of the listing, 11 down to 6, and none of the
// crypto provider type is left.
TEST_F(SignatureLoginTest, AStoppedCryptoServiceLeavesOnlyTheProvidersContainers)
{
    const auto listed = [] { return app::SignatureCertificateListing(Settings()).ContainersWithCertificates(); };
    const auto running = listed();
    EXPECT_EQ(running.size(), 11u);
    // s_cryptod stays stopped for the rest of the suite; the delete in TearDownTestSuite calls
    // Stop again, which returns at once because m_pid is then -1.
    s_cryptod->Stop();
    const auto stopped = listed();
    EXPECT_EQ(stopped.size(), 6u);
    EXPECT_TRUE(std::none_of(stopped.begin(), stopped.end(), [](const login::CertificateEntry& entry) {
        return entry.ProviderType == CryptoServiceProviderType;
    }));
}

}  // namespace
}  // namespace ardvion::signature
