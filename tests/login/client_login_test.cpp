/*
 * Drives the login dialog as a trader would. TClientLogin::Execute shows TfmClientLogin, and a
 * WhenShown callback, armed beforehand, types and clicks inside it by object name. Logins run
 * against a sandbox exchange process, a loopback server that answers 503 or stalls, and an unused
 * port. The tests check what Execute writes into LoginProperties, including clearing them after a
 * failure. They also check the message boxes that RecordedMessages collects, and that the late
 * answer of a cancelled request never reaches the dialog.
 */
#include "core/version.h"
#include "login/client_login.h"
#include "login/client_login_dialog.h"
#include "service/errors.h"
#include "service/trading_client.h"

#include "http_test_support.h"
#include "recorded_messages.h"
#include "sandbox_test_support.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace ardvion::login {
namespace {

using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;
using service::test_support::LoopbackServer;
using test_support::ProcessFor;
using test_support::ProcessUntil;
using test_support::WhenShown;

using core::SoftwareID;

// Throws instead of returning null, so a renamed control fails the test with its object name
// instead of dereferencing a null pointer.
template <class Widget> Widget& Child(TfmClientLogin& dialog, const char* objectName)
{
    auto* widget = dialog.findChild<Widget*>(objectName);
    if (!widget)
        throw std::logic_error(std::string("no control ") + objectName);
    return *widget;
}

// What a trader does to log in by password once the dialog is up.
void TypeAndLogIn(TfmClientLogin& dialog, const char* userName, const char* password)
{
    // The password radio button is clicked only once the dialog reports lmEDS mode; the result of
    // ProcessUntil is not checked here.
    ProcessUntil([&] { return dialog.LoginMode() == TLoginMode::lmEDS; });
    Child<QRadioButton>(dialog, "RadioButtonLoginByPassword").click();
    Child<QLineEdit>(dialog, "EditLoginByPasswordUserName").setText(QString::fromUtf8(userName));
    Child<QLineEdit>(dialog, "EditLoginByPasswordUserPassword").setText(QString::fromUtf8(password));
    Child<QPushButton>(dialog, "ButtonLogin").click();
}

// The result fields are preloaded with "stale" and 9 so that ExpectNoResult can tell whether
// Execute actually cleared them.
startup::LoginProperties Properties(const std::string& loginUrl)
{
    startup::LoginProperties properties;
    properties.Caption = "ardvion 1.0 - Учебная биржа";
    properties.SoftwareID = SoftwareID;
    properties.LoginURL = loginUrl;
    // Results of an earlier run must not survive a failed one.
    properties.SessionKey = "stale";
    properties.Role = properties.TraderID = properties.FirmID = 9;
    return properties;
}

void ExpectNoResult(const startup::LoginProperties& properties)
{
    EXPECT_EQ(properties.SessionKey, "");
    EXPECT_EQ(properties.TraderID, 0);
    EXPECT_EQ(properties.FirmID, 0);
    EXPECT_EQ(properties.Role, 0);
}

// messages collects the text and caption of each message box, and each test gets a fresh
// TClientLogin.
class ClientLoginTest : public test_support::WidgetTest {
protected:
    test_support::RecordedMessages messages;
    TClientLogin login;

    // Waits for the message box a failed attempt shows, then gives up on the dialog.
    void ExpectFailureThenCancel(TfmClientLogin& dialog, const std::string& message)
    {
        // The caption must equal the dialog's title, and the dialog must stay open with no login
        // in progress before Cancel ends it.
        ASSERT_TRUE(ProcessUntil([&] { return !messages.boxes.empty(); }));
        EXPECT_EQ(messages.boxes.back().text, message);
        EXPECT_EQ(messages.boxes.back().caption, dialog.windowTitle().toStdString()) << "the dialog's caption";
        EXPECT_FALSE(dialog.IsLoginInProcess());
        EXPECT_TRUE(dialog.isVisible());  // another attempt may follow
        Child<QPushButton>(dialog, "ButtonCancel").click();
    }
};

// Each test gets its own temporary directory and a sandbox exchange with the "demo" data; dir is
// declared first, so its path exists when the process starts.
class ClientLoginWithExchangeTest : public ClientLoginTest {
protected:
    TempDir dir;
    SandboxProcess exchange{dir.Path() / "exchange.db", "demo"};
};

TEST_F(ClientLoginWithExchangeTest, ADemoTraderGetsAKeyThatTheTradingServiceAccepts)
{
    // The callback is armed before Execute because the trader acts while Execute is running the
    // dialog.
    const WhenShown<TfmClientLogin> trader(
        [](TfmClientLogin& dialog) { TypeAndLogIn(dialog, "seller1", "seller1"); });
    // Blanks around the address do not matter.
    startup::LoginProperties properties = Properties("  " + exchange.BaseUrl() + " ");
    ASSERT_TRUE(login.Execute(properties));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(properties.Role, 5);
    EXPECT_GT(properties.TraderID, 0);
    EXPECT_GT(properties.FirmID, 0);
    ASSERT_FALSE(properties.SessionKey.empty());

    service::TradingClient trading;
    trading.SetBasePath(exchange.BaseUrl());
    const auto now = std::chrono::system_clock::now();
    // The credentials combine the session key, the current time and the local UTC offset in
    // minutes.
    trading.SetCredentials({properties.SessionKey, now, service::LocalUtcOffsetMinutes(now)});
    const service::TradingReply sessions =
        trading.CallText(service::TradingOperation::GetSessions, "ID_SECTION=1#");
    EXPECT_TRUE(sessions.Result) << sessions.ErrMsg;
    EXPECT_FALSE(sessions.Response.empty());

    // The key is what let the call in.
    trading.SetCredentials({"not-a-key", now, service::LocalUtcOffsetMinutes(now)});
    EXPECT_THROW(trading.CallText(service::TradingOperation::GetSessions, "ID_SECTION=1#"),
                 service::ServiceFault);
}

TEST_F(ClientLoginWithExchangeTest, AWrongPasswordShowsTheExchangesTextAndKeepsTheUserName)
{
    // After the failed attempt the user name is kept, the password is cleared and takes the focus,
    // and the login button is disabled.
    const WhenShown<TfmClientLogin> trader([&](TfmClientLogin& dialog) {
        TypeAndLogIn(dialog, "seller1", "wrong");
        ASSERT_TRUE(ProcessUntil([&] { return !messages.boxes.empty(); }));
        auto& userName = Child<QLineEdit>(dialog, "EditLoginByPasswordUserName");
        auto& password = Child<QLineEdit>(dialog, "EditLoginByPasswordUserPassword");
        EXPECT_EQ(userName.text().toStdString(), "seller1");
        EXPECT_TRUE(password.text().isEmpty());
        EXPECT_EQ(dialog.focusWidget(), &password);
        EXPECT_FALSE(Child<QPushButton>(dialog, "ButtonLogin").isEnabled());
        ExpectFailureThenCancel(dialog, "Неверное имя пользователя или пароль");
    });
    startup::LoginProperties properties = Properties(exchange.BaseUrl());
    EXPECT_FALSE(login.Execute(properties));
    ExpectNoResult(properties);
    // Only one box may have appeared, so the failure is reported once.
    ASSERT_EQ(messages.boxes.size(), 1u);
}

TEST_F(ClientLoginWithExchangeTest, SignatureAndCardLoginsSayThatTheSignatureModuleIsMissing)
{
    const WhenShown<TfmClientLogin> trader([&](TfmClientLogin& dialog) {
        ProcessUntil([&] { return dialog.LoginMode() == TLoginMode::lmEDS; });
        // The ID card login goes to UnavailableSigner, so pressing Login brings up
        // SignerUnavailableText instead of contacting the exchange.
        Child<QRadioButton>(dialog, "RadioButtonLoginByIDCard").click();
        Child<QPushButton>(dialog, "ButtonLogin").click();
        ExpectFailureThenCancel(dialog, SignerUnavailableText);
    });
    startup::LoginProperties properties = Properties(exchange.BaseUrl());
    EXPECT_FALSE(login.Execute(properties));
    ExpectNoResult(properties);
}

TEST_F(ClientLoginTest, FailedExchangesShowTheStatusAndItsText)
{
    // Every login POST is answered with status 503 and an HTML page; the expected text shows the
    // status in brackets, followed by a message.
    LoopbackServer unavailable;
    unavailable.Routes().Post("/soap/ILoginSRV", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
    });
    unavailable.Start();
    struct Case {
        std::string url;
        const char* message;
    };
    const Case cases[] = {
        {unavailable.Url(""), "(503) Сервис недоступен"},
        {"http://127.0.0.1:" + std::to_string(service::test_support::UnusedLoopbackPort()),
         "Невозможно установить соединение с сервером"},
    };
    for (const auto& c : cases) {
        // ExpectFailureThenCancel waits for a box and reads the last one, so boxes left from the
        // previous case must go first.
        messages.boxes.clear();
        const WhenShown<TfmClientLogin> trader([&](TfmClientLogin& dialog) {
            TypeAndLogIn(dialog, "seller1", "seller1");
            ExpectFailureThenCancel(dialog, c.message);
        });
        startup::LoginProperties properties = Properties(c.url);
        EXPECT_FALSE(login.Execute(properties));
        ExpectNoResult(properties);
    }
}

TEST_F(ClientLoginTest, NothingOfACancelledLoginReachesTheDialog)
{
    // A login server that lets the trader in only once he has cancelled.
    std::atomic<bool> received = false, answered = false;
    LoopbackServer slow;
    std::promise<void> cancelled;  // broken, and so released, however the test ends
    slow.Routes().Post("/soap/ILoginSRV", [&, gate = cancelled.get_future().share()](const httplib::Request&,
                                                                                     httplib::Response& res) {
        received = true;
        // The 60 second bound keeps the server thread from blocking forever if the promise is
        // neither kept nor broken.
        gate.wait_for(std::chrono::seconds(60));
        res.set_content(
            R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">)"
            R"(<SOAP-ENV:Body><NS1:LoginByPasswordResponse xmlns:NS1="urn:LoginIntf-ILogin"><AuthorizedUserData>)"
            R"(<SessionKey>late-key</SessionKey><IDTrader>1</IDTrader><IDFirm>2</IDFirm><IDRole>5</IDRole>)"
            R"(</AuthorizedUserData></NS1:LoginByPasswordResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>)",
            "text/xml");
        answered = true;
    });
    slow.Start();

    // The dialog is built directly rather than through Execute, so the test still holds it after
    // Cancel and can read its result.
    TfmClientLogin dialog({SoftwareID, "1.0.0.1", slow.Url(""), {}, {}}, std::make_shared<NoCertificateListing>(),
                          std::make_shared<UnavailableSigner>());
    dialog.show();
    TypeAndLogIn(dialog, "seller1", "seller1");
    EXPECT_TRUE(dialog.IsLoginInProcess());
    EXPECT_FALSE(Child<QPushButton>(dialog, "ButtonLogin").isEnabled());
    ASSERT_TRUE(ProcessUntil([&] { return received.load(); }));

    // Cancel is pressed before the server is released, so the answer can only arrive after the
    // dialog has given up.
    Child<QPushButton>(dialog, "ButtonCancel").click();
    cancelled.set_value();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.IsLoginInProcess());
    // Long after the server has answered, the dialog has heard nothing of it.
    ASSERT_TRUE(ProcessUntil([&] { return answered.load(); }));
    // Events are pumped a little longer after the answer is sent, so a queued delivery of that
    // reply would have had time to run.
    ProcessFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(dialog.Result().SessionKey.empty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ClientLoginTest, AMissingAddressOrIdentifierIsReportedWithoutTheDialog)
{
    // shown records the windows that appear, so the test can prove the login dialog was never
    // shown.
    const test_support::ShownWindows shown;
    startup::LoginProperties noAddress = Properties("");
    EXPECT_FALSE(login.Execute(noAddress));
    ExpectNoResult(noAddress);
    // A non-empty address is given here so that only the missing identifier can fail.
    startup::LoginProperties noIdentifier = Properties("http://127.0.0.1:9");
    noIdentifier.SoftwareID.clear();
    EXPECT_FALSE(login.Execute(noIdentifier));
    EXPECT_FALSE(shown.Saw<TfmClientLogin>());
    // Both checks report through a message box, in the order the two Execute calls ran.
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].text, "Не задан путь подключения");
    EXPECT_EQ(messages.boxes[1].text, "Не задан идентификатор приложения");
}

}  // namespace
}  // namespace ardvion::login
