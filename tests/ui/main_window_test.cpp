/*
 * Tests the main trading window against a scripted service and a fake clock. The fixture scripts
 * answers to the session-time, deposit and reset operations and builds the window with them, a
 * termination counter and the clock. Each test then drives the window through start-up, clock
 * advances or user actions, and reads labels, tabs, grids and message boxes by object name. The
 * FakeScheduler is both the clock and the timer source, so timer-driven refreshes run only when a
 * test calls Advance. RecordedMessages logs every box shown and hands out the scripted answers in
 * turn.
 */
#include "ui/main_window.h"

#include "demands/sale_demands_grid.h"
#include "demands/sale_demands_tab.h"
#include "demands/sale_grid_layout.h"

#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/terminal_style.h"
#include "session/deposits_grid.h"

#include "recorded_messages.h"
#include "session_test_support.h"
#include "temp_dir.h"
#include "ui_test_support.h"

#include <QAction>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ardvion::ui {
namespace {

using namespace std::chrono_literals;
using namespace session::test_support;
using session::MainTab;
using ::testing::ElementsAre;

// Builds the record that GetNewSessionTime returns for session 17, with its start at 10:00:00.
// Only the stage and the remaining time vary between tests.
std::string SessionAnswer(int stage, const char* timeOst = "0 01:30:00")
{
    // The stage picks the period the window shows. In these tests 24 is the trading period, 27 and
    // 30 change what the tabs' controls allow, and 20 closes the session and ends the program.
    return Record({{"ID_SESSION", "17"},
                   {"STOP", "0"},
                   {"STAGE", std::to_string(stage)},
                   {"START_TIME", "05/03/2024 10:00:00"},
                   {"ID_SESSION_TYPE", "5"},
                   {"ID_STATE", "0"},
                   {"TIME_OST", timeOst}});
}

// Builds one deposit record for GetFirmDepositInfo; two records concatenated read back as two grid
// rows. Amounts are text with a comma as the decimal separator, as in "1500,5".
std::string Deposit(const char* firm, const char* free, const char* locked, const char* excluded)
{
    // The excluded flag reaches the grid as ExcludedRole data on the client cell, not as visible
    // text.
    return Record({{"NAME_FIRM", firm},
                   {"NAME_CLIENT", ""},
                   {"NAME_CODE_VAL", "BYN"},
                   {"FREE_DEPOSIT", free},
                   {"LOCK_DEPOSIT", locked},
                   {"ID_FIRM", "3"},
                   {"IS_EXCLUDED_FROM_DEPOSIT_CTRL", excluded}});
}

class MainWindowTest : public test_support::WidgetTest {
protected:
    // Logs each message box with its kind and text, and supplies the answers a test sets in
    // messages.answers.
    test_support::RecordedMessages messages;
    // Answers or refuses each TradingOperation as scripted, and counts the calls so tests can
    // check how often one was made.
    ScriptedService service;
    // The window writes back into these values: TheWindowAdaptsToTheTradersSide reads
    // SaleDemandsPageSize from here after the side is known.
    state::SessionValues session = [] {
        state::SessionValues values;
        values.ProgramVersion = "1.0";
        values.SessionId = 17;
        values.SessionName = "Металлопродукция: учебная сессия";
        return values;
    }();
    core::ReferenceData data;
    // Local time starts at 9:00:00. The same object serves as Clock and Timers, so nothing fires
    // until Advance is called.
    FakeScheduler clock{At(2024, 3, 5, 9, 0, 0)};
    // Incremented by each call of the window's Terminate callback; tests use it to check that the
    // program was ended.
    int terminations = 0;
    std::unique_ptr<TFMain> window;

    void SetUp() override
    {
        // The exchange clock is counted in days, so 1.0 / 24 is one hour. At a local 9:00:00 the
        // window shows the exchange time 10:00:00.
        service.exchangeClock = [this] { return clock.Now().Days() + 1.0 / 24; };  // an hour ahead
        // Defaults that every test starts from: a trading-period session, one deposit and an empty
        // reply to the interface reset.
        service.Answer(TradingOperation::GetNewSessionTime, SessionAnswer(24));
        service.Answer(TradingOperation::GetFirmDepositInfo, Deposit("ОАО Металл", "1500,5", "500", "0"));
        service.Answer(TradingOperation::ResetInterface, "");
        window = std::make_unique<TFMain>(MainWindowContext{.Service = service,
                                                            .Session = session,
                                                            .Data = data,
                                                            .Terminate = [this] { ++terminations; },
                                                            .Clock = &clock,
                                                            .Timers = &clock});
    }

    // Looks a widget up by its objectName (a QLabel unless another type is given), and reports the
    // name if it is not found.
    template <class Widget = QLabel> Widget& Child(const char* objectName)
    {
        auto* child = window->findChild<Widget*>(objectName);
        EXPECT_NE(child, nullptr) << objectName;
        return *child;
    }
    std::string Text(const char* label) { return Child(label).text().toStdString(); }
    QTabWidget& Tabs() { return Child<QTabWidget>("pageControl"); }

    // Start-up's last steps: the refresh begins, the window shows.
    void StartUp()
    {
        // The deposit is fetched before the refresh timer starts, so the Deposits tab's visibility
        // is settled first. The one-second advance lets the due timers run, and the labels get
        // their first session answer.
        window->GetCurDeposit();
        window->StartRefreshTimer();
        window->Show();
        clock.Advance(1s);
    }
};

TEST_F(MainWindowTest, TheWindowAsCreated)
{
    EXPECT_EQ(window->windowTitle().toStdString(), "Ardvion : Версия - 1.0");
    // The exchange time is 9:00:00 plus the one-hour offset, read before any refresh has run.
    EXPECT_EQ(Text("lbExchangeTime"), "10:00:00");
    EXPECT_EQ(Text("lbExchangeDate"), "05.03.2024");
    EXPECT_EQ(Text("lbSessionState"), "___");
    EXPECT_EQ(Text("lbSessionRemaind"), "00:00:00");
    EXPECT_EQ(Text("lbCurrentState"), "___");
    EXPECT_FALSE(Child("lbSalerBuyerState").isVisibleTo(window.get()));
    EXPECT_FALSE(Child("lblSessionStartRemainder").isVisibleTo(window.get()));

    std::vector<std::string> captions;
    for (int tab = 0; tab < Tabs().count(); ++tab)
        captions.push_back(Tabs().tabText(tab).toStdString());
    EXPECT_THAT(captions, ElementsAre("    Склады     ", "      Торги     ", "   Сделки    ", "Сообщения",
                                      "  Задаток  "));
    // Hidden until GetCurDeposit has been called, which happens only in StartUp.
    EXPECT_FALSE(Tabs().isTabVisible(static_cast<int>(MainTab::Deposits)));
    EXPECT_EQ(Child<QAction>("FileExit").text().toStdString(), "В&ыход");

    window->SetCaption("ardvion 1.0 - Учебная биржа - Сессия №17 - Металлопродукция: учебная сессия");
    StartUp();
    EXPECT_EQ(window->windowTitle().toStdString(),
              "ardvion 1.0 - Учебная биржа - Сессия №17 - Металлопродукция: учебная сессия");
    EXPECT_EQ(Text("lbSessionName"), "Металлопродукция: учебная сессия");
    EXPECT_EQ(Text("lbSessionState"), "ПЕРИОД ТОРГОВ");
    // Taken from TIME_OST "0 01:30:00" in the default session answer.
    EXPECT_EQ(Text("lbSessionRemaind"), "01:30:00");
    EXPECT_EQ(Text("lblSessionStart"), "10:00:00");
    EXPECT_EQ(Text("lbCurrentState"), "");
    // Three seconds in all since creation give 10:00:03. The remaining time is counted down from
    // the answer read at the one-second tick: 01:30:00 − 2 s = 01:29:58.
    clock.Advance(2s);
    EXPECT_EQ(Text("lbExchangeTime"), "10:00:03");
    EXPECT_EQ(Text("lbSessionRemaind"), "01:29:58");
}

TEST_F(MainWindowTest, TheWindowAdaptsToTheTradersSide)
{
    // Two extra buttons on the Blocks tab show how registered side controls are hidden or shown.
    auto* buyersButton = new QPushButton("Купить блок", window->Tab(MainTab::Blocks));
    auto* sellersCheck = new QPushButton("Встречные", window->Tab(MainTab::Blocks));
    sellersCheck->hide();  // shown for sellers only
    // Each control is registered under the side it belongs to. Only the side that GetSalerBuyer
    // reports decides their visibility.
    window->SideControls().Of(state::TraderSide::Buyer).Add(buyersButton);
    window->SideControls().Of(state::TraderSide::Seller).Add(sellersCheck);

    // Unknown side: everything stays as built.
    service.Refuse(TradingOperation::GetSalerBuyerState, "Нет данных");
    // A refusal puts its text in lbCurrentState and leaves every control as it was built.
    window->GetSalerBuyer();
    EXPECT_EQ(Text("lbCurrentState"), "Нет данных");
    EXPECT_FALSE(buyersButton->isHidden());
    EXPECT_TRUE(sellersCheck->isHidden());
    EXPECT_FALSE(Child("lbSalerBuyerState").isVisibleTo(window.get()));

    // BUYER_STATE 2 is shown as the seller side, so the buyer's button is hidden and the seller's
    // control is shown.
    service.Answer(TradingOperation::GetSalerBuyerState, Record({{"BUYER_STATE", "2"}}));
    window->GetSalerBuyer();
    EXPECT_EQ(Text("lbSalerBuyerState"), "Продавец");
    EXPECT_TRUE(Child("lbSalerBuyerState").isVisibleTo(window.get()));
    EXPECT_TRUE(buyersButton->isHidden());
    EXPECT_FALSE(sellersCheck->isHidden());
    // The window stores the page size for this side in the shared session values; 36 is the value
    // expected here.
    EXPECT_EQ(session.SaleDemandsPageSize, 36);
}

TEST_F(MainWindowTest, PeriodRulesReachTheTabsControls)
{
    auto* newDemand = new QPushButton("Заявка на продажу", window->Tab(MainTab::Warehouses));
    auto* purchaseRefresh = new QPushButton("Обновить", window->Tab(MainTab::Warehouses));
    // Registration ties each button to the period rules for sale demands or purchase lists.
    window->SaleDemandButtons().Add(newDemand);
    window->PurchaseListButtons().Add(purchaseRefresh);
    StartUp();
    EXPECT_TRUE(newDemand->isVisibleTo(window.get()));
    EXPECT_TRUE(purchaseRefresh->isEnabled());

    // At stage 27 the sale-demand button stays visible, but the purchase list's refresh is
    // disabled.
    service.Answer(TradingOperation::GetNewSessionTime, SessionAnswer(27));
    // The test relies on at least one refresh tick within 20 s to pick up the new stage.
    clock.Advance(20s);
    EXPECT_TRUE(newDemand->isVisibleTo(window.get()));
    EXPECT_FALSE(purchaseRefresh->isEnabled());

    // At stage 30 the demand button is hidden, the state label's tooltip explains the view-only
    // rule, and both start-remainder labels appear.
    service.Answer(TradingOperation::GetNewSessionTime, SessionAnswer(30));
    clock.Advance(20s);
    EXPECT_FALSE(newDemand->isVisibleTo(window.get()));
    EXPECT_EQ(Child("lbSessionState").toolTip().toStdString(),
              "Продавцы, покупатели: только просмотр информации о заявках.");
    EXPECT_TRUE(Child("lblSessionStartRemainder").isVisibleTo(window.get()));
    EXPECT_TRUE(Child("lblSessionStartRemainder1").isVisibleTo(window.get()));
}

TEST_F(MainWindowTest, TheDepositTabFollowsTheReportedDeposits)
{
    StartUp();
    const int depositsTab = static_cast<int>(MainTab::Deposits);
    // Visible because the default deposit answer reported one firm.
    EXPECT_TRUE(Tabs().isTabVisible(depositsTab));

    // The trader opens it: it is filled at once.
    service.Answer(TradingOperation::GetFirmDepositInfo,
                   Deposit("ОАО Металл", "1500,5", "500", "0") + Deposit("ООО Прокат", "20", "0", "1"));
    // Opening the tab switches the server-info timer to the shorter TabChangeInterval. The 150 ms
    // advance is expected to cover that interval, so the grid is filled at once.
    Tabs().setCurrentIndex(depositsTab);
    EXPECT_EQ(window->Monitor().ServerInfoTimer().Interval(), session::TabChangeInterval);
    clock.Advance(150ms);
    auto& grid = Child<session::DepositsGrid>("sgDeposits");
    ASSERT_EQ(grid.rowCount(), 2);
    // "1500,5" is shown with a point and two decimals as 1500.50. The current amount is free minus
    // locked: 1500.50 − 500 = 1000.50.
    EXPECT_EQ(grid.item(0, session::DepositFree)->text().toStdString(), "1500.50");
    EXPECT_EQ(grid.item(0, session::DepositCurrent)->text().toStdString(), "1000.50");
    EXPECT_EQ(grid.item(1, session::DepositClient)->data(session::DepositsGrid::ExcludedRole).toInt(), 1);
    EXPECT_EQ(grid.horizontalHeaderItem(session::DepositLocked)->text().toStdString(),
              "Текущий заблокированный задаток");
    // Header text is navy, that is (0, 0, 128).
    EXPECT_EQ(grid.horizontalHeaderItem(0)->foreground().color(), QColor(0, 0, 128));

    // Nothing reported any more: the tab goes, and "Склады" is shown without a refresh of its own.
    service.Refuse(TradingOperation::GetFirmDepositInfo, "Нет данных о задатке", 6);
    clock.Advance(20s);
    EXPECT_FALSE(Tabs().isTabVisible(depositsTab));
    // With the open tab hidden, the current index falls back to Warehouses, and the timer returns
    // to the normal RefreshInterval.
    EXPECT_EQ(Tabs().currentIndex(), static_cast<int>(MainTab::Warehouses));
    EXPECT_EQ(window->Monitor().ServerInfoTimer().Interval(), session::RefreshInterval);
}

// The window's place and size, the column widths the trader dragged and his
// sort come back at the next start; the session's key is never written; a
// damaged file leaves the defaults.
TEST_F(MainWindowTest, TheTradersLayoutIsFoundAgainAtTheNextStart)
{
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "layout.ini";
    // A known key, so the written file can be searched for it after the window closes.
    session.SessionKey = "KEY-OF-THE-SESSION";
    // Each call builds a fresh window on the same layout file, like a new start of the program.
    const auto open = [&] {
        return std::make_unique<TFMain>(MainWindowContext{.Service = service,
                                                          .Session = session,
                                                          .Data = data,
                                                          .Terminate = [this] { ++terminations; },
                                                          .Clock = &clock,
                                                          .Timers = &clock,
                                                          .LayoutFile = file});
    };
    const auto saleGrid = [](TFMain& main) -> demands::SaleDemandsGrid& { return main.DemandBook().Tab().Grid(); };

    auto first = open();
    const QRect workArea = first->screen()->availableGeometry();
    // No layout file exists yet, so the window takes its default size, which must fit the screen's
    // work area.
    EXPECT_EQ(first->size(), first->size().boundedTo(workArea.size())) << "the first start fits the work area";
    first->show();
    first->setGeometry(30, 40, 900, 520);
    const QRect placed = first->geometry();  // no smaller than the window allows
    saleGrid(*first).horizontalHeader()->resizeSection(demands::column::NameGood, 333);
    // Emitting sectionClicked acts as a click on the SizeGood header, which sets the grid's sort.
    emit saleGrid(*first).horizontalHeader()->sectionClicked(demands::column::SizeGood);
    // Every other grid of the window is kept the same way.
    const std::vector<QString> otherGrids = {"sgDeposits", "sgDeals", "sgMessages", "sgListBuyBlocks"};
    // The other grids are found by object name. Column 2 of each is set to 211 and must come back
    // on the next start.
    const auto otherGrid = [](TFMain& main, const QString& name) {
        return main.findChild<QTableView*>(name);
    };
    for (const QString& name : otherGrids)
        otherGrid(*first, name)->horizontalHeader()->resizeSection(2, 211);
    // Closing asks for confirmation. Answering yes lets close() succeed.
    messages.answers = {true};  // "Завершить программу?"
    ASSERT_TRUE(first->close());
    // The layout is written by the time the window is destroyed, so the file is read only after
    // reset.
    first.reset();
    std::stringstream written;
    // Reads the whole file so the session key can be searched for anywhere in it.
    written << std::ifstream(file).rdbuf();
    EXPECT_EQ(written.str().find("KEY-OF-THE-SESSION"), std::string::npos) << written.str();

    auto second = open();
    EXPECT_EQ(second->geometry(), placed);
    EXPECT_EQ(saleGrid(*second).columnWidth(demands::column::NameGood), 333);
    EXPECT_EQ(saleGrid(*second).Header().SortKey(), demands::column::SizeGood);
    // The restored sort reaches both the header and the list options that order the demands.
    EXPECT_EQ(second->DemandBook().Tab().List().Options().SortKey, demands::column::SizeGood);
    for (const QString& name : otherGrids)
        EXPECT_EQ(otherGrid(*second, name)->columnWidth(2), 211) << name.toStdString();
    second.reset();

    // A damaged file: a width that is not a number and a sort key with no column of its own.
    std::ofstream(file, std::ios::trunc) << "[Columns]\nsgSaleDemands=2:wide\n[Choices]\nSaleSortKey=99\n";
    auto third = open();
    third->show();
    QApplication::processEvents();
    // The window falls back to a size that fits the work area.
    EXPECT_EQ(third->size(), third->size().boundedTo(workArea.size()));
    EXPECT_EQ(saleGrid(*third).Header().SortKey(), 0) << "no header sorts by column 99";
    // The expected width is the grid's own layout share for NameGood at the current viewport
    // width, raised to the column's minimum if smaller.
    const int share = demands::LayOutSaleGrid(saleGrid(*third).viewport()->width(), 0, 0)
                          .Columns[demands::column::NameGood];
    EXPECT_EQ(saleGrid(*third).columnWidth(demands::column::NameGood),
              std::max(share, third->DemandBook().Tab().Columns().MinimumWidth(demands::column::NameGood)));
}

TEST_F(MainWindowTest, F5RefreshesTheActiveTabAndAltOpensTheMenu)
{
    app.setStyle(new platform::TerminalStyle);
    StartUp();
    window->activateWindow();
    // Key events go to the focused window, so the test waits until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::size_t before = service.Count(TradingOperation::GetNewSessionTime);
    QTest::keyClick(window.get(), Qt::Key_F5);
    // F5 on the active tab makes exactly one more GetNewSessionTime request.
    EXPECT_EQ(service.Count(TradingOperation::GetNewSessionTime), before + 1);

    QMenuBar* menu = window->menuBar();
    EXPECT_EQ(menu->activeAction(), nullptr);
    // Pressing and releasing Alt on its own opens the menu bar on its first menu.
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(window.get(), Qt::Key_Alt);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "&Файл");
}

TEST_F(MainWindowTest, DepositColumnsTakeTheirShareOfTheWidth)
{
    // The first seven columns scale with the total width and are rounded. For example, 333 × 200 /
    // 1000 = 66.6 gives 67, and 333 × 50 / 1000 = 16.65 gives 17.
    EXPECT_EQ(session::DepositsGrid::ColumnWidths(1000),
              (std::vector<int>{30, 200, 200, 50, 140, 180, 150, 43}));
    EXPECT_EQ(session::DepositsGrid::ColumnWidths(333), (std::vector<int>{10, 67, 67, 17, 47, 60, 50, 8}));
    EXPECT_EQ(platform::FromTColor(platform::tcolor::Navy), QColor(0, 0, 128));
    EXPECT_EQ(platform::FromTColor(platform::tcolor::Yellow), QColor(255, 255, 0));
    // The colour value holds red in its lowest byte, so 0x0000FF is pure red, the reverse of the
    // RGB order.
    EXPECT_EQ(platform::FromTColor(0x0000FF), QColor(255, 0, 0));
}

TEST_F(MainWindowTest, ExitAsksFirst)
{
    StartUp();
    // The first confirmation is declined and the second accepted.
    messages.answers = {false, true};
    Child<QAction>("FileExit").trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(terminations, 0);
    // A declined exit changes nothing: the window stays open, and neither Terminate nor the
    // interface reset is called.
    EXPECT_EQ(service.Count(TradingOperation::ResetInterface), 0u);

    Child<QAction>("FileExit").trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(terminations, 1);
    // An accepted exit resets the interface once, hides the window and calls Terminate once.
    EXPECT_EQ(service.Count(TradingOperation::ResetInterface), 1u);
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[1].kind, "confirm");
    EXPECT_EQ(messages.boxes[1].text, "Завершить программу?");
}

TEST_F(MainWindowTest, AClosedSessionClosesTheWindow)
{
    StartUp();
    // Stage 20 is read at the next tick as a closed session. The window shows a warning, hides
    // itself and calls Terminate without asking first.
    service.Answer(TradingOperation::GetNewSessionTime, SessionAnswer(20));
    clock.Advance(20s);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, "warn");
    EXPECT_EQ(messages.boxes[0].text, "Торговая сессия закрыта. Программа будет завершена!");
}

}  // namespace
}  // namespace ardvion::ui
