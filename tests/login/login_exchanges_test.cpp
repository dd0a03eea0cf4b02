/*
 * Runs the login exchange functions against a sandbox exchange process. They go through a login
 * service wrapper that notes each call and relays it to a real LoginClient. The password test
 * checks the session data that comes back. The signature tests use a signer that records its
 * inputs and returns fixed text, to check the call order (temp key, server time, signed login),
 * that the signed data is the temp key in CP1251, and that the signing time is the exchange's.
 * With UnavailableSigner the flow must stop with SignerUnavailableText after the first two calls.
 * Each test gets its own temporary directory and exchange.
 */
#include "core/version.h"
#include "login/login_exchanges.h"

#include "core/cp1251.h"
#include "service/errors.h"

#include "sandbox_test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace ardvion::login {
namespace {

using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

// The login service of the training exchange, with what the exchanges asked of it noted.
class NotedLogin : public service::ILogin {
public:
    // Every call is relayed to a LoginClient aimed at the given address.
    explicit NotedLogin(const std::string& url) { m_client.SetLoginURL(url); }

    // Call names in order. Tests clear the list before each attempt.
    std::vector<std::string> calls;
    // The last temp key and server time are kept so tests can compare them with what the signer
    // received.
    std::string tempKey;
    double serverTime = 0;
    // Empty until a signature login reaches the exchange. It then holds a copy of the last
    // request.
    std::optional<service::TAuthorisationDataEDS> signatureRequest;

    double GetServerDateTime() override
    {
        calls.push_back("GetServerDateTime");
        // Kept and returned in one step, so the recorded time is exactly the value handed back to
        // the caller.
        return serverTime = m_client.GetServerDateTime();
    }
    service::TAuthorizedUserData LoginByPassword(const service::TAuthorisationData& data) override
    {
        calls.push_back("LoginByPassword");
        return m_client.LoginByPassword(data);
    }
    std::string GetTempKey() override
    {
        calls.push_back("GetTempKey");
        return tempKey = m_client.GetTempKey();
    }
    service::TAuthorizedUserData
    LoginByElectronicSignature(const service::TAuthorisationDataEDS& data,
                               service::TSignerCertificateData& certificate) override
    {
        calls.push_back("LoginByElectronicSignature");
        // Copied before the relay, so the request is kept even when the exchange answers with a
        // fault.
        signatureRequest = data;
        return m_client.LoginByElectronicSignature(data, certificate);
    }

private:
    service::LoginClient m_client;
};

// Signs by writing down what it was given.
class NotingSigner : public Signer {
public:
    std::string signedData;
    double signingTime = 0;
    std::string keyPassword;
    std::string containerName;

    // Records the container name, key password, data and time, then returns fixed text. The tests
    // expect that text in the request behind a prefix that depends on the mode.
    std::string SignByContainer(const CertificateEntry& container, const std::string& password,
                                std::string_view data, double time) override
    {
        containerName = container.ContainerName;
        keyPassword = password;
        signedData = data;
        signingTime = time;
        return "TUlJQ3NpZ25hdHVyZQ==";
    }
    // Leaves the container name and key password untouched, so values from an earlier container
    // login survive.
    std::string SignByIDCard(std::string_view data, double time) override
    {
        signedData = data;
        signingTime = time;
        return "Q0FSRHNpZ25hdHVyZQ==";
    }
};

// Members initialise in declaration order. The directory therefore exists before the exchange
// opens its database, and the exchange's address is known before the login wrapper and the
// connection are built.
class LoginExchangesTest : public ::testing::Test {
protected:
    TempDir dir;
    SandboxProcess exchange{dir.Path() / "exchange.db", "demo"};
    NotedLogin login{exchange.BaseUrl()};
    const LoginConnection connection{
        core::SoftwareID, "1.0.0.1", exchange.BaseUrl(), {}, {}};
};

TEST_F(LoginExchangesTest, PasswordLoginIsAcceptedByTheExchange)
{
    // Blanks around the password do not count.
    const service::TAuthorizedUserData user = PasswordLogin(login, connection, "seller2", " seller2 ");
    EXPECT_FALSE(user.SessionKey.empty());
    EXPECT_EQ(user.IDRole, 6);
    EXPECT_GT(user.IDTrader, 0);
    EXPECT_GT(user.IDFirm, 0);
    // Password login makes exactly one call, with no temp key and no server time.
    EXPECT_EQ(login.calls, (std::vector<std::string>{"LoginByPassword"}));
}

TEST_F(LoginExchangesTest, TheSignatureLoginsSignAFreshTempKeyAtTheExchangesTime)
{
    NotingSigner signer;
    const CertificateEntry certificate{"Петров А. В.", CryptoServiceProviderType, "Omnisel", "17"};
    // One signature login to run, and the signature text its request must carry.
    struct Mode {
        std::function<void()> run;
        const char* signature;
    };
    const Mode modes[] = {
        {[&] { SignatureLogin(login, connection, signer, certificate, "1234"); },
         "99999!!!TUlJQ3NpZ25hdHVyZQ=="},
        {[&] { IDCardLogin(login, connection, signer); }, "424!!!Q0FSRHNpZ25hdHVyZQ=="},
    };
    // Starts empty, so the first attempt only needs a non-empty key.
    std::string previousKey;
    for (const auto& mode : modes) {
        login.calls.clear();
        // The training exchange does not check signatures: it refuses them with its own text.
        EXPECT_THROW(mode.run(), service::ServiceFault);
        // Both modes are expected to make the same three calls in this order, whatever the
        // exchange answers.
        EXPECT_EQ(login.calls, (std::vector<std::string>{"GetTempKey", "GetServerDateTime",
                                                         "LoginByElectronicSignature"}));
        ASSERT_FALSE(login.tempKey.empty());
        EXPECT_NE(login.tempKey, previousKey);  // every attempt gets a key of its own
        previousKey = login.tempKey;
        // The signer gets the key converted to CP1251, while the request carries the key as it was
        // received.
        EXPECT_EQ(signer.signedData, core::Utf8ToCp1251(login.tempKey));
        EXPECT_EQ(signer.signingTime, login.serverTime);
        ASSERT_TRUE(login.signatureRequest.has_value());
        EXPECT_EQ(login.signatureRequest->TempKey, login.tempKey);
        EXPECT_EQ(login.signatureRequest->TempKeySignature, mode.signature);
        EXPECT_EQ(login.signatureRequest->IDApplication, connection.SoftwareID);
        EXPECT_EQ(login.signatureRequest->ApplicationVersion, "1.0.0.1");
    }
    // Only the container login passes a key password and container name. They still hold after the
    // ID-card run, because SignByIDCard does not overwrite them.
    EXPECT_EQ(signer.keyPassword, "1234");
    EXPECT_EQ(signer.containerName, "Петров А. В.");
}

TEST_F(LoginExchangesTest, WithoutTheSignatureModuleNoSignatureReachesTheExchange)
{
    UnavailableSigner signer;
    // Its provider type differs from CryptoServiceProviderType, and an empty key password is
    // passed.
    const CertificateEntry certificate{"le-3f2a9c", 75, "Provider CSP", "le-3f2a9c"};
    for (const auto& run : std::vector<std::function<void()>>{
             [&] { SignatureLogin(login, connection, signer, certificate, ""); },
             [&] { IDCardLogin(login, connection, signer); }}) {
        login.calls.clear();
        // ADD_FAILURE records a failure if the login returns, and the catch checks that the error
        // text is SignerUnavailableText.
        try {
            run();
            ADD_FAILURE() << "signed without a signature module";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), SignerUnavailableText);
        }
        // The temp key and server time are still fetched. The failure comes at signing, so
        // LoginByElectronicSignature is never called.
        EXPECT_EQ(login.calls, (std::vector<std::string>{"GetTempKey", "GetServerDateTime"}));
    }
}

}  // namespace
}  // namespace ardvion::login
