// The main window and the session dialog against the training exchange, driven
// by the real start-up sequence: demo logins, real SOAP over loopback, and the
// exchange's admin commands moving the session on.

#include "app/startup.h"
#include "blocks/block_grids.h"
#include "blocks/blocks_tab.h"
#include "demands/sale_demand_rows.h"
#include "demands/sale_demands_grid.h"
#include "entry/add_client_code.h"
#include "core/version.h"
#include "deals/deals_tab.h"
#include "platform/call_wait.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/soap_value.h"
#include "service/trading_client.h"
#include "demands/sale_demands_tab.h"
#include "session/deposits_grid.h"
#include "session/sessions_dialog.h"
#include "state/trader_role.h"
#include "ui/main_window.h"
#include "ui/page_control.h"

#include "recorded_documents.h"
#include "recorded_messages.h"
#include "screenshot.h"
#include "sandbox_test_support.h"
#include "session_test_support.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <type_traits>

namespace ardvion::ui {
namespace {

using namespace std::chrono_literals;
using sandbox::test_support::RunSandboxProgram;
using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;
using service::TradingOperation;
using session::MainTab;
using session::test_support::FakeScheduler;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The exchange seen through a line that notes the calls and how many were
// under way at once; once asked, it holds the next answer until the test lets
// it through (or long after any test would have), as a slow exchange would.
class SlowLine : public service::ITARN_SERV_WH {
public:
    // Holds the wrapped service by reference; it must outlive the line.
    explicit SlowLine(service::ITARN_SERV_WH& exchange) : m_exchange(exchange) {}

    // Arms a hold for the next answer that passes through Pass; Pass clears the flag when it takes
    // it, so one call means one held answer.
    void HoldNextAnswer()
    {
        const std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    // True while an answer is held back; the slow-answer test's observer acts only then.
    bool Holding() const
    {
        const std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // Lets a held answer go. Pass resets the flag once the waiting call wakes, so each hold needs
    // its own Release.
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_releasedChanged.notify_all();
    }
    // A copy of the operations in the order they entered the line, taken under the lock because
    // the calls may run on another thread.
    std::vector<TradingOperation> Calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The most calls that were inside Pass at once. A value of 1 means no call ever started while
    // another was under way.
    int MostAtOnce() const
    {
        const std::lock_guard lock(m_mutex);
        return m_mostAtOnce;
    }

    service::TradingReply CallText(TradingOperation op, const std::string& request) override
    {
        // Every override forwards through Pass, so each call is recorded and counted the same way
        // whatever its kind.
        return Pass(op, [&] { return m_exchange.CallText(op, request); });
    }
    service::TradingReply CallCommand(TradingOperation op, const std::string& request) override
    {
        return Pass(op, [&] { return m_exchange.CallCommand(op, request); });
    }
    service::SaleDemandsReply GetMetalSaleDemands(const std::string& request) override
    {
        return Pass(TradingOperation::GetMetalSaleDemands, [&] { return m_exchange.GetMetalSaleDemands(request); });
    }
    service::DealsPagesReply GetDealsPages(const std::string& request) override
    {
        return Pass(TradingOperation::GetDealsPages, [&] { return m_exchange.GetDealsPages(request); });
    }
    double GetTimeAsDouble() override
    {
        return Pass(TradingOperation::GetTimeAsDouble, [&] { return m_exchange.GetTimeAsDouble(); });
    }
    service::TradingReply ResetInterface() override
    {
        return Pass(TradingOperation::ResetInterface, [&] { return m_exchange.ResetInterface(); });
    }

private:
    // Records the call and counts it as under way under the lock, then releases the lock so the
    // real call runs unlocked and overlapping calls can be counted meanwhile. Example: a second
    // call entering before the first returns takes m_underWay to 2, and MostAtOnce with it. After
    // the answer arrives, a pending hold keeps the caller waiting before the answer is returned.
    template <class Call> std::invoke_result_t<Call> Pass(TradingOperation op, const Call& call)
    {
        std::unique_lock lock(m_mutex);
        m_calls.push_back(op);
        m_mostAtOnce = std::max(m_mostAtOnce, ++m_underWay);
        lock.unlock();
        auto answer = call();
        lock.lock();
        // std::exchange reads and clears the flag in one step, so only this answer is held.
        if (std::exchange(m_holdNext, false)) {
            m_holding = true;
            // The predicate covers spurious wakeups and a Release that came before the wait; after
            // 60 seconds the answer goes on without one.
            m_releasedChanged.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
            // Both flags reset so the next hold waits for a new Release.
            m_holding = m_released = false;
        }
        // The call stops counting as under way only after any hold, so a held call still counts
        // against overlapping ones.
        --m_underWay;
        return answer;
    }

    service::ITARN_SERV_WH& m_exchange;
    // Mutable so the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_holdNext = false;
    bool m_holding = false;
    bool m_released = false;
    int m_underWay = 0;
    int m_mostAtOnce = 0;
    std::vector<TradingOperation> m_calls;
};

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
public:
    // Installs itself as an event filter on the watched object as soon as it is built.
    EventCounter(QObject& watched, QEvent::Type type) : m_type(type) { watched.installEventFilter(this); }
    int Count() const { return m_count; }
    void Reset() { m_count = 0; }

protected:
    // Counts matching events and returns false, so every event still reaches the widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_count += event->type() == m_type;
        return false;
    }

private:
    QEvent::Type m_type;
    int m_count = 0;
};

// Start-up's components: the directory and the update check stand aside (the
// exchange is known and current), the login is the exchange's own, and the
// main window calls the exchange through the terminal's wait, with a line on
// each side of it: the window's calls, and the answers that may be held.
// It runs on a clock the test moves, or on real time and timers.
class ExchangeEnvironment : public app::StartupEnvironment,
                            startup::PathLoader,
                            startup::UpdateComp,
                            startup::ClientLogin,
                            startup::MessageBoard {
public:
    // The session values are held by reference and filled by start-up. A null clock is what
    // StartUp passes for real time.
    ExchangeEnvironment(std::string baseUrl, std::string login, state::SessionValues& session,
                        FakeScheduler* clock)
        : m_baseUrl(std::move(baseUrl)), m_login(std::move(login)), m_session(session), m_clock(clock)
    {
    }

    // Texts start-up showed through ShowMessage or ShowError, kept here instead of being shown.
    std::vector<std::string> messages;
    // Counts Terminate calls, both start-up's own and those made through the window's Terminate
    // callback.
    int terminations = 0;
    core::ReferenceData data;
    // The chain built in CreateMainWindow, each layer wrapping the one declared above it: trading
    // talks to the exchange, line can hold its answers, waited runs calls through the terminal's
    // wait, and calls records what the window asks. Members are destroyed in reverse order, so the
    // window goes first and each layer outlives the one that refers to it.
    std::unique_ptr<service::TradingClient> trading;
    std::unique_ptr<SlowLine> line;
    std::unique_ptr<platform::WaitingTradingService> waited;
    std::unique_ptr<SlowLine> calls;
    std::unique_ptr<TFMain> window;

    // This object serves every start-up role itself.
    startup::PathLoader& Directory() override { return *this; }
    startup::UpdateComp& Update() override { return *this; }
    startup::ClientLogin& Login() override { return *this; }
    startup::MessageBoard& Notices() override { return *this; }

    // Answers the directory step at once with the exchange's URL as the base and as all four
    // paths.
    bool Execute(startup::PathLoaderProperties& properties) override
    {
        properties.BasePath = m_baseUrl;
        properties.Paths = {m_baseUrl, m_baseUrl, m_baseUrl, m_baseUrl};
        properties.MenuCaption = "Учебная биржа";
        return true;
    }
    void PrepareFiles(const std::filesystem::path&) override {}
    // The update step returns 0 without checking anything.
    int Execute(const startup::UpdateProperties&) override { return 0; }
    // Logs in by password with a digest of the login name used as the password. The key, role,
    // trader and firm are handed back to start-up through the properties.
    bool Execute(startup::LoginProperties& properties) override
    {
        service::LoginClient client;
        client.SetLoginURL(properties.LoginURL);
        const service::TAuthorizedUserData user =
            client.LoginByPassword({m_login, service::PasswordDigest(m_login), properties.SoftwareID,
                                    std::string(core::FileVersion())});
        properties.SessionKey = user.SessionKey;
        properties.Role = user.IDRole;
        properties.TraderID = user.IDTrader;
        properties.FirmID = user.IDFirm;
        return true;
    }
    void Execute(const startup::MessageBoardProperties&) override {}

    startup::MainWindow& CreateMainWindow() override
    {
        // The credentials come from the session values as they stand when start-up asks for the
        // window: the session key, the login time, and the local UTC offset at that time.
        trading = std::make_unique<service::TradingClient>();
        trading->SetBasePath(m_baseUrl);
        trading->SetCredentials(
            {m_session.SessionKey, m_session.LoginTime, service::LocalUtcOffsetMinutes(m_session.LoginTime)});
        line = std::make_unique<SlowLine>(*trading);
        waited = std::make_unique<platform::WaitingTradingService>(*line);
        calls = std::make_unique<SlowLine>(*waited);
        // The window calls through calls, so everything it asks is recorded above the wait; the
        // same clock serves as its clock and its timer source.
        window = std::make_unique<TFMain>(MainWindowContext{.Service = *calls,
                                                            .Session = m_session,
                                                            .Data = data,
                                                            .Terminate = [this] { ++terminations; },
                                                            .Clock = m_clock,
                                                            .Timers = m_clock});
        return *window;
    }
    std::unique_ptr<startup::SessionChoice> CreateSessionChoice() override
    {
        // The session dialog uses the same recorded chain as the window.
        return std::make_unique<session::TFSessions>(*calls, m_session);
    }

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowError(const std::string& text) override { messages.push_back(text); }
    void Terminate() override { ++terminations; }

private:
    std::string m_baseUrl;
    std::string m_login;
    state::SessionValues& m_session;
    FakeScheduler* m_clock;
};

class MainWindowExchangeTest : public test_support::WidgetTest {
protected:
    test_support::RecordedMessages boxes;
    TempDir dir;
    std::unique_ptr<SandboxProcess> exchange;
    state::SessionValues session;
    // The test's clock starts at the present moment and moves only when Advance is called.
    FakeScheduler clock{core::DateTime::Now()};
    std::unique_ptr<ExchangeEnvironment> environment;

    // Starts the exchange and runs start-up to its end as the trader, on the
    // test's clock or on real time.
    bool StartUp(const char* scenario, const char* login, bool realTime = false)
    {
        // A fresh exchange per test, with its database in the test's temp folder and the named
        // scenario.
        exchange = std::make_unique<SandboxProcess>(dir.Path() / "exchange.db", scenario);
        return StartTerminal(login, session, realTime ? nullptr : &clock, environment);
    }

    // Start-up of a terminal against the running exchange, on its clock or on real time.
    bool StartTerminal(const char* login, state::SessionValues& values, FakeScheduler* terminalClock,
                       std::unique_ptr<ExchangeEnvironment>& terminal)
    {
        // The environment is rebuilt per terminal, so each terminal has its own chain and window.
        // Start-up's files go under the test's temp folder.
        terminal = std::make_unique<ExchangeEnvironment>(exchange->BaseUrl(), login, values, terminalClock);
        app::TClientDataModule startup(
            *terminal, values,
            {dir.Path() / "bin" / "ardvion", dir.Path() / "bin" / "ardvion.ini", dir.Path() / "config"});
        return startup.DataModuleCreate();
    }

    void Admin(std::vector<std::string> command)
    {
        // Puts the admin subcommand and the shared database in front of the caller's arguments, so
        // the command acts on the running exchange's data.
        command.insert(command.begin(), {"admin", "--db", (dir.Path() / "exchange.db").string()});
        const auto run = RunSandboxProgram(command);
        // A nonzero exit fails the test and prints the program's output.
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    void Screenshot(const char* name) { Screenshot(name, Window()); }
    static void Screenshot(const char* name, TFMain& window) { test_support::Screenshot(window, name); }

    TFMain& Window() { return *environment->window; }
    std::string Text(const char* label) { return Window().findChild<QLabel*>(label)->text().toStdString(); }
    QTabWidget& Tabs() { return *Window().findChild<QTabWidget*>("pageControl"); }
    // Buttons that follow a grid's columns stay on their bar, captions whole.
    void ExpectWithinTheirBar(std::initializer_list<const char*> buttons)
    {
        for (const char* name : buttons) {
            const QPushButton* button = Window().findChild<QPushButton*>(name);
            // A button's right edge may not pass its parent's width.
            EXPECT_LE(button->geometry().right(), button->parentWidget()->width()) << name;
        }
    }
};

TEST_F(MainWindowExchangeTest, TheOnlySessionOpensWithoutTheDialogAndIsFollowed)
{
    bool dialogShown = false;
    // Any session dialog is noted and rejected, so with one session the window must open without
    // asking.
    test_support::WhenShown<session::TFSessions> cancel([&](session::TFSessions& dialog) {
        dialogShown = true;
        dialog.reject();
    });
    ASSERT_TRUE(StartUp("demo", "seller1"));
    EXPECT_FALSE(dialogShown);
    EXPECT_THAT(environment->messages, ::testing::IsEmpty());
    EXPECT_EQ(environment->terminations, 0);
    EXPECT_EQ(Window().windowTitle().toStdString(),
              "ardvion 1.0 - Учебная биржа - Сессия №1 - Металлопродукция: учебная сессия");
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Text("lbSessionName"), "Металлопродукция: учебная сессия");
    EXPECT_EQ(Text("lbSalerBuyerState"), "Продавец");
    EXPECT_EQ(session.SaleDemandsPageSize, 36);
    EXPECT_FALSE(environment->data.Currencies.empty());
    EXPECT_TRUE(Tabs().isTabVisible(static_cast<int>(MainTab::Deposits)));
    EXPECT_THAT(Text("lbExchangeTime"), MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));

    // One second on the test clock lets the window's timers run before the state labels are read.
    clock.Advance(1s);
    EXPECT_EQ(Text("lbSessionState"), "ПЕРИОД ТОРГОВ");
    EXPECT_EQ(Text("lbCurrentState"), "");
    const std::string timeLeft = Text("lbSessionRemaind");
    EXPECT_THAT(timeLeft, MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));
    EXPECT_NE(timeLeft, "00:00:00");
    Screenshot("main");

    // The deposit tab fills as soon as the trader opens it.
    Tabs().setCurrentIndex(static_cast<int>(MainTab::Deposits));
    // 150 ms on the test clock is enough for the tab change to bring on the deposits load.
    clock.Advance(150ms);
    auto* grid = Window().findChild<session::DepositsGrid*>("sgDeposits");
    ASSERT_GE(grid->rowCount(), 1);
    EXPECT_FALSE(grid->item(0, session::DepositFirm)->text().isEmpty());
    EXPECT_THAT(grid->item(0, session::DepositFree)->text().toStdString(),
                MatchesRegex("[0-9]+\\.[0-9][0-9]"));
    Screenshot("deposits");

    // Each admin command changes the session on the exchange; 20 s on the clock gives the window a
    // refresh in which to see the change.
    Admin({"stop", "1", "finished"});
    clock.Advance(20s);
    EXPECT_EQ(Text("lbSessionState"), "ПЕРИОД ТОРГОВ (ЗАВЕРШЕН)");
    // After the stop the remaining time stands still: three more seconds leave the label as it
    // was.
    const std::string frozen = Text("lbSessionRemaind");
    clock.Advance(3s);
    EXPECT_EQ(Text("lbSessionRemaind"), frozen);

    Admin({"stage", "1", "25"});
    clock.Advance(20s);
    EXPECT_EQ(Text("lbSessionState"), "СЕССИЯ ЗАВЕРШЕНА");
    // A finished session turns the synchronisation timer off, but the window stays open and no box
    // is shown.
    EXPECT_FALSE(Window().Monitor().SynchroTimer().Enabled());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_THAT(boxes.boxes, ::testing::IsEmpty());

    Admin({"stage", "1", "20"});
    clock.Advance(20s);
    EXPECT_EQ(Text("lbSessionState"), "СЕССИЯ ЗАКРЫТА");
    // A closed session hides the window, terminates once, and shows exactly one box with the
    // closing message.
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(environment->terminations, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Торговая сессия закрыта. Программа будет завершена!");
}

// Every amount of the sale grid is shown whole, at the window's default size
// and on a small screen; a text that does not fit loses its end to "…" and is
// shown whole in its hint, never cut at its start.
TEST_F(MainWindowExchangeTest, NoAmountOrCaptionOfTheSaleGridIsCut)
{
    // The "large" scenario gives the grid many rows with wide amounts to fit.
    ASSERT_TRUE(StartUp("large", "seller1"));
    clock.Advance(1s);
    demands::SaleDemandsTab& tab = Window().DemandBook().Tab();
    demands::SaleDemandsGrid& grid = tab.Grid();
    // The largest quantities of the exchange first.
    for (int click = 0; click < 3 && grid.Header().SortKey() != -demands::column::LotValue; ++click)
        grid.horizontalHeader()->sectionClicked(demands::column::LotValue);
    ASSERT_EQ(grid.Header().SortKey(), -demands::column::LotValue);
    ASSERT_GT(grid.model()->rowCount(), 1);
    const std::set<int> amounts = {demands::column::Number, demands::column::LotValue, demands::column::Price,
                                   demands::column::VatSum, demands::column::Cost};

    // The default window size and a smaller screen; each is laid out before the cells are read.
    for (const QSize size : {QSize(1180, 760), QSize(1024, 700)}) {
        Window().resize(size);
        QApplication::processEvents();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        // An elided text ends in U+2026 and the rest must begin the whole text. Example: whole
        // "Труба стальная" shown as "Труба ст…" passes, because chopped(1) drops the ellipsis and
        // "Труба ст" starts the whole. The hint must then carry the whole text.
        const auto expectWholeOrElided = [](const QString& shown, const QString& whole, const QString& hint) {
            if (shown == whole)
                return;
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)))
                << shown.toStdString() << " of " << whole.toStdString();
            EXPECT_EQ(hint, whole);
        };
        for (int column = 0; column < demands::SaleColumnCount; ++column) {
            // The marks column is skipped by these checks.
            if (column == demands::column::Marks)
                continue;
            const QString caption = grid.model()->headerData(column, Qt::Horizontal).toString();
            // Every caption is shown exactly as the model gives it.
            EXPECT_EQ(grid.ShownHeaderAt(column), caption) << column;
            for (int row = 0; row < grid.model()->rowCount(); ++row) {
                const QString whole = grid.model()->index(row, column).data().toString();
                const QString shown = grid.ShownTextAt(row, column);
                // Amount columns must show exactly the model's text; other columns may be elided
                // as above.
                if (amounts.contains(column))
                    EXPECT_EQ(shown, whole) << "row " << row << " column " << column;
                else
                    expectWholeOrElided(shown, whole, grid.HintAt(row, column));
            }
        }
        ExpectWithinTheirBar({"btnSaleFilter", "btnSaleFilterClear", "btnFilters"});
        Screenshot(size.width() == 1180 ? "main-1180x760" : "main-1024x700");
    }
}

// The deal grid likewise: no amount, deal code or caption cut at either size,
// and the filter cells stand under their goods columns when one is widened.
TEST_F(MainWindowExchangeTest, NoAmountDealCodeOrCaptionOfTheDealGridIsCut)
{
    ASSERT_TRUE(StartUp("demo", "seller2"));
    Tabs().setCurrentIndex(static_cast<int>(MainTab::Deals));
    clock.Advance(1s);
    // The deals of this seller are counted before any size is tried.
    ASSERT_EQ(Text("lbDealsCount"), "120");
    QTableView& grid = Window().DealsDesk().Tab().Grid();
    const std::set<int> whole = {deals::ColNumber, deals::ColRegNumber, deals::ColLotValue, deals::ColPrice,
                                 deals::ColVatSum, deals::ColSumDeal,   deals::ColTime};
    // What the row delegate leaves for a cell's text beside its margins.
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    // Filter cells are named by their offset from ColNameGood, so sgDealsFilterCell0 stands over
    // ColNameGood; returns the cell's global left edge and width.
    const auto filterCellLeft = [&](int column) {
        auto* cell = Window().findChild<QLineEdit*>(
            QStringLiteral("sgDealsFilterCell%1").arg(column - deals::ColNameGood));
        return std::pair(cell->mapToGlobal(QPoint(0, 0)).x(), cell->width());
    };
    // The column's global left edge and its width less one, paired to compare equal with a filter
    // cell's.
    const auto columnLeft = [&](int column) {
        return std::pair(grid.viewport()->mapToGlobal(QPoint(grid.columnViewportPosition(column), 0)).x(),
                         grid.columnWidth(column) - 1);
    };

    for (const QSize size : {QSize(1180, 760), QSize(1024, 700)}) {
        Window().resize(size);
        QApplication::processEvents();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        for (int column = 0; column < deals::DealColumnCount; ++column) {
            // No column is narrower than its header's size hint.
            EXPECT_GE(grid.columnWidth(column), grid.horizontalHeader()->sectionSizeHint(column)) << column;
            if (!whole.contains(column))
                continue;
            for (int row = 0; row < grid.model()->rowCount(); ++row) {
                const QModelIndex cell = grid.model()->index(row, column);
                const QVariant font = cell.data(Qt::FontRole);
                // A cell's own font, resolved against the grid's, decides its text width; a cell
                // without one uses the grid's font.
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>().resolve(grid.font())
                                                          : grid.font());
                // The text of each whole column must fit inside the column less the margins.
                EXPECT_LE(metrics.horizontalAdvance(cell.data().toString()),
                          grid.columnWidth(column) - margins)
                    << "row " << row << " column " << column;
            }
        }
        ExpectWithinTheirBar(
            {"btnDealsFilter", "btnDealsFilterClear", "btnFavDealsFilterAdd", "btnFavDealsFilter"});
        Screenshot(size.width() == 1180 ? "deals-1180x760" : "deals-1024x700");
    }
    // Widening one goods column must move the filter cells with it; each cell from ColNameGood to
    // ColMarka stays over its column.
    grid.horizontalHeader()->resizeSection(deals::ColStandart, 260);
    QApplication::processEvents();
    for (int column = deals::ColNameGood; column <= deals::ColMarka; ++column)
        EXPECT_EQ(filterCellLeft(column), columnLeft(column)) << column;
}

TEST_F(MainWindowExchangeTest, SeveralSessionsAreOfferedInTheDialog)
{
    std::vector<std::string> offered;
    test_support::WhenShown<session::TFSessions> choose([&](session::TFSessions& dialog) {
        auto* sessions = dialog.findChild<QComboBox*>("cbSessions");
        for (int item = 0; item < sessions->count(); ++item)
            offered.push_back(sessions->itemText(item).toStdString());
        // Index 2 is the third session offered; the title below shows that session was entered.
        sessions->setCurrentIndex(2);
        dialog.findChild<QPushButton*>("btnInput")->click();
    });
    ASSERT_TRUE(StartUp("several-sessions", "seller1"));
    EXPECT_THAT(offered, ElementsAre("1 - Металлопродукция: сессия 1", "2 - Металлопродукция: сессия 2",
                                     "3 - Металлопродукция: сессия 3"));
    EXPECT_EQ(Window().windowTitle().toStdString(),
              "ardvion 1.0 - Учебная биржа - Сессия №3 - Металлопродукция: сессия 3");

    // A hidden button added to the sale demand buttons; once the window reads the seller's period
    // it must show the button.
    auto* newDemand = new QPushButton("Заявка на продажу", Window().Tab(MainTab::Warehouses));
    newDemand->hide();
    Window().SaleDemandButtons().Add(newDemand);
    clock.Advance(1s);
    EXPECT_EQ(Text("lbSessionState"), "ПЕРИОД ПРОДАВЦА");
    EXPECT_FALSE(newDemand->isHidden());
}

TEST_F(MainWindowExchangeTest, AnExpiredSessionKeyEndsTheProgramAfterFourRefreshes)
{
    ASSERT_TRUE(StartUp("demo", "buyer1"));
    EXPECT_EQ(Text("lbSalerBuyerState"), "Покупатель");
    EXPECT_EQ(session.SaleDemandsPageSize, 20);
    clock.Advance(1s);
    ASSERT_EQ(Text("lbSessionState"), "ПЕРИОД ТОРГОВ");

    // With the key expired every refresh fails; the first three failures only put a registration
    // message in the state label and keep the window open.
    Admin({"expire-key", session.SessionKey});
    for (int tick = 0; tick < 3; ++tick) {
        clock.Advance(20s);
        EXPECT_THAT(Text("lbCurrentState"), ::testing::HasSubstr("регистр"));
        EXPECT_TRUE(Window().isVisible());
    }
    // The fourth failed refresh ends the program, with exactly one box.
    clock.Advance(20s);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(environment->terminations, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Вы не зарегистрированы. Программа будет завершена!");
}


// The deals tab loads in the refresh cycle once it is the active tab, and its
// confirmation lands in the trader's documents folder and is opened there.
TEST_F(MainWindowExchangeTest, TheDealsTabReloadsWhileActiveAndOpensAConfirmation)
{
    test_support::RecordedDocuments opener;
    // The documents folder is found from HOME and the user's folder settings;
    // the test's own, for the test.
    struct Variable {
        const char* name;
        std::optional<std::string> saved;
        // Keeps the old value, if there was one, so the destructor can restore it, or unset the
        // variable when there was none.
        Variable(const char* variable, const std::filesystem::path& value) : name(variable)
        {
            if (const char* old = std::getenv(name))
                saved = old;
            ::setenv(name, value.c_str(), 1);
        }
        ~Variable() { saved ? ::setenv(name, saved->c_str(), 1) : ::unsetenv(name); }
    };
    // HOME and XDG_CONFIG_HOME both point into the test's temp folder for as long as the test
    // runs.
    const Variable home("HOME", dir.Path());
    const Variable settings("XDG_CONFIG_HOME", dir.Path() / "no-settings");
    ASSERT_TRUE(StartUp("demo", "seller2"));
    clock.Advance(1s);
    // Deals are not loaded while another tab is current, so the count stays at zero.
    EXPECT_EQ(Text("lbDealsCount"), "0") << "not loaded while another tab is shown";

    Tabs().setCurrentIndex(static_cast<int>(MainTab::Deals));
    // 150 ms after the tab change the deals have been loaded.
    clock.Advance(150ms);
    EXPECT_EQ(Text("lbDealsCount"), "120");
    Screenshot("deals");

    auto* tab = Window().findChild<deals::DealsTab*>("tabDeals");
    ASSERT_NE(tab, nullptr);
    // With the first deal selected, the confirmation button writes a file, which the test's opener
    // records.
    tab->Grid().selectRow(0);
    Window().findChild<QPushButton*>("btnCreateDealList")->click();
    ASSERT_EQ(opener.opened.size(), 1u);
    // The file sits under Documents in the temp HOME, in a folder named after the running program.
    EXPECT_EQ(opener.opened[0].parent_path(), dir.Path() / "Documents" / "VELT" / "ui_exchange_tests")
        << "the documents folder is named after the running program";
    // The recorded path must exist, so the file was written before being opened.
    EXPECT_TRUE(std::filesystem::exists(opener.opened[0]));
    EXPECT_THAT(boxes.boxes, ::testing::IsEmpty());
}

// A second terminal in the same test: its own values, clock and window.
struct OtherTerminal {
    state::SessionValues session;
    FakeScheduler clock{core::DateTime::Now()};
    std::unique_ptr<ExchangeEnvironment> environment;
    // Assumes start-up has built this terminal's window.
    TFMain& Window() { return *environment->window; }
};

// Each row as "sender > receiver: text", taken from columns 0, 1 and 3 of the message grid.
std::vector<std::string> MessageRows(TFMain& window)
{
    auto* grid = window.findChild<messages::MessageGrid*>("sgMessages");
    std::vector<std::string> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
        rows.push_back(grid->Cell(row, 0) + " > " + grid->Cell(row, 1) + ": " + grid->Cell(row, 3));
    return rows;
}

// Puts the text in the message box and sends it as the trader would.
void Write(TFMain& window, const char* text)
{
    window.findChild<QTextEdit*>("mMessage")->setPlainText(QString::fromUtf8(text));
    window.Messages().Send();
}

// Opens the messages tab and moves that terminal's clock so the tab's load runs.
void OpenMessages(TFMain& window, FakeScheduler& terminalClock)
{
    window.findChild<QTabWidget*>("pageControl")->setCurrentIndex(static_cast<int>(MainTab::Messages));
    terminalClock.Advance(150ms);
}

TEST_F(MainWindowExchangeTest, TradersAndTheBrokerExchangeMessagesThatSurviveARestart)
{
    ASSERT_TRUE(StartUp("demo", "seller1"));
    OtherTerminal broker, buyer;
    // Two more terminals against the same exchange, each on its own clock, so each moves only when
    // the test advances it.
    ASSERT_TRUE(StartTerminal("broker", broker.session, &broker.clock, broker.environment));
    ASSERT_TRUE(StartTerminal("buyer1", buyer.session, &buyer.clock, buyer.environment));
    EXPECT_TRUE(state::IsRole(broker.session.TraderRole, state::TraderRole::Broker));
    EXPECT_TRUE(state::IsRole(session.TraderRole, state::TraderRole::Trader));
    for (FakeScheduler* terminalClock : {&clock, &broker.clock, &buyer.clock})
        terminalClock->Advance(1s);

    // The line break in the sent text shows as a space in the grid row.
    Write(Window(), "Прошу продлить\nприём заявок");
    EXPECT_EQ(MessageRows(Window()), std::vector<std::string>{"Вы > Маклер: Прошу продлить приём заявок"});

    // The broker's tab counts it on his next tick and shows it when opened.
    auto& brokerTabs = *broker.Window().findChild<PageControl*>("pageControl");
    const int messagesTab = static_cast<int>(MainTab::Messages);
    // One refresh on the broker's clock counts the unread message in the tab caption and colours
    // the tab yellow.
    broker.clock.Advance(20s);
    EXPECT_EQ(brokerTabs.tabText(messagesTab), "Сообщения [1]");
    EXPECT_EQ(brokerTabs.Tabs().TabColour(messagesTab), QColor(255, 255, 0));
    Screenshot("messages-broker-unread", broker.Window());
    OpenMessages(broker.Window(), broker.clock);
    EXPECT_EQ(brokerTabs.tabText(messagesTab), "Сообщения");
    // Once the messages are opened the caption loses its count and the tab loses its colour.
    EXPECT_FALSE(brokerTabs.Tabs().TabColour(messagesTab));
    EXPECT_EQ(MessageRows(broker.Window()),
              std::vector<std::string>{"Петров Андрей Викторович > Маклер: Прошу продлить приём заявок"});
    auto* brokerGrid = broker.Window().findChild<messages::MessageGrid*>("sgMessages");
    // At 30 pixels the sender column cannot show the name, so its hint carries the sender's full
    // name with the firm; the width is set back afterwards.
    brokerGrid->setColumnWidth(0, 30);
    EXPECT_EQ(broker.Window().Messages().HintAt(0, 0).toStdString(),
              "Петров Андрей Викторович (ОАО «Белметаллсервис»)");
    brokerGrid->setColumnWidth(0, 140);

    // With nobody chosen the exchange refuses, and the text waits.
    ASSERT_EQ(broker.Window().Messages().CurrentTrader(), 0);
    Write(broker.Window(), "Кому-то");
    EXPECT_EQ(broker.Window().findChild<QTextEdit*>("mMessage")->toPlainText(), "Кому-то");
    EXPECT_EQ(broker.Window().findChild<QLabel*>("lbCurrentState")->text(),
              "Сообщение не отправлено: Получатель сообщения не найден");

    // Answering row 0 makes its sender, this test's trader, the current recipient; a sent message
    // clears the box.
    broker.Window().Messages().AnswerRow(0);
    EXPECT_EQ(broker.Window().Messages().CurrentTrader(), session.TraderID);
    Write(broker.Window(), "Продлим на 10 минут");
    EXPECT_TRUE(broker.Window().findChild<QTextEdit*>("mMessage")->toPlainText().isEmpty());

    // The exchange restarts; the terminals carry on with the same keys.
    exchange.reset();
    exchange = std::make_unique<SandboxProcess>(dir.Path() / "exchange.db", "demo");
    for (ExchangeEnvironment* terminal : {environment.get(), broker.environment.get(), buyer.environment.get()})
        terminal->trading->SetBasePath(exchange->BaseUrl());
    // Send-to-all addresses the next message to everyone.
    broker.Window().findChild<QCheckBox*>("chbSendAll")->setChecked(true);
    Write(broker.Window(), "Приём заявок продлён");
    EXPECT_EQ(MessageRows(broker.Window()),
              (std::vector<std::string>{"Петров Андрей Викторович > Маклер: Прошу продлить приём заявок",
                                        "Маклер > Петров Андрей Викторович: Продлим на 10 минут",
                                        "Маклер > Всем: Приём заявок продлён"}));
    Screenshot("messages-broker", broker.Window());

    // The trader's next refresh counts the two messages sent to him and to all.
    clock.Advance(20s);
    EXPECT_EQ(Tabs().tabText(messagesTab), "Сообщения [2]");
    OpenMessages(Window(), clock);
    EXPECT_EQ(MessageRows(Window()), (std::vector<std::string>{"Вы > Маклер: Прошу продлить приём заявок",
                                                              "Маклер > Вы: Продлим на 10 минут",
                                                              "Маклер > Всем: Приём заявок продлён"}));
    OpenMessages(buyer.Window(), buyer.clock);
    // The buyer sees only the message sent to all.
    EXPECT_EQ(MessageRows(buyer.Window()), std::vector<std::string>{"Маклер > Всем: Приём заявок продлён"});

    // An exchange out of reach: the trader's text stays and he is told.
    Write(Window(), "Ещё вопрос");
    Screenshot("messages-trader");
    // With the exchange gone the send fails: the same text stays in the box and the state label
    // begins with the not-sent message.
    exchange.reset();
    Write(Window(), "Ещё вопрос");
    EXPECT_EQ(Window().findChild<QTextEdit*>("mMessage")->toPlainText(), "Ещё вопрос");
    EXPECT_THAT(Text("lbCurrentState"), ::testing::StartsWith("Сообщение не отправлено: "));
    Screenshot("messages-trader-not-sent");
}

TEST_F(MainWindowExchangeTest, ABuyerMakesABlockOfThreeLinesLessOneAndASellerSeesItOnceSubmitted)
{
    ASSERT_TRUE(StartUp("demo", "buyer1"));
    clock.Advance(1s);
    demands::SaleDemandsTab& sales = Window().DemandBook().Tab();
    blocks::PurchaseArea& purchase = Window().BlockBook().Purchase();
    auto* filter = Window().findChild<demands::SaleFilterRow*>("sgSaleFilter");
    auto* apply = Window().findChild<QPushButton*>("btnSaleFilter");
    // Writes a filter cell from UTF-8 text.
    const auto setFilter = [&](demands::FilterCell cell, std::string_view text) {
        filter->Cell(cell)->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    const char* const warehouse = "1005";

    // Three different goods offered in BYN at one warehouse.
    setFilter(demands::FilterCell::Warehouse, warehouse);
    apply->click();
    std::vector<demands::SaleDemandRow> goods;
    // Takes up to three rows priced in BYN with different goods names from the warehouse's offers.
    for (const demands::SaleDemandRow& row : sales.List().Rows())
        if (row.Cells[demands::column::Valuta] == "BYN" && goods.size() < 3 &&
            std::none_of(goods.begin(), goods.end(), [&](const demands::SaleDemandRow& taken) {
                return taken.Cells[demands::column::NameGood] == row.Cells[demands::column::NameGood];
            }))
            goods.push_back(row);
    ASSERT_EQ(goods.size(), 3u);
    // Each good is filtered down to its name, size, grade and unit with a quantity of 1, then
    // added. The add button must be enabled after filtering and disabled right after adding.
    for (const demands::SaleDemandRow& row : goods) {
        setFilter(demands::FilterCell::Name, row.Cells[demands::column::NameGood]);
        setFilter(demands::FilterCell::Size, row.Cells[demands::column::SizeGood]);
        setFilter(demands::FilterCell::Marka, row.Cells[demands::column::Marka]);
        setFilter(demands::FilterCell::Unit, row.Cells[demands::column::EdIzm]);
        setFilter(demands::FilterCell::Quantity, "1");
        apply->click();
        ASSERT_TRUE(sales.AddButton()->isEnabled()) << row.Cells[demands::column::NameGood];
        sales.AddButton()->click();
        EXPECT_FALSE(sales.AddButton()->isEnabled());
    }
    ASSERT_EQ(purchase.List().Lines().size(), 3u);
    // Index of the warehouse in the purchase list's warehouse grid, or -1 when it is absent.
    const auto warehouseRow = [&] {
        const auto& found = purchase.List().Warehouses();
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const blocks::Warehouse& w) { return w.Number == warehouse; });
        return at == found.end() ? -1 : static_cast<int>(at - found.begin());
    };
    ASSERT_GE(warehouseRow(), 0) << "the warehouse the goods were taken from supplies them all";
    // Selecting that warehouse prices every line at it.
    purchase.sgListBuyWarehouseSelectCell(warehouseRow());
    for (const blocks::PurchaseLine& line : purchase.List().Lines())
        EXPECT_FALSE(line.Price.empty()) << line.Goods.Name;
    EXPECT_THAT(purchase.List().TotalText(), MatchesRegex("[0-9 ]+(\\.[0-9]+)? BYN"));
    Screenshot("purchase-list");

    // "Отобразить склад": the sale list shows the first line's offers at that warehouse.
    auto* view = Window().findChild<QPushButton*>("btnViewWarehouse");
    EXPECT_FALSE(view->isEnabled());
    // A focus-in event sent to the warehouse grid enables the view button, as focusing the grid by
    // hand would.
    QFocusEvent entered(QEvent::FocusIn);
    QApplication::sendEvent(&purchase.WarehouseGrid(), &entered);
    ASSERT_TRUE(view->isEnabled());
    purchase.PurchaseGrid().selectRow(0);
    // Viewing fills the sale filter with the warehouse and the first line's goods, and the button
    // turns disabled again.
    view->click();
    EXPECT_FALSE(view->isEnabled());
    EXPECT_EQ(filter->Cell(demands::FilterCell::Warehouse)->text().toStdString(), warehouse);
    EXPECT_EQ(filter->Cell(demands::FilterCell::Name)->text().toStdString(), goods[0].Cells[demands::column::NameGood]);
    ASSERT_FALSE(sales.List().Rows().empty());
    for (const demands::SaleDemandRow& row : sales.List().Rows())
        EXPECT_EQ(row.Cells[demands::column::Warehouse], warehouse);

    // Deleting the second line leaves the first and the third, so the third moves to index 1.
    purchase.PurchaseGrid().selectRow(1);
    Window().findChild<QPushButton*>("btnDelFilter")->click();
    ASSERT_EQ(purchase.List().Lines().size(), 2u);
    EXPECT_EQ(purchase.List().Lines()[1].Goods.Name, goods[2].Cells[demands::column::NameGood]);
    // The prices follow the next pricing, as the total the block is made at.
    purchase.sgListBuyWarehouseSelectCell(warehouseRow());

    // When the client code dialog opens, its first client is chosen and the dialog accepted.
    test_support::WhenShown<entry::TFAddClientCode> identify([](entry::TFAddClientCode& dialog) {
        dialog.findChild<QComboBox*>("cbClient")->setCurrentIndex(0);
        dialog.accept();
    });
    auto* makeBlock = Window().findChild<QPushButton*>("btnAddBuyBlock");
    ASSERT_TRUE(makeBlock->isEnabled());
    makeBlock->click();
    // The demo's block left in editing by the firm's other trader.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Есть блоки на покупку долго находящиеся на редактировании!!!");
    // Making the block empties the purchase list and switches to the blocks tab, with the new
    // block last, selected and remembered.
    EXPECT_TRUE(purchase.List().Lines().empty());
    EXPECT_EQ(Tabs().currentIndex(), static_cast<int>(MainTab::Blocks));
    const blocks::BlocksTab& tab = Window().BlockBook().Tab();
    ASSERT_FALSE(tab.Lists().BuyBlocks().empty());
    const blocks::BuyBlockRow& made = tab.Lists().BuyBlocks().back();
    EXPECT_EQ(tab.BuyGrid().SelectedRow(), static_cast<int>(tab.Lists().BuyBlocks().size()) - 1);
    EXPECT_EQ(tab.Lists().RememberedBuyBlock(), made.Id);
    EXPECT_TRUE(made.Own && made.InEdit);
    // The block holds two demands, one per remaining line.
    EXPECT_EQ(tab.Lists().BuyDemands().size(), 2u);
    Screenshot("blocks-buyer");

    // A seller of the firm holding the warehouse sees the block once it is submitted.
    const int madeId = made.Id;
    // An admin command submits the block, which takes it out of editing.
    Admin({"submit-block", std::to_string(madeId)});
    // While "Торги" is active the refresh cycle reloads it, and the countdown runs each second.
    clock.Advance(20s);
    const blocks::BuyBlockRow& submitted = tab.Lists().BuyBlocks().back();
    ASSERT_EQ(submitted.Id, madeId);
    EXPECT_FALSE(submitted.InEdit);
    // SecondsOf reads the remaining time of a submitted block; one more second on the clock must
    // lower it by exactly one.
    const std::optional<int> left = blocks::SecondsOf(submitted.Time);
    ASSERT_TRUE(left && *left > 0) << submitted.Time;
    clock.Advance(1s);
    EXPECT_EQ(blocks::SecondsOf(tab.Lists().BuyBlocks().back().Time), *left - 1);
    state::SessionValues sellerSession;
    FakeScheduler sellerClock{core::DateTime::Now()};
    // A seller terminal built by hand, with its own files under separate folders of the temp dir
    // and its own clock.
    ExchangeEnvironment seller(exchange->BaseUrl(), "seller2", sellerSession, &sellerClock);
    app::TClientDataModule sellerStartup(
        seller, sellerSession, {dir.Path() / "seller" / "ardvion", dir.Path() / "seller" / "ardvion.ini", dir.Path() / "seller-config"});
    ASSERT_TRUE(sellerStartup.DataModuleCreate());
    sellerClock.Advance(1s);
    seller.window->findChild<QTabWidget*>("pageControl")->setCurrentIndex(static_cast<int>(MainTab::Blocks));
    sellerClock.Advance(200ms);
    auto* cross = seller.window->findChild<QRadioButton*>("rbCrossBuyBlocks");
    // The counter choice for buy blocks must be visible to this seller.
    ASSERT_TRUE(cross->isVisibleTo(seller.window.get())) << "the buy side's counter choice is a seller's";
    cross->click();
    const auto& seen = seller.window->BlockBook().Tab().Lists().BuyBlocks();
    const auto shown = std::find_if(seen.begin(), seen.end(), [&](const blocks::BuyBlockRow& row) { return row.Id == madeId; });
    ASSERT_NE(shown, seen.end());
    EXPECT_FALSE(shown->Own);
    EXPECT_EQ(shown->Cross, 1);
    EXPECT_EQ(shown->Status, 7) << "on exposure";
    EXPECT_FALSE(shown->Time.empty());
    // The seller's window is saved only when ARDVION_SCREENSHOT names a folder.
    if (const char* folder = std::getenv("ARDVION_SCREENSHOT")) {
        QApplication::processEvents();
        seller.window->grab().save(QString::fromUtf8(folder) + "/blocks-seller.png");
    }
}

// The pages of "Торги" as a trader sees them in the window, at the default
// size and on a small screen: the buyer's terms page open for editing and a
// demand of his block, the seller's own warehouse beside his counter block and
// that block's terms.
TEST_F(MainWindowExchangeTest, TheBlockPagesOpenForBuyerAndSellerAtBothSizes)
{
    ASSERT_TRUE(StartUp("demo", "buyer1"));
    clock.Advance(1s);
    Tabs().setCurrentIndex(static_cast<int>(MainTab::Blocks));
    clock.Advance(200ms);
    blocks::BlocksTab& tab = Window().BlockBook().Tab();
    const auto& buyBlocks = tab.Lists().BuyBlocks();
    // The buyer's own block in editing is selected so the edit button acts on it.
    const auto editing = std::find_if(buyBlocks.begin(), buyBlocks.end(),
                                      [](const blocks::BuyBlockRow& row) { return row.Own && row.InEdit; });
    ASSERT_NE(editing, buyBlocks.end()) << "the demo's buyer has a block in editing";
    tab.BuyGrid().selectRow(static_cast<int>(editing - buyBlocks.begin()));
    // Shoots the window at both sizes under the given page name.
    const auto shoot = [&](TFMain& window, const char* page) {
        for (const QSize size : {QSize(1180, 760), QSize(1024, 700)}) {
            // The picture waits for the window manager to frame the new size.
            const QSize frame = window.frameGeometry().size() - window.size();
            window.resize(size);
            (void)QTest::qWaitFor([&] { return window.frameGeometry().size() == size + frame; });
            QApplication::processEvents();
            const std::string name = std::string(page) + (size.width() == 1180 ? "-1180x760" : "-1024x700");
            test_support::Screenshot(window, name.c_str());
        }
    };

    Window().findChild<QPushButton*>("btnEditBuyBlock")->click();
    auto* terms = Window().findChild<QWidget*>("pageBuyBlockInfo");
    ASSERT_TRUE(terms->isVisible());
    // Terms with every wording and the remainder's boxes shown.
    const auto choose = [&](const char* box, const char* item) {
        auto* list = terms->findChild<QComboBox*>(box);
        // A null item picks the last entry of the list, otherwise the entry with that text.
        list->setCurrentIndex(item ? list->findText(QString::fromUtf8(item)) : list->count() - 1);
    };
    choose("cbDeliveryCondition", nullptr);
    choose("cbDeliveryDays", "3");
    choose("cbDeliveryDayFrom", nullptr);
    choose("cbPrepayPercent", "30");
    choose("cbPrepayDays", "5");
    choose("cbRemainDays", nullptr);
    shoot(Window(), "blocks-buy-terms");
    // The terms page is closed before a demand of the block is opened.
    Window().findChild<QPushButton*>("btnCloseBuyBlockInfo")->click();
    tab.BuyDemandGrid().selectRow(0);
    Window().findChild<QPushButton*>("btnEditBuyDemandInBlock")->click();
    ASSERT_TRUE(Window().findChild<QWidget*>("pageBuyDemandInfo")->isVisible());
    shoot(Window(), "blocks-buy-demand");

    // A seller answers the buyer's block on exposure with a counter block of his
    // own and opens his warehouse with the first line taken into the filter.
    OtherTerminal seller;
    ASSERT_TRUE(StartTerminal("seller1", seller.session, &seller.clock, seller.environment));
    seller.clock.Advance(1s);
    seller.Window().findChild<QTabWidget*>("pageControl")->setCurrentIndex(static_cast<int>(MainTab::Blocks));
    seller.clock.Advance(200ms);
    blocks::BlocksTab& sellerTab = seller.Window().BlockBook().Tab();
    seller.Window().findChild<QRadioButton*>("rbCrossBuyBlocks")->click();
    const auto& answerable = sellerTab.Lists().BuyBlocks();
    // A buy block with status 7 is one the seller can answer.
    const auto exposed = std::find_if(answerable.begin(), answerable.end(),
                                      [](const blocks::BuyBlockRow& row) { return row.Status == 7; });
    ASSERT_NE(exposed, answerable.end()) << "a buy block on exposure to answer";
    const int answered = exposed->Id;
    sellerTab.BuyGrid().selectRow(static_cast<int>(exposed - answerable.begin()));
    // Clears earlier boxes and queues a yes for the confirmation the counter block asks for.
    boxes.boxes.clear();
    boxes.answers.push_back(true);
    seller.Window().findChild<QPushButton*>("btnAddSaleBlock")->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "Добавить встречный блок на продажу для " + std::to_string(answered) + " блока на покупку?");
    // The counter block is selected, own, in editing and tied to the answered buy block.
    const blocks::SaleBlockRow* counter = sellerTab.Lists().SelectedSaleBlock();
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(counter->Own && counter->InEdit);
    EXPECT_EQ(counter->BuyBlockId, answered);
    seller.Window().findChild<QPushButton*>("btnAddSaleDemandToBlock")->click();
    ASSERT_TRUE(seller.Window().findChild<QWidget*>("pageSelfWarehouse")->isVisible());
    sellerTab.BuyDemandGrid().selectRow(0);
    // Takes the selected demand's goods into the warehouse filter.
    seller.Window().findChild<QPushButton*>("btnSelectToFilter")->click();
    shoot(seller.Window(), "blocks-own-warehouse");
    seller.Window().findChild<QPushButton*>("btnEditSaleBlock")->click();
    ASSERT_TRUE(seller.Window().findChild<QWidget*>("pageSaleBlockInfo")->isVisible());
    shoot(seller.Window(), "blocks-sale-terms");
    // The seller's steps showed no box beyond the one confirmation.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// While a handler waits for a slow answer the window paints and its clock
// ticks; a click on a tab is dropped, not kept for later; the refresh falling
// due waits for the call's end instead of starting a second call; the cursor
// shows the wait.
TEST_F(MainWindowExchangeTest, ASlowAnswerKeepsTheWindowPaintingAndTakesNoInput)
{
    // Real time: the held answer blocks a real wait, and the window's own timers must keep ticking
    // through it.
    ASSERT_TRUE(StartUp("demo", "seller1", true));
    ASSERT_TRUE(test_support::ProcessUntil([&] { return Text("lbSessionState") == "ПЕРИОД ТОРГОВ"; }));
    // line sits under the terminal's wait, where answers are held; calls sits above it, where the
    // window's calls are recorded.
    SlowLine& line = *environment->line;
    SlowLine& calls = *environment->calls;
    QLabel& clockLabel = *Window().findChild<QLabel*>("lbExchangeTime");
    QTabBar& tabBar = *Tabs().tabBar();
    const int deposits = static_cast<int>(MainTab::Deposits);

    // What the test sees and does while the answer is held, from a timer of its
    // own (a timer that does not call the exchange goes on during the wait).
    int paints = 0;
    EventCounter paintCounter(clockLabel, QEvent::Paint);
    std::vector<std::string> clockShown;
    std::size_t callsBefore = 0;
    std::size_t callsBeforeRelease = 0;
    bool busyCursorShown = false;
    int tabAfterClick = -1;
    QTimer observer;
    // Runs every 5 ms while the handler waits, and acts only while an answer is held.
    QObject::connect(&observer, &QTimer::timeout, [&] {
        if (!line.Holding())
            return;
        const std::string shown = clockLabel.text().toStdString();
        // On its first held run it resets the paint count, clicks the deals tab, and notes which
        // tab is current right after the click.
        if (clockShown.empty()) {
            paintCounter.Reset();
            QTest::mouseClick(&tabBar, Qt::LeftButton, {}, tabBar.tabRect(static_cast<int>(MainTab::Deals)).center());
            tabAfterClick = Tabs().currentIndex();
        }
        if (clockShown.empty() || clockShown.back() != shown)
            clockShown.push_back(shown);
        // Notes whether the override cursor was ever the wait cursor during the hold.
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            busyCursorShown = busyCursorShown || cursor->shape() == Qt::WaitCursor;
        // Two ticks of the clock: a second and more has passed, far beyond the
        // refresh the change of tab brought near.
        if (clockShown.size() >= 3 && paintCounter.Count() > 0) {
            paints = paintCounter.Count();
            callsBeforeRelease = calls.Calls().size();
            line.Release();
        }
    });
    // singleShot runs the body from the event loop, as a window handler runs, and it goes through
    // WhenNotWaiting as the window's handlers do.
    QTimer::singleShot(0, &Window(), [&] {
        // A handler of the window: the change of tab brings the refresh near, and the deposits it
        // reloads itself come through the slow line.
        platform::WhenNotWaiting(&Window(), [&] {
            // The order matters: the hold is armed before RefreshDeposits, callsBefore is read
            // before its call, and the observer runs only while that call lasts.
            Tabs().setCurrentIndex(deposits);
            line.HoldNextAnswer();
            callsBefore = calls.Calls().size();
            observer.start(5);
            Window().RefreshDeposits();
            observer.stop();
        });
    });
    // Up to 30 s of event processing for the observer to release the answer.
    ASSERT_TRUE(test_support::ProcessUntil([&] { return callsBeforeRelease > 0; }, 30s));

    // Exactly one call, the deposits call, was recorded between arming the hold and releasing it.
    EXPECT_EQ(callsBeforeRelease, callsBefore + 1) << "a call started while another was under way";
    EXPECT_EQ(calls.Calls()[callsBefore], TradingOperation::GetFirmDepositInfo);
    EXPECT_GT(paints, 0);
    EXPECT_TRUE(busyCursorShown);
    // The click during the wait left the tab unchanged.
    EXPECT_EQ(tabAfterClick, deposits);
    for (const std::string& shown : clockShown)
        EXPECT_THAT(shown, MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));

    // The refresh held back comes once the call has ended; the click does not.
    ASSERT_TRUE(test_support::ProcessUntil([&] {
        const auto made = calls.Calls();
        return std::count(made.begin() + static_cast<std::ptrdiff_t>(callsBeforeRelease), made.end(),
                          TradingOperation::GetNewSessionTime) > 0;
    }));
    EXPECT_EQ(Tabs().currentIndex(), deposits);
    // The wait cursor is gone, and no two calls were ever under way at once.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(calls.MostAtOnce(), 1);
}

}  // namespace
}  // namespace ardvion::ui
