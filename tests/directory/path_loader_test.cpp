#include "core/version.h"
#include "directory/path_loader.h"
#include "directory/path_loader_connection.h"
#include "directory/path_loader_menu.h"

#include "directory_stand_in.h"
#include "http_test_support.h"
#include "sandbox_test_support.h"
#include "screenshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace ardvion::directory {
namespace {

using service::test_support::SquidProxy;
using service::test_support::UnusedLoopbackPort;
using test_support::DirectoryStandIn;

// The status and button rows are shown in every mode. Expected dialog heights add the tips and
// proxy panel heights to this as each mode shows them.
constexpr int AlwaysVisible = TfmPathLoaderConnection::StatusHeight + TfmPathLoaderConnection::ButtonsHeight;
constexpr int Tips = TfmPathLoaderConnection::TipsHeight;
constexpr int Proxy = TfmPathLoaderConnection::ProxyHeight;

// Creates one QApplication for the whole process on first use and never deletes it, so every test
// shares it. argc and argv are static because QApplication keeps a reference to argc.
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "directory_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Takes the user's part while a modal dialog runs: each step waits for its
// moment, acts and says it is done; the next step waits after it.
class User : public QObject {
public:
    using Step = std::function<bool()>;

    User()
    {
        // Each tick runs only the front step. A step that returns false is retried on the next
        // tick, so steps run strictly in order and each can wait for its window.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_steps.empty() && m_steps.front()())
                m_steps.pop_front();
        });
        m_timer.start(10);
        // Nothing may keep a test waiting for ever: a dialog still open after this is closed.
        QTimer::singleShot(60000, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
    }
    User& Then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    // True once every step has returned true; tests check it to prove the whole script ran.
    bool Done() const { return m_steps.empty(); }

private:
    QTimer m_timer;
    std::deque<Step> m_steps;
};

template <class T>
T* Modal()
{
    // Null when no modal window is active or it is of another type.
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

template <class T>
T* Control(QWidget* window, const char* name)
{
    // A missing control fails the test by name; the caller still gets the null pointer.
    T* control = window->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

TfmPathLoaderConnection* ConnectionDialogIn(ConnectionMode mode)
{
    auto* dialog = Modal<TfmPathLoaderConnection>();
    // The dialog is returned only when it is visible, in the wanted mode and not in process, so a
    // step does not act on a dialog still changing.
    return dialog && dialog->isVisible() && dialog->Logic().Mode() == mode && !dialog->InProcess() ? dialog
                                                                                                   : nullptr;
}

std::string Text(QWidget* window, const char* labelName)
{
    return Control<QLabel>(window, labelName)->text().toStdString();
}

std::string TipsText(QWidget* window)
{
    return Control<QTextBrowser>(window, "reTips")->toPlainText().toStdString();
}

std::string DirectoryEntry(const sandbox::test_support::SandboxProcess& sandbox)
{
    // The sandbox serves the directory under its base URL, so the entry is that base plus the
    // directory path.
    return sandbox.BaseUrl() + "/scripts/PathLoaderSrv.dll";
}

std::string RefusedEntry()
{
    return "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/scripts/PathLoaderSrv.dll";
}

// Records the links the dialog asks the desktop to open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Registering this object for the http and mailto schemes makes QDesktopServices call Open
    // instead of starting a browser or mail program. The destructor removes both handlers so later
    // tests open links normally again.
    LinkCatcher()
    {
        for (const char* scheme : {"http", "mailto"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~LinkCatcher() override
    {
        for (const char* scheme : {"http", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

class PathLoaderTest : public ::testing::Test {
protected:
    // Touching Application() first makes sure a QApplication exists before any widget in the
    // fixture or test is built.
    PathLoaderTest() { Application(); }

    sandbox::test_support::TempDir dir;
    // Defaults shared by the tests: no connection delay and a custom endpoint list that each test
    // fills in.
    startup::PathLoaderProperties properties = [] {
        startup::PathLoaderProperties defaults;
        defaults.SoftwareID = core::SoftwareID;
        defaults.Caption = "ardvion 1.0";
        defaults.ConnectionDelay = 0;
        defaults.URLType = startup::PathLoaderURLType::plCustom;
        return defaults;
    }();
    platform::BrowserProxies proxies;
    // The lambda captures this, so the loader sees the fixture's proxies as they are when it asks.
    TPathLoader loader{[this] { return proxies; }};
};

TEST_F(PathLoaderTest, OneConnectionIsTakenWithoutAChoiceAfterARefusedEndpoint)
{
    sandbox::test_support::SandboxProcess sandbox(dir.Path() / "exchange.db", "demo");
    properties.PathLoaderURL = {RefusedEntry(), DirectoryEntry(sandbox)};
    bool choiceShown = false;
    User user;
    // The step never finishes. It only notes whether a choice dialog ever became modal during
    // Execute.
    user.Then([&] {
        choiceShown = choiceShown || Modal<TfmPathLoaderMenu>();
        return false;
    });

    ASSERT_TRUE(loader.Execute(properties)) << properties.ErrorMessage;
    EXPECT_FALSE(choiceShown);
    EXPECT_EQ(properties.MenuCaption, "Учебная биржа Ardvion");
    // The sandbox's single directory entry gives all four paths the same base URL.
    EXPECT_EQ(properties.Paths, std::vector<std::string>(4, sandbox.BaseUrl()));
    EXPECT_EQ(properties.BasePath, sandbox.BaseUrl());
    EXPECT_EQ(properties.ErrorMessage, "");
}

TEST_F(PathLoaderTest, TheSecondOfTwoConnectionsBringsItsOwnPaths)
{
    const auto db = dir.Path() / "exchange.db";
    sandbox::test_support::SandboxProcess sandbox(db, "demo");
    // Adds a second directory entry through the sandbox's admin program. As the expectations below
    // show, {BASE} becomes the sandbox base URL in the returned paths.
    const auto added = sandbox::test_support::RunSandboxProgram(
        {"admin", "--db", db.string(), "directory-entry", "Резервный канал", "{BASE}/reserve",
         "http://update.example/u", "{BASE}/login", "http://info.example"});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    properties.PathLoaderURL = {DirectoryEntry(sandbox)};
    User user;
    user.Then([&] {
        auto* menu = Modal<TfmPathLoaderMenu>();
        if (!menu || !menu->isVisible())
            return false;
        auto* first = Control<QPushButton>(menu, "btnConnection0");
        auto* second = Control<QPushButton>(menu, "btnConnection1");
        EXPECT_EQ(first->text().toStdString(), "Учебная биржа Ardvion");
        EXPECT_EQ(second->text().toStdString(), "Резервный канал");
        // Consecutive connection buttons are exactly one ButtonStep apart vertically.
        EXPECT_EQ(second->geometry().top() - first->geometry().top(), TfmPathLoaderMenu::ButtonStep);
        EXPECT_EQ(menu->windowTitle().toStdString(), "ardvion 1.0");
        second->click();
        return true;
    });

    ASSERT_TRUE(loader.Execute(properties)) << properties.ErrorMessage;
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(properties.MenuCaption, "Резервный канал");
    EXPECT_EQ(properties.Paths, (std::vector<std::string>{sandbox.BaseUrl() + "/reserve", "http://update.example/u",
                                                          sandbox.BaseUrl() + "/login", "http://info.example"}));
    EXPECT_EQ(properties.BasePath, sandbox.BaseUrl() + "/reserve");
}

TEST_F(PathLoaderTest, ChoiceDialogGrowsWithTheMenuAndMayBeClosed)
{
    Application();
    TfmPathLoaderMenu menu("ardvion 1.0", {"Первый", "Второй", "Третий"});
    // Three entries give the two-entry height plus one ButtonStep, so each further entry adds one
    // step.
    EXPECT_EQ(menu.height(), TfmPathLoaderMenu::ClientHeightForTwo + TfmPathLoaderMenu::ButtonStep);
    EXPECT_EQ(menu.width(), TfmPathLoaderMenu::ClientWidth);
    auto* third = Control<QPushButton>(&menu, "btnConnection2");
    EXPECT_EQ(third->geometry(), QRect(TfmPathLoaderMenu::ButtonLeft,
                                       TfmPathLoaderMenu::ButtonTop + 2 * TfmPathLoaderMenu::ButtonStep,
                                       TfmPathLoaderMenu::ButtonWidth, TfmPathLoaderMenu::ButtonHeight));
    EXPECT_EQ(Control<QGroupBox>(&menu, "gbMenu")->title().toStdString(), "Выберите подключение:");
    User user;
    user.Then([&] {
        if (Modal<TfmPathLoaderMenu>() != &menu)
            return false;
        menu.close();
        return true;
    });
    // Closing the choice dialog without a click makes Choose return -1.
    EXPECT_EQ(menu.Choose(), -1);
}

TEST_F(PathLoaderTest, EveryEndpointFailingShowsTheLastFailureWithItsAdvice)
{
    DirectoryStandIn unavailable;
    unavailable.AnswerStatus(503);
    const std::string refused = RefusedEntry();
    // The first endpoint answers 503 and the second refuses the connection. The tips report the
    // last failure's message, but the browser advice names the first endpoint's address.
    properties.PathLoaderURL = {unavailable.Entry(), refused};
    LinkCatcher links;
    User user;
    user.Then([&] {
        auto* dialog = ConnectionDialogIn(ConnectionMode::Error);
        if (!dialog)
            return false;
        EXPECT_EQ(Text(dialog, "lblStatus"), "Ошибка соединения");
        const std::string tips = TipsText(dialog);
        EXPECT_NE(tips.find("Ошибка:\nНевозможно установить соединение с сервером\n"), std::string::npos) << tips;
        EXPECT_NE(tips.find("* Проверьте из браузера доступность адреса " + unavailable.Entry()), std::string::npos)
            << tips;
        // Error mode shows both the tips and the proxy panel, so the height is the always visible
        // part plus both.
        EXPECT_EQ(dialog->size(), QSize(TfmPathLoaderConnection::ClientWidth, AlwaysVisible + Tips + Proxy));
        EXPECT_FALSE(Control<QPushButton>(dialog, "btnAbort")->isVisible());
        EXPECT_TRUE(Control<QPushButton>(dialog, "btnRetry")->isVisible());
        EXPECT_TRUE(Control<QLineEdit>(dialog, "edtProxyServer")->isEnabled());
        // Clicking the address in the tips goes through LinkCatcher, so it is recorded and not
        // opened.
        dialog->reTipsAnchorClick(QUrl(QString::fromStdString(unavailable.Entry())));
        dialog->close();
        return true;
    });

    EXPECT_FALSE(loader.Execute(properties));
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(properties.ErrorMessage, "Невозможно установить соединение с сервером");
    // Closing the error dialog ends Execute without another attempt, so the 503 endpoint was asked
    // only once.
    EXPECT_EQ(unavailable.Requests(), 1);
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0].toString().toStdString(), unavailable.Entry());
}

// The dialog changes its height with its mode; retrying keeps its centre
// where it was rather than walking down the screen by a title bar each time.
TEST_F(PathLoaderTest, RetriesLeaveTheDialogWhereItStands)
{
    DirectoryStandIn unavailable;
    unavailable.AnswerStatus(503);
    properties.PathLoaderURL = {unavailable.Entry()};
    User user;
    std::vector<QPoint> centres;
    std::optional<QRect> seen;
    for (int attempt = 1; attempt <= 4; ++attempt)
        user.Then([&, attempt] {
            auto* dialog = ConnectionDialogIn(ConnectionMode::Error);
            if (!dialog || unavailable.Requests() != attempt)
                return false;
            // Under a window manager the place reported may trail the one
            // asked for: it is read once it holds still.
            QGuiApplication::sync();
            const QRect frame = dialog->frameGeometry();
            // std::exchange stores this frame and returns the one read on the previous tick. The
            // step goes on only when two reads in a row agree, so a frame still moving is not
            // recorded.
            if (std::exchange(seen, frame) != frame)
                return false;
            // Cleared so the next attempt's step starts its own pair of reads.
            seen.reset();
            centres.push_back(frame.center());
            if (attempt < 4) {
                Control<QPushButton>(dialog, "btnRetry")->click();
            } else {
                ardvion::test_support::Screenshot(*dialog, "connection-after-three-retries");
                dialog->close();
            }
            return true;
        });

    EXPECT_FALSE(loader.Execute(properties));
    EXPECT_TRUE(user.Done());
    ASSERT_EQ(centres.size(), 4u);
    // Every centre must equal the first one.
    for (const QPoint& centre : centres)
        EXPECT_EQ(centre, centres[0]);
}

TEST_F(PathLoaderTest, ProxyAuthenticationIsAskedForAndThenWorks)
{
    if (SquidProxy::Executable().empty())
        return ardvion::test_support::MissingProgram("squid");
    SquidProxy squid("trader", "pr0xy-pass");
    sandbox::test_support::SandboxProcess sandbox(dir.Path() / "exchange.db", "demo");
    properties.PathLoaderURL = {DirectoryEntry(sandbox)};
    // The proxy starts without credentials, so the first attempt fails with 407 and the error
    // dialog shows the proxy server already filled in.
    properties.Proxy = {squid.Address(), "", ""};
    User user;
    user.Then([&] {
        auto* dialog = ConnectionDialogIn(ConnectionMode::Error);
        if (!dialog)
            return false;
        EXPECT_EQ(dialog->Logic().ErrorMessage(), "(407) Необходима авторизация прокси");
        const std::string tips = TipsText(dialog);
        EXPECT_NE(tips.find("(407) Необходима авторизация прокси\n\nРекомендации по устранению:\n"
                            "* Проверьте настройки прокси-сервера"),
                  std::string::npos)
            << tips;
        EXPECT_EQ(Control<QLineEdit>(dialog, "edtProxyServer")->text().toStdString(), squid.Address());
        Control<QLineEdit>(dialog, "edtProxyUser")->setText("trader");
        Control<QLineEdit>(dialog, "edtProxyPassword")->setText("pr0xy-pass");
        // Retry with credentials typed into the dialog. Success shows they were used, and Execute
        // writes them back into properties.Proxy.
        Control<QPushButton>(dialog, "btnRetry")->click();
        return true;
    });

    ASSERT_TRUE(loader.Execute(properties)) << properties.ErrorMessage;
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(properties.Proxy, (startup::ProxyValues{squid.Address(), "trader", "pr0xy-pass"}));
    EXPECT_EQ(properties.BasePath, sandbox.BaseUrl());
}

TEST_F(PathLoaderTest, ADirectoryRefusalLocksTheProxyAndOffersTheSupportMailbox)
{
    sandbox::test_support::SandboxProcess sandbox(dir.Path() / "exchange.db", "demo");
    properties.PathLoaderURL = {DirectoryEntry(sandbox)};
    properties.SoftwareID = ""; // the exchange refuses a program it cannot tell
    properties.MenuID = "metal";
    LinkCatcher links;
    User user;
    user.Then([&] {
        auto* dialog = ConnectionDialogIn(ConnectionMode::Error);
        if (!dialog)
            return false;
        EXPECT_EQ(Text(dialog, "lblStatus"), "Ошибка обработки запроса на подключение");
        // A refusal by the directory still shows the proxy panel, but with every proxy control
        // disabled.
        EXPECT_TRUE(Control<QWidget>(dialog, "pnlProxy")->isVisible());
        for (const char* name : {"edtProxyServer", "edtProxyUser", "edtProxyPassword", "btnProxyMenu"})
            EXPECT_FALSE(Control<QWidget>(dialog, name)->isEnabled()) << name;
        EXPECT_NE(TipsText(dialog).find("* Свяжитесь со службой технической поддержки. (mailto:support@ardvion.example)"),
                  std::string::npos);
        dialog->reTipsAnchorClick(QUrl("mailto:support@ardvion.example"));
        dialog->close();
        return true;
    });

    EXPECT_FALSE(loader.Execute(properties));
    EXPECT_EQ(properties.ErrorMessage, "Не задан идентификатор приложения");
    ASSERT_EQ(links.opened.size(), 1u);
    const QUrl mail = links.opened[0];
    EXPECT_EQ(mail.scheme().toStdString(), "mailto");
    EXPECT_EQ(mail.path().toStdString(), "support@ardvion.example");
    const std::string query = mail.query(QUrl::FullyDecoded).toStdString();
    // The mail link carries a subject and a body with the error message, the caption, the
    // identifiers and the endpoint list, lines joined by CR LF. The empty SoftwareID leaves
    // nothing before the colon in the ID line.
    EXPECT_NE(query.find("subject=PathLoader Error&Body=Error message: Не задан идентификатор приложения\r\n"),
              std::string::npos)
        << query;
    EXPECT_NE(query.find("Title = ardvion 1.0\r\nID =  : metal\r\nURL[0] = " + DirectoryEntry(sandbox) + "\r\n"),
              std::string::npos)
        << query;
}

TEST_F(PathLoaderTest, AbortWithinTheDelaySendsNothingAndLetsTheProxyBeSet)
{
    DirectoryStandIn directory;
    properties.PathLoaderURL = {directory.Entry()};
    // A two-second delay before the request gives the first step time to abort while the dialog is
    // still connecting.
    properties.ConnectionDelay = 2;
    QElapsedTimer sinceAbort;
    User user;
    user.Then([&] {
            auto* dialog = ConnectionDialogIn(ConnectionMode::Connecting);
            if (!dialog)
                return false;
            EXPECT_EQ(Text(dialog, "lblStatus"), "Идет соединение с ВЕЛТ");
            EXPECT_EQ(dialog->size(), QSize(TfmPathLoaderConnection::ClientWidth, AlwaysVisible));
            EXPECT_FALSE(Control<QWidget>(dialog, "pnlProxy")->isVisible());
            Control<QPushButton>(dialog, "btnAbort")->click();
            sinceAbort.start();
            return true;
        })
        .Then([&] {
            // Checking only after 2.5 s, past the delay, proves that the abort cancelled the
            // pending request rather than postponing it.
            if (sinceAbort.elapsed() < 2500)
                return false;
            auto* dialog = ConnectionDialogIn(ConnectionMode::Aborted);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return true;
            EXPECT_EQ(directory.Requests(), 0) << "no request within the delay";
            EXPECT_EQ(Text(dialog, "lblStatus"), "Соединение прервано пользователем");
            // Aborted mode shows the proxy panel but no tips.
            EXPECT_EQ(dialog->size(), QSize(TfmPathLoaderConnection::ClientWidth, AlwaysVisible + Proxy));
            EXPECT_FALSE(Control<QWidget>(dialog, "pnlTips")->isVisible());
            EXPECT_TRUE(Control<QLineEdit>(dialog, "edtProxyServer")->isEnabled());
            Control<QPushButton>(dialog, "btnRetry")->click();
            return true;
        });

    ASSERT_TRUE(loader.Execute(properties)) << properties.ErrorMessage;
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(directory.Requests(), 1);
    EXPECT_EQ(properties.BasePath, "http://a");
}

TEST_F(PathLoaderTest, NothingOfAnAbandonedAttemptReachesTheDialog)
{
    for (const bool closeDialog : {false, true}) {
        DirectoryStandIn directory;
        directory.Hold();
        properties.PathLoaderURL = {directory.Entry()};
        QElapsedTimer sinceRelease;
        User user;
        user.Then([&] {
            auto* dialog = Modal<TfmPathLoaderConnection>();
            // A held request counts at once, so this step acts while the request still waits for
            // its answer.
            if (!dialog || directory.Requests() == 0)
                return false;
            if (closeDialog)
                dialog->close();
            else
                Control<QPushButton>(dialog, "btnAbort")->click();
            directory.Release();
            sinceRelease.start();
            return true;
        });
        if (!closeDialog)
            user.Then([&] {
                // Half a second after the release the dialog must still be in Aborted mode.
                if (sinceRelease.elapsed() < 500)
                    return false;
                auto* dialog = ConnectionDialogIn(ConnectionMode::Aborted);
                EXPECT_NE(dialog, nullptr) << "the answer that came after the abort was not taken";
                if (dialog)
                    dialog->close();
                return true;
            });

        EXPECT_FALSE(loader.Execute(properties)) << closeDialog;
        EXPECT_TRUE(user.Done());
        // An abandoned attempt leaves no error message.
        EXPECT_EQ(properties.ErrorMessage, "");
        // The abandoned worker's answer arrives now, with no dialog to take it.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QApplication::processEvents();
    }
}

TEST_F(PathLoaderTest, WithoutProxySettingsOnlySupportIsRecommended)
{
    DirectoryStandIn notFound;
    notFound.AnswerStatus(404);
    properties.PathLoaderURL = {notFound.Entry()};
    properties.AllowSetProxy = false;
    // A delay is set, but with the proxy not settable the first request must come within two
    // seconds, before the three-second delay would end.
    properties.ConnectionDelay = 3;
    QElapsedTimer running;
    running.start();
    qint64 firstRequestAfter = -1;
    User user;
    user.Then([&] {
            if (notFound.Requests() == 0)
                return false;
            firstRequestAfter = running.elapsed();
            return true;
        })
        .Then([&] {
            auto* dialog = ConnectionDialogIn(ConnectionMode::Error);
            if (!dialog)
                return false;
            EXPECT_FALSE(Control<QWidget>(dialog, "pnlProxy")->isVisible());
            // Without proxy settings only the tips height is added to the always visible part.
            EXPECT_EQ(dialog->size(), QSize(TfmPathLoaderConnection::ClientWidth, AlwaysVisible + Tips));
            const std::string tips = TipsText(dialog);
            EXPECT_NE(tips.find("(404) Ресурс не найден\n\nРекомендации по устранению:\n"
                                "* Свяжитесь со службой технической поддержки."),
                      std::string::npos)
                << tips;
            // The support advice here carries no mailto link.
            EXPECT_EQ(tips.find("mailto:"), std::string::npos);
            dialog->close();
            return true;
        });

    EXPECT_FALSE(loader.Execute(properties));
    EXPECT_GE(firstRequestAfter, 0);
    EXPECT_LT(firstRequestAfter, 2000) << "no delay when the proxy cannot be changed";
    EXPECT_EQ(properties.ErrorMessage, "(404) Ресурс не найден");
}

TEST_F(PathLoaderTest, ProxyMenuOffersTheSystemAndTheDefaultBrowsersProxy)
{
    Application();
    // The hint pause holds 999999 while a connection dialog exists. It must return to its earlier
    // value after the loop, once every dialog is gone.
    const int hintTimeBefore = platform::HintHidePause();
    // Each row gives the default browser with the system and browser proxies, the menu items
    // expected visible with their captions, and what the browser item puts in the server field. An
    // empty system proxy gets a no-proxy caption.
    const struct {
        platform::BrowserProxies proxies;
        std::vector<std::pair<const char*, std::string>> visible; // item, caption
        std::string browserItemPuts;
    } cases[] = {
        {{platform::Browser::Chrome, "sys.proxy:3128", "sys.proxy:3128"},
         {{"miChrome", "sys.proxy:3128"}, {"miSystem", "sys.proxy:3128"}},
         "sys.proxy:3128"},
        {{platform::Browser::Firefox, "", "ff.proxy:8080"},
         {{"miFirefox", "ff.proxy:8080"}, {"miSystem", "без прокси"}},
         "ff.proxy:8080"},
        {{platform::Browser::Other, "", ""}, {{"miSystem", "без прокси"}}, ""},
    };
    for (const auto& c : cases) {
        TfmPathLoaderConnection::Input input;
        input.Setup.Endpoints = {"http://127.0.0.1:1/scripts/PathLoaderSrv.dll"};
        input.Proxies = c.proxies;
        TfmPathLoaderConnection dialog(input);
        EXPECT_EQ(platform::HintHidePause(), 999999);
        auto* menu = Control<QMenu>(&dialog, "pmProxy");
        const auto items = menu->actions();
        // Exactly the listed items are visible.
        EXPECT_EQ(std::count_if(items.begin(), items.end(), [](QAction* item) { return item->isVisible(); }),
                  static_cast<long>(c.visible.size()));
        auto* edit = Control<QLineEdit>(&dialog, "edtProxyServer");
        for (const auto& [name, caption] : c.visible) {
            QAction* item = menu->findChild<QAction*>(name);
            ASSERT_NE(item, nullptr) << name;
            EXPECT_TRUE(item->isVisible()) << name;
            EXPECT_EQ(item->text().toStdString(), caption) << name;
            // The field is reset before each trigger, so the check shows what the item itself
            // wrote.
            edit->setText("typed");
            item->trigger();
            EXPECT_EQ(edit->text().toStdString(),
                      std::string(name) == "miSystem" ? c.proxies.SystemProxy : c.browserItemPuts);
        }
        // The system's proxy typed by hand is kept as "the system's" (empty).
        edit->setText(QString::fromStdString(c.proxies.SystemProxy));
        EXPECT_EQ(dialog.Proxy().Server, "");
    }
    EXPECT_EQ(platform::HintHidePause(), hintTimeBefore);
}

} // namespace
} // namespace ardvion::directory

#include "path_loader_test.moc"
