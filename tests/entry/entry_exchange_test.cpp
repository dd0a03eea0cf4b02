// The sale demand form and the editing form against the training exchange: a
// seller logged in by password places a demand from one of his goods lots and
// corrects another, joining two lots into it.

#include "entry/add_sale_demand.h"
#include "entry/edit_sale_demand.h"

#include "entry_test_support.h"
#include "ui_test_support.h"
#include "recorded_messages.h"
#include "screenshot.h"
#include "sandbox_test_support.h"

#include "core/version.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/soap_value.h"
#include "service/trading_client.h"
#include "state/reference_loaders.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace ardvion::entry {
namespace {

using namespace test_support;
using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

// Members are built in declaration order. The temporary folder exists before the sandbox starts on
// a database inside it, and trading and feedback exist before calls, which holds both.
class EntryExchangeTest : public ardvion::test_support::WidgetTest {
protected:
    TempDir folder;
    SandboxProcess exchange{folder.Path() / "exchange.db", "demo"};
    service::TradingClient trading;
    RecordedFeedback feedback;
    service::CallPatterns calls{trading, feedback};
    state::SessionValues session;
    core::ReferenceData data;
    ardvion::test_support::RecordedMessages messages;

    // Logs the demo seller in, binds him to the session and loads the dictionaries.
    void SetUp() override
    {
        // Login runs through its own client against the sandbox URL. Only the returned session key
        // goes on to authorise the trading client and the session values.
        service::LoginClient login;
        login.SetLoginURL(exchange.BaseUrl());
        const service::TAuthorizedUserData user = login.LoginByPassword(
            {"seller1", service::PasswordDigest("seller1"), "{ardvion}", std::string(core::FileVersion())});
        // The time and the local UTC offset come from the same instant, so the credentials cannot
        // mix two moments.
        const auto now = std::chrono::system_clock::now();
        trading.SetBasePath(exchange.BaseUrl());
        trading.SetCredentials({user.SessionKey, now, service::LocalUtcOffsetMinutes(now)});
        session.SessionKey = user.SessionKey;

        // The first session listed for section 1 is used. The -1 default makes the next assertion
        // fail if ID_SESSION is missing.
        const std::string sessions = Ask(TradingOperation::GetSessions, "ID_SECTION=1#");
        session.SessionId = core::DecodeResponse(sessions)[0].Int("ID_SESSION", -1);
        ASSERT_GT(session.SessionId, 0);
        // The trader is bound to the session before the dictionaries load, since the loaders work
        // with this session.
        Ask(TradingOperation::SetSessionForTrader, SessionRequest());
        state::ReferenceLoaders(calls, session, data).LoadAll();
        // Any status message recorded while loading counts as a failure.
        ASSERT_EQ(feedback.statusHistory, std::vector<std::string>{}) << "the dictionaries load";
    }

    // more must begin with its own field separator. With session 17 and more "<sep>PRICE=5", the
    // readable request is "ID_SECTION=1|ID_SESSION=17|PRICE=5#".
    std::string SessionRequest(const std::string& more = "") const
    {
        return "ID_SECTION=1" + std::string(1, core::FieldSeparator) +
               "ID_SESSION=" + std::to_string(session.SessionId) + more + "#";
    }

    // A refused call records a non-fatal failure naming the operation and the exchange's text, yet
    // still returns the response.
    std::string Ask(TradingOperation op, const std::string& request)
    {
        const service::TradingReply reply = trading.CallText(op, request);
        EXPECT_TRUE(reply.Result) << service::OperationName(op) << ": " << reply.ErrMsg;
        return reply.Response;
    }

    // The seller's own demands as the list shows them, by ID_DEMAND: LOT_VALUE and EDIT.
    std::map<int, std::pair<std::string, int>> OwnDemands()
    {
        const std::string fs(1, core::FieldSeparator);
        // The request asks for up to 1000 of the seller's own demands starting at the first. A
        // repeated ID_DEMAND keeps the last record read.
        const service::SaleDemandsReply reply = trading.GetMetalSaleDemands(SessionRequest(
            fs + "CUR_DEMAND=1" + fs + "COUNT_DEMANDS=1000" + fs + "SELF_DEMAND=1" + fs + "UPDATE=1"));
        std::map<int, std::pair<std::string, int>> demands;
        for (const core::Record record : core::DecodeResponse(reply.Response))
            demands[record.Int("ID_DEMAND")] = {std::string(record.Value("LOT_VALUE")), record.Int("EDIT")};
        return demands;
    }

};

TEST_F(EntryExchangeTest, SellerPlacesADemandFromALotThatHasACounterDemand)
{
    // The same plain session request as the goods list the opener would pass to Init.
    const std::string goods = Ask(TradingOperation::GetMetalAllGoods, SessionRequest());
    TFAddSaleDemand form(calls, session, data);
    form.Init(goods);
    form.resize(1100, 720);
    form.show();
    auto* grid = form.findChild<QTableWidget*>("sgSaleGoods");
    auto* quantity = form.findChild<QLineEdit*>("edDemandValue");
    auto* price = form.findChild<QLineEdit*>("edPrice");

    // A lot some buyer already asks for: the exchange answers the check of
    // counter demands for the lot at its own price.
    int row = 0;
    // Each row is selected so the form loads its lot; a box would mean the lot was refused. The
    // check uses the lot id kept under UserRole and the price the form shows. The first lot whose
    // check succeeds stops the loop and stays current.
    for (; row < grid->rowCount(); ++row) {
        grid->setCurrentCell(row, 1);
        ASSERT_TRUE(messages.boxes.empty()) << messages.boxes.at(0).text;
        const std::string fs(1, core::FieldSeparator);
        const std::string check =
            "ID_GOOD=" + grid->item(row, 0)->data(Qt::UserRole).toString().toStdString() + fs +
            SessionRequest(fs + "PRICE=" + price->text().toStdString());
        if (trading.CallText(TradingOperation::GetMetalCrossDemand, check).Result)
            break;
    }
    ASSERT_LT(row, grid->rowCount()) << "the demo exchange has counter demands for the seller's goods";
    EXPECT_FALSE(form.findChild<QWidget*>("lbDeliveryCondition")->property("text").toString().isEmpty())
        << "the lot's stored terms are preselected";
    ardvion::test_support::Screenshot(form, "sale-demand-form");

    // Taken before saving, so the count can grow by exactly one.
    const std::map<int, std::pair<std::string, int>> before = OwnDemands();
    // Typed with a comma; the stored LOT_VALUE below is "1.5".
    quantity->setText("1,5");
    form.findChild<QPushButton*>("btnSave")->click();
    // A counter demand shows one box, yet the demand is still accepted and saved.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Есть встречная заявка!");
    ASSERT_EQ(form.result(), QDialog::Accepted) << feedback.status;

    const std::map<int, std::pair<std::string, int>> after = OwnDemands();
    EXPECT_EQ(after.size(), before.size() + 1);
    ASSERT_TRUE(after.count(form.SavedDemandId()));
    EXPECT_EQ(after.at(form.SavedDemandId()).first, "1.5");
}

TEST_F(EntryExchangeTest, SellerCorrectsADemandJoiningTwoLots)
{
    // A demand offered in parts: the other parts of its lot can join it.
    int demandId = 0;
    // Own demands are tried in ascending id. The first whose editing answer holds at least two
    // records is taken. This request is built by hand and carries no section.
    for (const auto& [id, listed] : OwnDemands()) {
        const std::string fs(1, core::FieldSeparator);
        const std::string lots = Ask(TradingOperation::GetMetalSaleDemands4Edit,
                                     "ID_SESSION=" + std::to_string(session.SessionId) + fs +
                                         "ID_DEMAND=" + std::to_string(id) + "#");
        if (core::DecodeResponse(lots).RecordCount() >= 2) {
            demandId = id;
            break;
        }
    }
    ASSERT_GT(demandId, 0) << "the demo exchange offers some lots in parts";

    // Held by pointer so the form can be destroyed before the final list is read.
    auto form = std::make_unique<TFEditSaleDemand>(calls, session, data);
    ASSERT_TRUE(form->Init(demandId, 24))
        << (messages.boxes.empty() ? feedback.status : messages.boxes[0].text);
    form->resize(1100, 720);
    form->show();
    // Layout runs before the height is compared with the 720 it was given.
    QApplication::processEvents();
    EXPECT_EQ(form->height(), 720) << "the wordings do not stretch the form beyond the size it was given";
    // Opening the form marks the demand on the exchange with EDIT=1.
    EXPECT_EQ(OwnDemands().at(demandId).second, 1) << "the demand is marked as being edited";

    auto* lots = form->findChild<QTableWidget*>("sgJoinDemands");
    auto* quantity = form->findChild<QLineEdit*>("edDemandValue");
    // The dereferences assume the shown texts parse. Column 3 holds each lot's quantity, and
    // column 0 holds the lot's demand id under UserRole.
    const core::Decimal own = *core::ParseUserDecimal(quantity->text().toStdString());
    const core::Decimal first = *core::ParseUserDecimal(lots->item(0, 3)->text().toStdString());
    const core::Decimal second = *core::ParseUserDecimal(lots->item(1, 3)->text().toStdString());
    const int firstId = lots->item(0, 0)->data(Qt::UserRole).toInt();
    // A click at the centre of column 0 ticks each row. With 10 t own and lots of 5 t and 2.5 t,
    // the quantity becomes 17.5.
    for (int row : {0, 1})
        QTest::mouseClick(lots->viewport(), Qt::LeftButton, {},
                          lots->visualRect(lots->model()->index(row, 0)).center());
    EXPECT_EQ(quantity->text().toStdString(), (own + first + second).ToShortestString());
    EXPECT_EQ(OwnDemands().at(firstId).second, 1) << "a ticked lot is marked too";
    // 30 % prepayment shows the prepayment days, and the form stays where it was.
    auto* prepay = form->findChild<QComboBox*>("cbPrepayPercent");
    const int thirty = prepay->findText("30");
    ASSERT_GE(thirty, 0);
    // Geometries are saved before the change, so the form's width and the quantity's left edge can
    // be compared afterwards.
    const QRect before = form->geometry();
    const QRect quantityBefore = quantity->geometry();
    prepay->setCurrentIndex(thirty);
    QApplication::processEvents();
    EXPECT_TRUE(form->findChild<QWidget*>("cbPrepayDays")->isVisible());
    EXPECT_EQ(form->geometry().width(), before.width());
    EXPECT_EQ(quantity->geometry().left(), quantityBefore.left()) << "nothing moves sideways";
    auto* wording = form->findChild<QLabel*>("lbUslOpl");
    // heightForWidth is the height the label needs at its current width to show all lines.
    EXPECT_GE(wording->height(), wording->heightForWidth(wording->width())) << "every line of the wording shows";
    ardvion::test_support::Screenshot(*form, "edit-sale-demand-form-30-percent");

    form->findChild<QPushButton*>("btnSave")->click();
    ASSERT_EQ(form->result(), QDialog::Accepted)
        << (messages.boxes.empty() ? feedback.status : messages.boxes.back().text);
    // Destroying the form first means the list below sees the state after the save.
    form.reset();

    const std::map<int, std::pair<std::string, int>> demands = OwnDemands();
    EXPECT_EQ(demands.at(demandId).first, (own + first + second).ToShortestString());
    EXPECT_EQ(demands.at(demandId).second, 0) << "no mark is left";
    EXPECT_EQ(demands.count(firstId), 0u) << "the joined lot is no longer offered on its own";
}

TEST_F(EntryExchangeTest, EscapeFromTheEditingFormLeavesNoDemandLocked)
{
    // The smallest own demand id. The list must not be empty.
    const int demandId = OwnDemands().begin()->first;
    TFEditSaleDemand form(calls, session, data);
    ASSERT_TRUE(form.Init(demandId, 24));
    form.show();
    EXPECT_EQ(OwnDemands().at(demandId).second, 1);
    // Escape rejects the dialog, and the edit mark is cleared on the exchange as well.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(OwnDemands().at(demandId).second, 0);
}

}  // namespace
}  // namespace ardvion::entry
