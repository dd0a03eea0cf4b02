// Tab walks every dialog in reading order: left to right, top to bottom, with
// the buttons that close it last.

#include "directory/path_loader_connection.h"
#include "directory/path_loader_menu.h"
#include "entry/add_client_code.h"
#include "entry/add_sale_demand.h"
#include "entry/edit_sale_demand.h"
#include "entry/info_good.h"
#include "login/client_login_dialog.h"
#include "messages/message_board_windows.h"
#include "session/sessions_dialog.h"

#include "entry_test_support.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ardvion::ui {
namespace {

using entry::test_support::Record;
using entry::test_support::RecordedFeedback;
using entry::test_support::ScriptedService;
using service::TradingOperation;

// Lists no certificate containers, so the login dialog has no certificate to offer and the
// password login is the one the test selects.
class NoCertificates : public login::CertificateListing {
public:
    std::vector<login::CertificateEntry> ContainersWithCertificates() override { return {}; }
};

// The object names of the controls Tab visits from the one focused first, once round.
std::vector<std::string> TabWalk(QWidget& window)
{
    // Showing and activating the window, then waiting until it is active, lets
    // QApplication::focusWidget report the control the dialog focuses first.
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    std::vector<std::string> walk;
    QWidget* first = QApplication::focusWidget();
    // The walk stops when focus comes back to the first control or leaves every widget, and after
    // 40 stops at most, so a focus chain that never returns to its start cannot loop forever.
    for (QWidget* focused = first; focused && walk.size() < 40;) {
        // Tab stepping through the links of one text is one stop.
        if (walk.empty() || walk.back() != focused->objectName().toStdString())
            walk.push_back(focused->objectName().toStdString());
        // Tab goes to the focused widget itself, and the new focus is read back from the
        // application after the key has been handled.
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        if (focused == first)
            break;
    }
    return walk;
}

class DialogTabOrderTest : public test_support::WidgetTest {
public:
    ScriptedService service;
    RecordedFeedback feedback;
    // Declared after service and feedback because members are initialised in declaration order and
    // calls refers to both.
    service::CallPatterns calls{service, feedback};
    core::ReferenceData data = entry::test_support::SampleData();
    state::SessionValues session = entry::test_support::SampleSession();

    void SetUp() override
    {
        // A goods record with its terms. It answers GetGoodInfo directly, and GetGoodByDemand
        // behind a record holding ID_DEMAND 77, so the editing case that loads demand 77 finds
        // these goods.
        const std::string good = Record({{"ID_GOOD", "11"},
                                         {"NAME_GOOD", "Швеллер"},
                                         {"STANDART", "ГОСТ 8240-97"},
                                         {"SIZE_GOOD", "10П"},
                                         {"MARKA", "Ст3сп"},
                                         {"LOT_VALUE", "10"},
                                         {"LOT_ED_IZM", "т"},
                                         {"PRICE", "2140"},
                                         {"VALUTA", "BYN"},
                                         {"LOCATION", "г. Минск"},
                                         {"ID_USL_POST", "2"},
                                         {"DELIVERY_DAYS", "15"},
                                         {"DELIVERY_DAY_FROM", "2"},
                                         {"PREPAY_PERCENT", "30"},
                                         {"PREPAY_DAYS", "5"},
                                         {"REMAIN_DAYS", "10"}});
        service.Answer(TradingOperation::GetGoodInfo, good);
        service.Answer(TradingOperation::GetGoodByDemand, Record({{"ID_DEMAND", "77"}}) + good);
        service.Answer(TradingOperation::GetMetalSaleDemands4Edit,
                       Record({{"ID_DEMAND", "501"}, {"LOT_VALUE", "5"}}));
        // The counter-demand lookup is refused with a message and a code, so the editing form
        // meets a refusal there while it opens.
        service.Refuse(TradingOperation::GetMetalCrossDemand, "Встречных заявок нет", 6);
        service.Answer(TradingOperation::SetEditStatus, "");
        service.Answer(TradingOperation::FinishEditDemand, "");
        // Two sessions, which the session choice case checks through Init returning 2.
        service.Answer(
            TradingOperation::GetSessions,
            Record({{"NAME_SESSION", "Прокат"}, {"ID_SESSION", "7"}, {"ID_SESSION_TYPE", "5"}}) +
                Record({{"NAME_SESSION", "Трубы"}, {"ID_SESSION", "9"}, {"ID_SESSION_TYPE", "5"}}));
    }
};

// A dialog shown as its opener shows it, walked once round; the walk is taken
// before the dialog goes.
struct DialogCase {
    const char* name;
    // Builds, shows and disposes of its own dialog, returning the object names Tab visited.
    std::function<std::vector<std::string>(DialogTabOrderTest&)> walk;
    // The expected walk, in reading order, with the closing buttons last.
    std::vector<std::string> order;
};

// Takes ownership so the dialog is destroyed as soon as its walk has been returned, before the
// next case shows its own.
template <class Dialog> std::vector<std::string> Walked(std::unique_ptr<Dialog> dialog)
{
    return TabWalk(*dialog);
}

TEST_F(DialogTabOrderTest, TabFollowsTheReadingOrder)
{
    const std::vector<DialogCase> dialogs = {
        {"login by password",
         [](DialogTabOrderTest&) {
             // The dialog gets a connection, the empty certificate listing and an unavailable
             // signer; the test waits until it has settled on a login mode before clicking.
             auto dialog = std::make_unique<login::TfmClientLogin>(
                 login::LoginConnection{"{APP}", "1.0.0.1", "http://127.0.0.1:9", {}, {}},
                 std::make_shared<NoCertificates>(), std::make_shared<login::UnavailableSigner>());
             dialog->show();
             EXPECT_TRUE(test_support::ProcessUntil(
                 [&] { return dialog->LoginMode() != login::TLoginMode::lmUndefined; }));
             // Clicked as the trader clicks it: the radio he chose is the one Tab visits.
             QTest::mouseClick(dialog->findChild<QRadioButton*>("RadioButtonLoginByPassword"),
                               Qt::LeftButton);
             // Both fields get text before the walk, which starts at the user name, goes through
             // the buttons, and ends on the chosen radio.
             for (const char* edit : {"EditLoginByPasswordUserName", "EditLoginByPasswordUserPassword"})
                 QTest::keyClicks(dialog->findChild<QLineEdit*>(edit), "seller1");
             return Walked(std::move(dialog));
         },
         {"EditLoginByPasswordUserName", "EditLoginByPasswordUserPassword", "ButtonLogin", "ButtonCancel",
          "RadioButtonLoginByPassword"}},
        {"connection after a failure",
         [](DialogTabOrderTest&) {
             // The connection dialog is modal, so its walk is taken inside the WhenShown callback
             // while Execute runs; rejecting it there lets Execute return with the walk filled.
             directory::TfmPathLoaderConnection dialog(
                 {.Setup = {.Caption = "ardvion",
                            .Endpoints = {"http://127.0.0.1:9/scripts/PathLoaderSrv.dll"},
                            .ConnectionDelay = 0,
                            .AllowSetProxy = true,
                            .SoftwareID = "",
                            .MenuID = "",
                            .SystemProxy = ""},
                  .Proxy = {},
                  .CAFile = "",
                  .Proxies = {}});
             std::vector<std::string> walk;
             const test_support::WhenShown<directory::TfmPathLoaderConnection> user([&](auto& shown) {
                 // Active while the failure comes, as on a desktop: the hidden "Прервать" hands its focus on.
                 shown.activateWindow();
                 EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
                 // Waits until the attempt has failed and the dialog is no longer in process, so
                 // the walk sees the controls of the error state.
                 EXPECT_TRUE(test_support::ProcessUntil([&] {
                     return shown.Logic().Mode() == directory::ConnectionMode::Error && !shown.InProcess();
                 }));
                 walk = TabWalk(shown);
                 shown.reject();
             });
             dialog.Execute();
             return walk;
         },
         {"btnRetry", "edtProxyServer", "btnProxyMenu", "edtProxyUser", "edtProxyPassword", "reTips"}},
        {"connection choice",
         [](DialogTabOrderTest&) {
             return Walked(std::make_unique<directory::TfmPathLoaderMenu>(
                 "ardvion", std::vector<std::string>{"Первый", "Второй"}));
         },
         {"btnConnection0", "btnConnection1"}},
        {"session choice",
         [](DialogTabOrderTest& test) {
             auto dialog = std::make_unique<session::TFSessions>(test.service, test.session);
             // Init returns the number of sessions it loaded, here the two from SetUp.
             EXPECT_EQ(dialog->Init(), 2);
             return Walked(std::move(dialog));
         },
         {"cbSessions", "btnInput", "btnExit"}},
        {"sale demand",
         [](DialogTabOrderTest& test) {
             auto form = std::make_unique<entry::TFAddSaleDemand>(test.calls, test.session, test.data);
             form->Init(Record({{"ID_GOOD", "11"},
                                {"NAME_GOOD", "Швеллер"},
                                {"SIZE_GOOD", "10П"},
                                {"MARKA", "Ст3сп"},
                                {"LOT_VALUE", "10"},
                                {"LOT_ED_IZM", "т"},
                                {"PRICE", "2140"},
                                {"VALUTA", "BYN"}}));
             // Resized before the walk so the order is taken at one fixed layout.
             form->resize(1100, 720);
             return Walked(std::move(form));
         },
         // The caret starts in the goods filter.
         {"sgSaleFilter", "sgSaleGoods", "edDemandValue", "edPrice", "cbDeliveryDays", "cbDeliveryDayFrom",
          "cbPrepayPercent", "mmAddInformation", "btnSave", "btnCancel", "btnSaleFilter",
          "btnSaleFilterClear"}},
        {"editing",
         [](DialogTabOrderTest& test) {
             auto form = std::make_unique<entry::TFEditSaleDemand>(test.calls, test.session, test.data);
             // Init loads demand 77, whose goods SetUp supplied; the walk then includes the join
             // grid before the buttons.
             EXPECT_TRUE(form->Init(77, 24));
             form->resize(1100, 720);
             return Walked(std::move(form));
         },
         {"edDemandValue", "edPrice", "cbDeliveryDays", "cbDeliveryDayFrom", "cbPrepayPercent",
          "cbPrepayDays", "cbRemainDays", "mmAddInformation", "sgJoinDemands", "btnSave", "btnCancel"}},
        {"client code",
         [](DialogTabOrderTest& test) { return Walked(std::make_unique<entry::TFAddClientCode>(test.data)); },
         {"cbClient", "cbBranch", "cbFinanceSource", "RzBitBtn3", "RzBitBtn1"}},
        {"goods information",
         [](DialogTabOrderTest& test) { return Walked(std::make_unique<entry::TFInfoGood>(test.data)); },
         {"lbInformation", "btnClose"}},
        {"notices",
         [](DialogTabOrderTest&) {
             return Walked(
                 std::make_unique<messages::TfmMessageBoard>("Объявления", "Торги начнутся в 10:00"));
         },
         {"btnClose"}},
    };
    for (const DialogCase& dialog : dialogs) {
        // SCOPED_TRACE names the case in any failure, since all cases share one expectation line.
        SCOPED_TRACE(dialog.name);
        EXPECT_EQ(dialog.walk(*this), dialog.order);
    }
}

}  // namespace
}  // namespace ardvion::ui
