// The "Сделки" tab against the training exchange on the offscreen platform:
// paging, colours, the currency box, saved filters chosen with either mouse
// button, the goods information of a deal and its confirmations.

#include "deals/deals_model.h"
#include "deals/deals_tab.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/trading_client.h"
#include "state/reference_loaders.h"

#include "demands_test_support.h"
#include "recorded_documents.h"
#include "recorded_messages.h"
#include "sandbox_test_support.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace ardvion::deals {
namespace {

using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

// Records every status text and error-box text in one vector, in call order; error boxes get a
// "box: " prefix so the two kinds stay apart, and an empty vector means no call through the tab
// reported anything.
class StatusLine : public service::CallFeedback {
public:
    std::vector<std::string> texts;
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
    void ShowErrorBox(const std::string& text) override { texts.push_back("box: " + text); }
};

// Fixture that logs in as seller2 on a sandbox exchange, loads the reference data and builds the
// deals tab with its first page already loaded. Members are built in declaration order, so the
// exchange is running before the constructor body logs in, and the tab is destroyed first because
// it is declared last.
class DealsTabTest : public test_support::WidgetTest {
protected:
    // The order matters: the login yields the session key that the trading client needs, and the
    // reference data must be loaded before the tab is built because the tab's column headers come
    // from data.GoodsLabels.
    DealsTabTest()
    {
        service::LoginClient loginClient;
        loginClient.SetLoginURL(exchange.BaseUrl());
        const auto user = loginClient.LoginByPassword({"seller2", service::PasswordDigest("seller2"), "ardvion", "1.0.0.1"});
        client.SetBasePath(exchange.BaseUrl());
        client.SetCredentials({user.SessionKey, std::chrono::system_clock::now(), 0});
        // Set before the loaders and the tab are created, since both are given this session
        // object.
        session.SessionId = 1;
        state::ReferenceLoaders(calls, session, data).LoadAll();
        // The same recorded host fills both host slots, so host.events holds the timer events and
        // the dialogs in one sequence; documents are written under dir/VELT/ardvion, which the
        // confirmation test checks.
        tab = std::make_unique<DealsTab>(DealsContext{calls, session, data, host, host, dir.Path() / "VELT" / "ardvion"});
        // Sized and shown so the grid lays out real rows: clicks at visualRect centres and a
        // non-zero scroll position after selecting row 37 depend on this geometry.
        tab->resize(1200, 700);
        tab->show();
        tab->GetDeals();
    }

    // Looks a child up by object name and throws with that name instead of returning null, so a
    // renamed control fails the test with a readable message.
    template <class Widget> Widget& Control(const char* objectName)
    {
        auto* widget = tab->findChild<Widget*>(objectName);
        if (!widget)
            throw std::runtime_error(std::string("no control ") + objectName);
        return *widget;
    }
    // An out-of-range row or column gives an invalid index, whose data converts to an empty string
    // rather than failing.
    QString Cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return tab->Grid().model()->index(row, column).data(role).toString();
    }
    QString Label(const char* name) { return Control<QLabel>(name).text(); }

    // Declared first so the folder exists before the exchange database is created in it, and is
    // removed only after everything else has been destroyed.
    TempDir dir;
    SandboxProcess exchange{dir.Path() / "exchange.db", "demo"};
    service::TradingClient client;
    StatusLine status;
    // Built from client and status, which are declared above it and therefore already exist.
    service::CallPatterns calls{client, status};
    state::SessionValues session;
    core::ReferenceData data;
    demands::test_support::RecordedHost host;
    test_support::RecordedMessages boxes;
    test_support::RecordedDocuments opener;
    std::unique_ptr<DealsTab> tab;
};

// 120 deals in pages of 50: the first page holds rows 1 to 50, own rows have a yellow name and the
// others white, and a row without VAT shows "-" in both VAT cells but still has a deal sum.
TEST_F(DealsTabTest, PagesOwnDealsInYellowAndTheTotalInTheChosenCurrency)
{
    EXPECT_EQ(Label("lbDealsCount"), "120");
    QAbstractItemModel& model = *tab->Grid().model();
    ASSERT_EQ(model.rowCount(), 50);
    int own = 0, withoutVat = 0;
    for (int row = 0; row < 50; ++row) {
        const bool isOwn = model.index(row, 0).data(DealsModel::OwnRole).toBool();
        own += isOwn;
        EXPECT_EQ(model.index(row, ColNameGood).data(Qt::ForegroundRole).value<QColor>(),
                  isOwn ? QColor(Qt::yellow) : QColor(Qt::white));
        if (Cell(row, ColVatPercent) == "-") {
            ++withoutVat;
            EXPECT_EQ(Cell(row, ColVatSum), "-");
            EXPECT_FALSE(Cell(row, ColSumDeal).isEmpty());
        }
    }
    EXPECT_GT(own, 0);
    EXPECT_GT(withoutVat, 0);
    EXPECT_EQ(model.headerData(ColNameGood, Qt::Horizontal).toString(), QString::fromStdString(data.GoodsLabels[0]));

    QPushButton& left = Control<QPushButton>("btnDealsLeft");
    QPushButton& right = Control<QPushButton>("btnDealsRight");
    QTest::mouseClick(&left, Qt::LeftButton);
    EXPECT_EQ(Cell(0, ColNumber), "1") << "no page before the first";
    // Two pages forward: the first row numbers go 1, 51, 101, and the last page holds 120 - 100 =
    // 20 rows.
    QTest::mouseClick(&right, Qt::LeftButton);
    QTest::mouseClick(&right, Qt::LeftButton);
    EXPECT_EQ(Cell(0, ColNumber), "101");
    EXPECT_EQ(model.rowCount(), 20);
    // Paging past the end is ignored rather than prevented: the first row stays at 101 and the
    // button stays enabled.
    QTest::mouseClick(&right, Qt::LeftButton);
    EXPECT_EQ(Cell(0, ColNumber), "101") << "no page after the last";
    EXPECT_TRUE(right.isEnabled());

    // The box recomputes from the page; the next load shows the service's total.
    QComboBox& currency = Control<QComboBox>("cbValuta");
    currency.setCurrentText("USD");
    EXPECT_EQ(Label("lbDealsSum").toStdString(), PageTotalIn(tab->Book().Rows(), data, "USD").Text);
    tab->GetDeals();
    // Both sides give PageTotalIn the same rows, so the difference can only come from where the
    // label takes its amount after a load.
    EXPECT_NE(Label("lbDealsSum").toStdString(), PageTotalIn(tab->Book().Rows(), data, "USD").Text)
        << "the total of all 120 deals, not of the page";

    // The own-deals choice reloads from the first row; the count label equals the book's total,
    // and every row on the page is own.
    QTest::mouseClick(&Control<QRadioButton>("rbDealsSelf"), Qt::LeftButton);
    EXPECT_EQ(Cell(0, ColNumber), "1");
    EXPECT_EQ(Label("lbDealsCount").toInt(), tab->Book().Total());
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_TRUE(model.index(row, 0).data(DealsModel::OwnRole).toBool());
}

TEST_F(DealsTabTest, SavedFiltersApplyWithTheLeftButtonAndGoWithTheRight)
{
    // The first filter cell is the goods name; Return applies the filter. A lower-case value
    // matches names that begin with a capital letter.
    QLineEdit& name = *tab->findChild<QLineEdit*>("sgDealsFilterCell0");
    name.setText(QStringLiteral("труба"));
    QTest::keyClick(&name, Qt::Key_Return);
    const int filtered = Label("lbDealsCount").toInt();
    EXPECT_LT(filtered, 120);
    for (int row = 0; row < tab->Grid().model()->rowCount(); ++row)
        EXPECT_TRUE(Cell(row, ColNameGood).startsWith(QStringLiteral("Труба")));

    // Adding the same filter twice leaves one menu item, whose text takes the form "column=value;
    // ".
    QPushButton& add = Control<QPushButton>("btnFavDealsFilterAdd");
    QTest::mouseClick(&add, Qt::LeftButton);
    QTest::mouseClick(&add, Qt::LeftButton);
    QMenu& menu = Control<QMenu>("pmFavDealsFilter");
    ASSERT_EQ(menu.actions().size(), 1) << "the same filter is kept once";
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Наименование=труба; "));

    // Clearing restores all 120 deals and empties the cell, but the saved filter stays in the
    // menu.
    QTest::mouseClick(&Control<QPushButton>("btnDealsFilterClear"), Qt::LeftButton);
    EXPECT_EQ(Label("lbDealsCount"), "120");
    EXPECT_TRUE(name.text().isEmpty());

    // The menu must be visible before its item geometry and clicks mean anything; ProcessUntil
    // runs the event loop until the condition holds.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_support::ProcessUntil([&] { return menu.isVisible(); }));
    // Computed once and reused for the right click below, since the menu is popped up at the same
    // point with the same single item.
    const QPoint item = menu.actionGeometry(menu.actions()[0]).center();
    // The pointer is moved onto the item first, so the item is under it when the click is sent.
    QTest::mouseMove(&menu, item);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, item);
    EXPECT_EQ(name.text(), QStringLiteral("труба"));
    EXPECT_EQ(Label("lbDealsCount").toInt(), filtered) << "the left button applies the saved filter";

    QTest::mouseClick(&Control<QPushButton>("btnDealsFilterClear"), Qt::LeftButton);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_support::ProcessUntil([&] { return menu.isVisible(); }));
    QTest::mouseMove(&menu, item);
    // The right button on the item removes it from both the menu and the book's favourites, and
    // the count stays at 120 because the filter is not applied.
    QTest::mouseClick(&menu, Qt::RightButton, {}, item);
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_TRUE(tab->Book().Favourites().empty());
    EXPECT_EQ(Label("lbDealsCount"), "120") << "the right button deletes without applying";
}

TEST_F(DealsTabTest, GoodsInformationAndConfirmationsWithTimersStoppedAndStartedAgain)
{
    QTableView& grid = tab->Grid();
    const QModelIndex name = grid.model()->index(4, ColNameGood);
    // A single click first makes row 4 current, so the double click opens the information for that
    // deal.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(name).center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(name).center());
    EXPECT_EQ(host.shownInfo.lbNameGood, Cell(4, ColNameGood).toStdString());
    EXPECT_FALSE(host.shownInfo.lbDeliveryCondition.empty());
    // The information is shown between stopped timers, and afterwards all timers are started again
    // without a reload of the list.
    EXPECT_EQ(host.events, (std::vector<std::string>{"stop", "info: " + host.shownInfo.lbNameGood, "start all"}));

    host.events.clear();
    // One document for the selected row: exactly one file, which exists and sits in the tab's
    // documents folder, again between stopped and restarted timers.
    grid.selectRow(2);
    QTest::mouseClick(&Control<QPushButton>("btnCreateDealList"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(opener.opened[0]));
    EXPECT_EQ(opener.opened[0].parent_path(), dir.Path() / "VELT" / "ardvion");
    EXPECT_EQ(host.events, (std::vector<std::string>{"stop", "start all"}));

    opener.opened.clear();
    // The list for the whole page opens one document per own row in the book, so the count of
    // opened files must equal the count of own rows.
    QTest::mouseClick(&Control<QPushButton>("btnCreateDealsList"), Qt::LeftButton);
    int own = 0;
    for (const DealRow& row : tab->Book().Rows())
        own += row.Own;
    EXPECT_EQ(static_cast<int>(opener.opened.size()), own);
    EXPECT_TRUE(status.texts.empty()) << status.texts.front();
    EXPECT_TRUE(boxes.boxes.empty());
}

// Selecting row 37 of 50 scrolls the grid; a reload of the same page keeps the same row, the same
// deal id and the same scroll position.
TEST_F(DealsTabTest, ARefreshKeepsTheChosenDealAndANewPageStartsAtItsTop)
{
    QTableView& grid = tab->Grid();
    grid.selectRow(37);
    const int chosen = grid.currentIndex().data(DealsModel::DealIdRole).toInt();
    const int scrolled = grid.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    tab->GetDeals();
    EXPECT_EQ(grid.currentIndex().row(), 37);
    EXPECT_EQ(grid.currentIndex().data(DealsModel::DealIdRole).toInt(), chosen);
    EXPECT_EQ(grid.verticalScrollBar()->value(), scrolled);

    // Moving to the next page puts the current row back at 0, and that page starts at deal 51.
    QTest::mouseClick(&Control<QPushButton>("btnDealsRight"), Qt::LeftButton);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(Cell(0, ColNumber), "51");
}

// A saved filter chosen with the keyboard is applied and kept. The name cell is cleared after
// saving, so its text coming back shows that the filter was applied.
TEST_F(DealsTabTest, AKeyboardChoiceAfterARightClickBesideTheItemsAppliesTheFilter)
{
    QLineEdit& name = *tab->findChild<QLineEdit*>("sgDealsFilterCell0");
    name.setText(QStringLiteral("труба"));
    QTest::mouseClick(&Control<QPushButton>("btnFavDealsFilterAdd"), Qt::LeftButton);
    name.clear();
    QMenu& menu = Control<QMenu>("pmFavDealsFilter");
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_support::ProcessUntil([&] { return menu.isVisible(); }));
    // The right button released beside the menu chooses nothing and closes it.
    QTest::mouseClick(&menu, Qt::RightButton, {}, QPoint(menu.width() + 40, menu.height() + 40));
    ASSERT_TRUE(test_support::ProcessUntil([&] { return !menu.isVisible(); }));
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_support::ProcessUntil([&] { return menu.isVisible(); }));
    // Down highlights the only item and Return chooses it, the same choice the left button makes.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(tab->Book().Favourites().size(), 1u) << "kept, not deleted";
    EXPECT_EQ(name.text(), QStringLiteral("труба")) << "applied";
}

}  // namespace
}  // namespace ardvion::deals
