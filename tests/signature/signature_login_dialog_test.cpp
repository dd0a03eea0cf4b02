// The login dialog with the machine's real certificate list and signatures,
// against the training exchange and the stand-ins of the local services.

#include "app/signature_login.h"
#include "login/client_login.h"
#include "login/client_login_dialog.h"
#include "recorded_messages.h"
#include "sandbox_test_support.h"
#include "signature_test_support.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

namespace ardvion::signature {
namespace {

using namespace test_support;
using ardvion::test_support::ProcessUntil;
using ardvion::test_support::WhenShown;
using login::TfmClientLogin;

// Finds a dialog control by object name and throws logic_error when it is missing, so a renamed
// control fails the test with its name instead of a null dereference.
template <class Widget> Widget& Child(TfmClientLogin& dialog, const char* objectName)
{
    auto* widget = dialog.findChild<Widget*>(objectName);
    if (!widget)
        throw std::logic_error(std::string("no control ") + objectName);
    return *widget;
}

// Each test gets its own temporary folder, training exchange and both local-service programs,
// built in declaration order; folder must come before exchange, which keeps its database under
// folder's path. messages collects the boxes the dialog shows.
class SignatureLoginDialogTest : public ardvion::test_support::WidgetTest {
protected:
    TempFolder folder;
    sandbox::test_support::SandboxProcess exchange{folder.Path() / "exchange.db", "demo"};
    ListeningProgram cryptod{ARDVION_CRYPTOD,
                             {"--port", "0", "--identities", (SharedTestIdentities() / "crypto-service").string()}};
    ListeningProgram cardd{ARDVION_CARDD,
                           {"--key", (SharedTestIdentities() / "card" / "key.pem").string(), "--cert",
                            (SharedTestIdentities() / "card" / "cert.pem").string(), "--port", "0"}};
    ardvion::test_support::RecordedMessages messages;

    // Points the signature side at this fixture's own service ports and at the shared key store.
    app::SignatureSettings Settings() const
    {
        app::SignatureSettings settings;
        settings.CryptoService.port = cryptod.Port();
        // Built from the live card port; the stopped-service case rebuilds it after the stop to
        // get the URL the failure text must name.
        settings.IdCardReaderURL = "http://127.0.0.1:" + std::to_string(cardd.Port()) + "/sign_kta_cms";
        settings.Folders = KeyStoreFolders::Under(SharedKeyStore());
        return settings;
    }

    startup::LoginProperties Properties() const
    {
        startup::LoginProperties properties;
        properties.SoftwareID = "{ARDVION-TEST}";
        properties.LoginURL = exchange.BaseUrl();
        return properties;
    }

    // Each call builds a new TClientLogin with its own listing and signer over the same settings.
    login::TClientLogin Login() const
    {
        return login::TClientLogin(std::make_shared<app::SignatureCertificateListing>(Settings()),
                                   std::make_shared<app::SignatureSigner>(Settings()));
    }

    // The trader picks a certificate of the list by the start of its name.
    static void Choose(TfmClientLogin& dialog, const char* name, const char* password)
    {
        auto& list = Child<QComboBox>(dialog, "ComboBoxLoginByEDSCertificateID");
        // Runs the event loop until the list has more than one entry, so the choice is made only
        // after the certificates have loaded.
        ASSERT_TRUE(ProcessUntil([&] { return list.count() > 1; }));
        EXPECT_EQ(list.count(), 11);  // six containers, five certificates of the crypto service
        // If no entry starts with the name, findText gives -1 and the list is left with no current
        // item.
        list.setCurrentIndex(list.findText(QString::fromUtf8(name), Qt::MatchStartsWith));
        Child<QLineEdit>(dialog, "EditLoginByEDSCertificatePassword").setText(QString::fromUtf8(password));
        Child<QPushButton>(dialog, "ButtonLogin").click();
    }
};

// WhenShown plays the trader once the dialog appears; Execute returns true only after the exchange
// has accepted the signed login, which fills SessionKey and Role.
TEST_F(SignatureLoginDialogTest, ACryptoServiceCertificateAndItsKeyPasswordLogTheTraderIn)
{
    const WhenShown<TfmClientLogin> trader(
        [](TfmClientLogin& dialog) { Choose(dialog, "seller1 на период", "seller1"); });
    login::TClientLogin login = Login();
    startup::LoginProperties properties = Properties();
    // On failure, the last box shown explains why.
    ASSERT_TRUE(login.Execute(properties)) << (messages.boxes.empty() ? "" : messages.boxes.back().text);
    EXPECT_FALSE(properties.SessionKey.empty());
    EXPECT_EQ(properties.Role, 5);
}

// After a wrong key password the same Execute must go on: the card login succeeds, and only the
// one error box was shown.
TEST_F(SignatureLoginDialogTest, AWrongKeyPasswordIsShownAndTheCardStillLogsIn)
{
    const WhenShown<TfmClientLogin> trader([&](TfmClientLogin& dialog) {
        Choose(dialog, "seller1 на период", "seller2");
        ASSERT_TRUE(ProcessUntil([&] { return !messages.boxes.empty(); }));
        EXPECT_EQ(messages.boxes.back().text, "Неверный пароль к личному ключу");
        // Waits for the failed attempt to finish, so the card login starts only after the first
        // one is over.
        ASSERT_TRUE(ProcessUntil([&] { return !dialog.IsLoginInProcess(); }));
        Child<QRadioButton>(dialog, "RadioButtonLoginByIDCard").click();
        Child<QPushButton>(dialog, "ButtonLogin").click();
    });
    login::TClientLogin login = Login();
    startup::LoginProperties properties = Properties();
    ASSERT_TRUE(login.Execute(properties));
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_FALSE(properties.SessionKey.empty());
}

// A local service that is not running is named in the failure, with code 0:
// the trader is not sent to check his network.
TEST_F(SignatureLoginDialogTest, AStoppedLocalServiceIsNamedNotTheExchangeConnection)
{
    // Each case stops one service from inside the open dialog and gives the text the first box
    // must start with.
    const struct {
        const char* service;
        std::function<void(TfmClientLogin&)> tryLogin;
        std::string expected;
    } cases[] = {
        {"card service",
         [&](TfmClientLogin& dialog) {
             // The card program is stopped only after the dialog has been shown, so the failure
             // comes from the click and not from the startup.
             cardd.Stop();
             Child<QRadioButton>(dialog, "RadioButtonLoginByIDCard").click();
             Child<QPushButton>(dialog, "ButtonLogin").click();
         },
         app::IdCardServiceFailedText + Settings().IdCardReaderURL + ": "},
        {"crypto service",
         [&](TfmClientLogin& dialog) {
             auto& list = Child<QComboBox>(dialog, "ComboBoxLoginByEDSCertificateID");
             // The crypto service must have filled the list before it is stopped; otherwise its
             // certificates would not be there to choose.
             ASSERT_TRUE(ProcessUntil([&] { return list.count() > 1; }));
             cryptod.Stop();
             Choose(dialog, "seller1 на период", "seller1");
         },
         "Winsock НЕ удалось установить связь с CryptoServise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        // Cleared for each case, so front() is the first box of this case.
        messages.boxes.clear();
        const WhenShown<TfmClientLogin> trader([&](TfmClientLogin& dialog) {
            c.tryLogin(dialog);
            ASSERT_TRUE(ProcessUntil([&] { return !messages.boxes.empty(); }));
            // Closing the dialog makes Execute return false and lets the next case begin.
            dialog.reject();
        });
        login::TClientLogin login = Login();
        startup::LoginProperties properties = Properties();
        EXPECT_FALSE(login.Execute(properties));
        ASSERT_FALSE(messages.boxes.empty());
        const std::string shown = messages.boxes.front().text;
        EXPECT_TRUE(shown.starts_with(c.expected)) << shown;
        // The text must not be the generic exchange-connection text and must not begin with a
        // status code in parentheses.
        EXPECT_EQ(shown.find("Невозможно установить соединение с сервером"), std::string::npos) << shown;
        EXPECT_NE(shown.front(), '(') << "no status code goes before the text: " << shown;
    }
}

}  // namespace
}  // namespace ardvion::signature
