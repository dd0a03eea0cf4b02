// The sales tab against the training exchange: two traders logged in over
// real SOAP, each with his own session monitor driving the tab's reloads on a
// clock the test moves, and the real goods information dialog.

#include "core/decimal.h"
#include "core/upper_case.h"
#include "demands/demand_windows.h"
#include "demands/monitor_refresh.h"
#include "demands/sale_demands_grid.h"
#include "demands/sale_demands_model.h"
#include "demands/sale_demands_tab.h"
#include "entry/add_sale_demand.h"
#include "entry/edit_sale_demand.h"
#include "entry/info_good.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/trading_client.h"
#include "session/session_binding.h"

#include "demands_test_support.h"
#include "recorded_messages.h"
#include "sandbox_test_support.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace ardvion::demands {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

// The trading session every trader binds to in these scenarios.
constexpr int TradingSessionId = 1;

// One trader at his terminal: logged in, bound to the session, dictionaries
// loaded, the sales tab reloaded by his session monitor.
class Trader {
public:
    // Logs in with the login as its own password, binds to the session and loads the dictionaries
    // before the monitor starts, then wires the monitor's reload and clear to this trader's tab.
    // The one-second advance lets the first tick run, so the tab already holds rows when the
    // constructor returns.
    Trader(const std::string& baseUrl, const std::string& login)
    {
        service::LoginClient loginClient;
        loginClient.SetLoginURL(baseUrl);
        const service::TAuthorizedUserData user =
            loginClient.LoginByPassword({login, service::PasswordDigest(login), "ardvion", "1.0.0.1"});
        client.SetBasePath(baseUrl);
        client.SetCredentials({user.SessionKey, std::chrono::system_clock::now(), 0});
        session.SessionId = TradingSessionId;
        // The callback fails the test if binding fails, so later checks never run against an
        // unbound session.
        session::SessionBinding binding(calls, session, [] { FAIL() << "the session could not be bound"; });
        binding.SetSessionForTrader();
        binding.GetSalerBuyer();
        loaders.LoadAll();
        // The update flag passes straight through to GetSaleDemands, so a timer reload and a full
        // reload reach the tab as false and true.
        monitor.SetTabRefresh(session::MainTab::Warehouses,
                              {.Reload = [this](bool update) { tab.GetSaleDemands(update); },
                               .Clear = [this] { tab.ClearDemandGrids(); }});
        tab.resize(1180, 700);
        tab.show();
        monitor.FormCreate();
        monitor.StartRefreshTimer();
        clock.Advance(1s);
    }

    // Looks a child up by object name and throws with that name instead of returning null.
    template <class Widget> Widget& Control(const char* objectName)
    {
        auto* widget = tab.findChild<Widget*>(objectName);
        if (!widget)
            throw std::runtime_error(std::string("no control ") + objectName);
        return *widget;
    }
    // Fetches the filter row named "sgSaleFilter" and returns one of its line edits; there is no
    // check that the row exists.
    QLineEdit& FilterCell(FilterCell cell)
    {
        return *tab.findChild<SaleFilterRow*>("sgSaleFilter")->Cell(cell);
    }
    const std::vector<SaleDemandRow>& Rows() const { return tab.List().Rows(); }
    // Demand ids in the order the list holds them, used to find a row's position and to compare
    // pages.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const SaleDemandRow& row : Rows())
            ids.push_back(row.IdDemand);
        return ids;
    }
    QVariant Cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return tab.Grid().model()->index(row, column).data(role);
    }
    // Clicks 5 pixels inside the left edge of the column's section, halfway down the header.
    void ClickHeader(int column)
    {
        QHeaderView* header = tab.Grid().horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

    // Declaration order is construction order: client and feedback before calls, loaders before
    // the monitor, and the monitor before the refresh control and the tab that use it.
    service::TradingClient client;
    RecordedFeedback feedback;
    service::CallPatterns calls{client, feedback};
    state::SessionValues session;
    core::ReferenceData data;
    state::ReferenceLoaders loaders{calls, session, data};
    session::test_support::FakeScheduler clock{session::test_support::At(2024, 3, 5, 12, 0, 0)};
    SilentMonitorView view;
    // The fake scheduler fills both of the monitor's clock slots, so one Advance drives all of its
    // timers.
    session::SessionMonitor monitor{calls, session, loaders, view, clock, clock};
    MonitorRefreshControl refresh{monitor};
    QtDemandWindows windows{calls, session, data, nullptr};
    // The tab gets this trader's refresh control and windows, so its dialogs stop and restart this
    // trader's monitor only.
    SaleDemandsTab tab{{calls, session, data, refresh, windows}};
};

// Each test starts its own exchange with a named scenario; messages records the message boxes and
// supplies answers to confirmations.
class DemandsExchangeTest : public ardvion::test_support::WidgetTest {
protected:
    TempDir folder;
    ardvion::test_support::RecordedMessages messages;
    // Declared after folder, so the exchange process is destroyed before the folder holding its
    // database.
    std::unique_ptr<SandboxProcess> exchange;

    void Start(const char* scenario)
    {
        exchange = std::make_unique<SandboxProcess>(folder.Path() / "exchange.db", scenario);
    }
};

// Page sizes come from the session after login: 20 rows for the buyer and 36 for the seller, who
// also gets the sale buttons. The buyer logs in first, so his first page shows which demands he
// has already seen.
TEST_F(DemandsExchangeTest, TheSellersDemandIsHisOwnAndNewToTheBuyerUntilShown)
{
    Start("demo");
    Trader buyer(exchange->BaseUrl(), "buyer1");
    EXPECT_EQ(buyer.session.SaleDemandsPageSize, 20);
    EXPECT_EQ(buyer.view.saleDemandButtonsVisible, false);
    const auto shownToBuyer = buyer.Ids();

    Trader seller(exchange->BaseUrl(), "seller1");
    EXPECT_EQ(seller.session.SaleDemandsPageSize, 36);
    EXPECT_EQ(seller.view.saleDemandButtonsVisible, true) << "a seller in the trading period";
    ASSERT_EQ(seller.Rows().size(), 36u);
    EXPECT_EQ(seller.feedback.status, "");

    seller.Control<QRadioButton>("rbSaleSelf").click();
    ASSERT_FALSE(seller.Rows().empty());
    for (int row = 0; row < static_cast<int>(seller.Rows().size()); ++row) {
        EXPECT_TRUE(seller.Rows()[static_cast<std::size_t>(row)].IsOwn()) << row;
        EXPECT_EQ(seller.Cell(row, column::NameGood, Qt::ForegroundRole).value<QColor>(), QColor(Qt::yellow))
            << row;
        EXPECT_FALSE(seller.Cell(row, column::Warehouse).toString().isEmpty()) << "his own warehouse number";
    }
    EXPECT_TRUE(seller.Control<QPushButton>("btnDelDemandSale").isEnabled());
    // A demand of the seller's that was not on the buyer's first page is one the buyer has not
    // seen, so it should still carry the new mark.
    const auto unseen =
        std::find_if(seller.Rows().begin(), seller.Rows().end(), [&](const SaleDemandRow& row) {
            return std::find(shownToBuyer.begin(), shownToBuyer.end(), row.IdDemand) == shownToBuyer.end();
        });
    ASSERT_NE(unseen, seller.Rows().end());
    const SaleDemandRow own = *unseen;

    // The buyer looks for these goods: the seller's demand is there, new to him, not his.
    buyer.FilterCell(FilterCell::Name).setText(QString::fromStdString(std::string(own.Cells[column::NameGood])));
    buyer.FilterCell(FilterCell::Size).setText(QString::fromStdString(std::string(own.Cells[column::SizeGood])));
    buyer.FilterCell(FilterCell::Marka).setText(QString::fromStdString(std::string(own.Cells[column::Marka])));
    // Return in the last filled cell applies all three filter cells at once.
    QTest::keyClick(&buyer.FilterCell(FilterCell::Marka), Qt::Key_Return);
    const auto ids = buyer.Ids();
    const auto at = std::find(ids.begin(), ids.end(), own.IdDemand);
    ASSERT_NE(at, ids.end());
    const int row = static_cast<int>(at - ids.begin());
    EXPECT_FALSE(buyer.Rows()[static_cast<std::size_t>(row)].IsOwn());
    EXPECT_NE(NewMark(buyer.Cell(row, column::Marks, SaleDemandsModel::MarksRole).toUInt()), 0);
    EXPECT_EQ(buyer.Cell(row, column::NameGood, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));

    // The timer's reload finds nothing changed and keeps the rows as they are;
    // a full reload shows the demand as seen.
    buyer.clock.Advance(20s);
    // The 20 s advance triggers a timer reload (update false), the same interval as the second
    // reload in the monitor test; rows and marks stay as they were.
    EXPECT_EQ(buyer.Ids(), ids);
    EXPECT_NE(NewMark(buyer.Cell(row, column::Marks, SaleDemandsModel::MarksRole).toUInt()), 0);
    EXPECT_EQ(buyer.feedback.status, "");
    buyer.Control<QPushButton>("btnSaleRefresh").click();
    EXPECT_EQ(NewMark(buyer.Cell(row, column::Marks, SaleDemandsModel::MarksRole).toUInt()), 0);
}

TEST_F(DemandsExchangeTest, WithdrawingReloadsAtOnceAndTheDemandIsGoneForEveryone)
{
    Start("demo");
    Trader seller(exchange->BaseUrl(), "seller1");
    seller.Control<QRadioButton>("rbSaleSelf").click();
    const int allOwn = seller.tab.List().SaleDemandsAllCount();
    const SaleDemandRow own = seller.Rows().front();

    // First confirmation No, second Yes; the first click must leave the list unchanged.
    messages.answers = {false, true};
    seller.Control<QPushButton>("btnDelDemandSale").click();
    EXPECT_EQ(seller.Ids().front(), own.IdDemand) << "answered No";
    seller.Control<QPushButton>("btnDelDemandSale").click();
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[1].kind, "confirm");
    EXPECT_EQ(messages.boxes[1].text, "Снять продажу?");
    // The withdrawal message appears somewhere in the status history, but the last entry is empty
    // because a later tick cleared it.
    EXPECT_EQ(seller.feedback.statusHistory.back(), "") << "the tick that reloaded cleared the status line";
    EXPECT_NE(std::find(seller.feedback.statusHistory.begin(), seller.feedback.statusHistory.end(),
                        "Заявка № " + std::to_string(own.IdDemand) + " снята с торгов"),
              seller.feedback.statusHistory.end());
    // The seller's own count drops by exactly one and the id is gone from his page; the
    // server-information timer is still running afterwards.
    EXPECT_EQ(seller.tab.List().SaleDemandsAllCount(), allOwn - 1);
    const auto ids = seller.Ids();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), own.IdDemand), ids.end());
    EXPECT_TRUE(seller.monitor.ServerInfoTimer().Enabled());

    // A buyer who logs in after the withdrawal does not find the demand when filtering by its name
    // and size.
    Trader buyer(exchange->BaseUrl(), "buyer1");
    buyer.FilterCell(FilterCell::Name).setText(QString::fromStdString(std::string(own.Cells[column::NameGood])));
    buyer.FilterCell(FilterCell::Size).setText(QString::fromStdString(std::string(own.Cells[column::SizeGood])));
    buyer.Control<QPushButton>("btnSaleFilter").click();
    const auto buyerIds = buyer.Ids();
    EXPECT_EQ(std::find(buyerIds.begin(), buyerIds.end(), own.IdDemand), buyerIds.end());
}

// 40 demands in pages of 20: the first-row number goes from 1 to 21, the second page holds numbers
// 21 to 40, and it shares no id with the first page.
TEST_F(DemandsExchangeTest, FortyDemandsInPagesOfTwenty)
{
    Start("several-sessions");
    Trader buyer(exchange->BaseUrl(), "buyer1");
    ASSERT_EQ(buyer.Rows().size(), 20u);
    EXPECT_EQ(buyer.tab.List().SaleDemandsAllCount(), 40);
    EXPECT_EQ(buyer.Control<QLabel>("lbSaleCount").text(), "40");
    const auto firstPage = buyer.Ids();

    buyer.Control<QPushButton>("btnSaleRight").click();
    EXPECT_EQ(buyer.Control<QLabel>("lbCurSaleNumber").text(), "21");
    ASSERT_EQ(buyer.Rows().size(), 20u);
    EXPECT_EQ(buyer.Cell(0, column::Number).toString(), "21");
    EXPECT_EQ(buyer.Cell(19, column::Number).toString(), "40");
    const auto secondPage = buyer.Ids();
    for (int id : secondPage)
        EXPECT_EQ(std::find(firstPage.begin(), firstPage.end(), id), firstPage.end()) << id;

    // Moving right from 21 stays put, since 21 + 20 would pass the 40th demand; moving left twice
    // returns to the first page and then stays at 1.
    buyer.Control<QPushButton>("btnSaleRight").click();
    EXPECT_EQ(buyer.Ids(), secondPage) << "no page after the fortieth demand";
    EXPECT_EQ(buyer.Control<QLabel>("lbCurSaleNumber").text(), "21");
    buyer.Control<QPushButton>("btnSaleLeft").click();
    EXPECT_EQ(buyer.Ids(), firstPage);
    buyer.Control<QPushButton>("btnSaleLeft").click();
    EXPECT_EQ(buyer.Control<QLabel>("lbCurSaleNumber").text(), "1");
}

// Each header click cycles through ascending, descending and back to the original id order;
// SortKey follows the clicks.
TEST_F(DemandsExchangeTest, HeaderClicksSortAscendingDescendingThenNot)
{
    Start("several-sessions");
    Trader buyer(exchange->BaseUrl(), "buyer1");
    const auto unsorted = buyer.Ids();
    ASSERT_TRUE(std::is_sorted(unsorted.begin(), unsorted.end()));
    // Names are compared after UpperCase, so the checks hold for a sort that ignores letter case.
    const auto names = [&] {
        std::vector<std::string> texts;
        for (const SaleDemandRow& row : buyer.Rows())
            texts.push_back(core::UpperCase(row.Cells[column::NameGood]));
        return texts;
    };

    buyer.ClickHeader(column::NameGood);
    auto ascending = names();
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    EXPECT_EQ(buyer.tab.Grid().Header().SortKey(), 2);
    buyer.ClickHeader(column::NameGood);
    auto descending = names();
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
    EXPECT_NE(ascending.front(), descending.front());
    buyer.ClickHeader(column::NameGood);
    EXPECT_EQ(buyer.Ids(), unsorted);
    EXPECT_EQ(buyer.tab.Grid().Header().SortKey(), 0);

    // After the name column returns to unsorted, one click on the quantity column sorts it
    // ascending by decimal value rather than as text.
    buyer.ClickHeader(column::LotValue);
    std::vector<core::Decimal> quantities;
    for (const SaleDemandRow& row : buyer.Rows())
        quantities.push_back(core::ReadServiceDecimal(row.Cells[column::LotValue]));
    EXPECT_TRUE(std::is_sorted(quantities.begin(), quantities.end()));
}

TEST_F(DemandsExchangeTest, FiltersNarrowTheListAndDecideTheAddButton)
{
    Start("demo");
    Trader buyer(exchange->BaseUrl(), "buyer1");
    const int all = buyer.tab.List().SaleDemandsAllCount();

    // A lower-case part of a name matches case-insensitively, and "2000,5" with a decimal comma is
    // an upper bound on the price.
    buyer.FilterCell(FilterCell::Name).setText("арматура");
    buyer.FilterCell(FilterCell::Price).setText("2000,5");
    QTest::keyClick(&buyer.FilterCell(FilterCell::Price), Qt::Key_Return);
    const int filtered = buyer.tab.List().SaleDemandsAllCount();
    EXPECT_GT(filtered, 0);
    EXPECT_LT(filtered, all);
    for (const SaleDemandRow& row : buyer.Rows()) {
        EXPECT_NE(core::UpperCase(row.Cells[column::NameGood]).find("АРМАТУРА"), std::string::npos);
        EXPECT_LE(core::ReadServiceDecimal(row.Cells[column::Price]), *core::Decimal::Parse("2000.5"));
    }
    // The add button stays disabled while the filter has no size, unit or quantity.
    EXPECT_FALSE(buyer.Control<QPushButton>("btnFilters").isEnabled()) << "no size, unit or quantity";

    // The goods of the first row with a quantity: the buyer may add them.
    const SaleDemandRow first = buyer.Rows().front();
    // The name is lower-cased here too, so a case-insensitive match is needed for the add button
    // to be enabled.
    buyer.FilterCell(FilterCell::Name)
        .setText(QString::fromStdString(std::string(first.Cells[column::NameGood])).toLower());
    buyer.FilterCell(FilterCell::Size).setText(QString::fromStdString(std::string(first.Cells[column::SizeGood])));
    buyer.FilterCell(FilterCell::Unit).setText(QString::fromStdString(std::string(first.Cells[column::EdIzm])));
    buyer.FilterCell(FilterCell::Quantity).setText("1");
    buyer.FilterCell(FilterCell::Price).clear();
    QTest::keyClick(&buyer.FilterCell(FilterCell::Quantity), Qt::Key_Return);
    EXPECT_TRUE(buyer.Control<QPushButton>("btnFilters").isEnabled());

    // Clearing disables the add button again, restores the full count and returns to the first row
    // number.
    buyer.Control<QPushButton>("btnSaleFilterClear").click();
    EXPECT_FALSE(buyer.Control<QPushButton>("btnFilters").isEnabled());
    EXPECT_EQ(buyer.tab.List().SaleDemandsAllCount(), all);
    EXPECT_EQ(buyer.Control<QLabel>("lbCurSaleNumber").text(), "1");
}

TEST_F(DemandsExchangeTest, AboutADemandInTheGoodsInformationDialog)
{
    Start("demo");
    Trader buyer(exchange->BaseUrl(), "buyer1");
    const auto rows = buyer.Rows();
    // Picks a row with VAT so the VAT labels have real values to compare.
    const auto vatRow = std::find_if(rows.begin(), rows.end(), [](const SaleDemandRow& row) {
        return row.Cells[column::VatPercent] != "-";
    });
    ASSERT_NE(vatRow, rows.end());
    const int row = static_cast<int>(vatRow - rows.begin());

    std::map<std::string, std::string> shown;
    bool timersStoppedMeanwhile = false;
    // Runs when the information dialog appears: it copies the labels, notes whether all three
    // timers are off at that moment, and closes the dialog.
    const ardvion::test_support::WhenShown<entry::TFInfoGood> reader([&](entry::TFInfoGood& dialog) {
        for (const char* label : {"lbNameGood", "lbSumACT", "lbACT", "lbValuta"})
            if (auto* value = dialog.findChild<QLabel*>(label))
                shown[label] = value->text().toStdString();
        timersStoppedMeanwhile = !buyer.monitor.SynchroTimer().Enabled() &&
                                 !buyer.monitor.ServerInfoTimer().Enabled() &&
                                 !buyer.monitor.UpdateNewInfoTimer().Enabled();
        dialog.accept();
    });
    const QPoint cell =
        buyer.tab.Grid().visualRect(buyer.tab.Grid().model()->index(row, column::Price)).center();
    // A single click first makes the row current, so the double click opens the dialog for that
    // row.
    QTest::mouseClick(buyer.tab.Grid().viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(buyer.tab.Grid().viewport(), Qt::LeftButton, {}, cell);

    EXPECT_TRUE(timersStoppedMeanwhile);
    EXPECT_EQ(shown["lbNameGood"], vatRow->Cells[column::NameGood]);
    // The dialog adds " %" to the VAT percent and the currency to the VAT sum, as ReadDemandInfo
    // does.
    EXPECT_EQ(shown["lbACT"], std::string(vatRow->Cells[column::VatPercent]) + " %");
    EXPECT_EQ(shown["lbSumACT"], std::string(vatRow->Cells[column::VatSum]) + " " + std::string(vatRow->Cells[column::Valuta]));
    // All three timers run again once the dialog has closed.
    EXPECT_TRUE(buyer.monitor.SynchroTimer().Enabled());
    EXPECT_TRUE(buyer.monitor.ServerInfoTimer().Enabled());
    EXPECT_TRUE(buyer.monitor.UpdateNewInfoTimer().Enabled());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DemandsExchangeTest, TheSellersFormsOpenWithTheTimersStoppedAndEditingMarksTheDemandForOthers)
{
    Start("demo");
    Trader seller(exchange->BaseUrl(), "seller1");
    Trader buyer(exchange->BaseUrl(), "buyer1");
    seller.Control<QRadioButton>("rbSaleSelf").click();
    const SaleDemandRow own = seller.tab.List().Selected();
    ASSERT_TRUE(own.IsOwn());

    int goodsRows = 0;
    bool stopped = false;
    {
        const ardvion::test_support::WhenShown<entry::TFAddSaleDemand> closer(
            [&](entry::TFAddSaleDemand& form) {
                goodsRows = form.findChild<QTableWidget*>("sgSaleGoods")->rowCount();
                stopped =
                    !seller.monitor.ServerInfoTimer().Enabled() && !seller.monitor.SynchroTimer().Enabled();
                form.reject();
            });
        seller.Control<QPushButton>("btnAddSaleDemand").click();
    }
    // The add form lists the seller's goods, more than one row, and is opened with the timers
    // stopped; they run again after it is rejected.
    EXPECT_GT(goodsRows, 1) << "the seller's goods lots";
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(seller.monitor.ServerInfoTimer().Enabled());
    EXPECT_TRUE(seller.monitor.UpdateNewInfoTimer().Enabled());

    // While the seller corrects his demand the buyer sees it in editing; closing releases it.
    buyer.FilterCell(FilterCell::Name).setText(QString::fromStdString(std::string(own.Cells[column::NameGood])));
    // Filtering the buyer's list by the demand's name and size puts it on his page.
    buyer.FilterCell(FilterCell::Size).setText(QString::fromStdString(std::string(own.Cells[column::SizeGood])));
    buyer.Control<QPushButton>("btnSaleFilter").click();
    // Throws if the demand is not on the buyer's page, so a missing row fails the test outright
    // instead of reading another row's mark.
    const auto editMarkForBuyer = [&] {
        const auto ids = buyer.Ids();
        const auto at = std::find(ids.begin(), ids.end(), own.IdDemand);
        if (at == ids.end())
            throw std::runtime_error("the demand is not on the buyer's page");
        return EditMark(
            buyer.Cell(static_cast<int>(at - ids.begin()), column::Marks, SaleDemandsModel::MarksRole)
                .toUInt());
    };
    EXPECT_EQ(editMarkForBuyer(), 0);
    int markedMeanwhile = 0;
    {
        const ardvion::test_support::WhenShown<entry::TFEditSaleDemand> closer(
            [&](entry::TFEditSaleDemand& form) {
                // While the edit form is open, the buyer's full reload shows the edit mark on the
                // demand.
                buyer.Control<QPushButton>("btnSaleRefresh").click();
                markedMeanwhile = editMarkForBuyer();
                form.reject();
            });
        seller.Control<QPushButton>("btnEditSaleDemand").click();
    }
    EXPECT_NE(markedMeanwhile, 0);
    // After the form is rejected, a further reload shows the mark cleared.
    buyer.Control<QPushButton>("btnSaleRefresh").click();
    EXPECT_EQ(editMarkForBuyer(), 0);
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
}  // namespace ardvion::demands
