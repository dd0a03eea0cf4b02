/*
 * Tests for offering trading sessions, choosing one in a dialog, binding the trader to the chosen
 * session and reading the trader's side. The fixture wires a scripted service and recorded
 * feedback into the call patterns, and the binding uses those together with the session values.
 * The binding's termination callback only counts calls, so the tests can check the path that ends
 * the program without ending it. Each test scripts answers per operation, calls the code, then
 * checks the request text, the session values and what the feedback recorded.
 */
#include "session/session_binding.h"
#include "session/session_offers.h"
#include "session/sessions_dialog.h"

#include "session_test_support.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ardvion::session {
namespace {

using namespace session::test_support;
using state::TraderSide;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Separates the fields of a request, as the expected request texts below show; each request ends
// in '#'.
constexpr char DEL = '\x7F';

// One GetSessions record, with its fields in the given order.
std::string Session(const char* id, const char* name, const char* type)
{
    return Record({{"NAME_SESSION", name}, {"ID_SESSION", id}, {"ID_SESSION_TYPE", type}});
}

// Members are initialised in declaration order, so calls is built after the service and feedback
// it refers to, and binding is built after calls and session.
class SessionChoiceTest : public ardvion::test_support::WidgetTest {
protected:
    ScriptedService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    int terminations = 0;
    // The binding calls this to end the program; here each call only adds one to the count.
    SessionBinding binding{calls, session, [this] { ++terminations; }};
};

TEST_F(SessionChoiceTest, OnlyWarehouseTradingSessionsAreOffered)
{
    service.Answer(TradingOperation::GetSessions, Session("3", "Лесоматериалы", "3") +
                                                      Session("7", "Металлопродукция - прокат", "5") +
                                                      Session("9", "", "5") + Session("11", "Зерно", "x"));
    // OfferSessions returns the offers and also writes the chosen one into session, which the
    // checks further down rely on.
    const std::vector<SessionOffer> offers = OfferSessions(service, session);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].ItemText(), "7 - Металлопродукция - прокат");
    EXPECT_EQ(offers[1].ItemText(), "9 - ???");
    // The request carries only the section.
    EXPECT_EQ(service.LastRequest(TradingOperation::GetSessions), "ID_SECTION=1#");
    // The last offer stands chosen, so a single one needs no dialog.
    EXPECT_EQ(session.SessionId, 9);
    EXPECT_EQ(session.SessionName, "???");
    // A name keeps its own " - ".
    EXPECT_EQ(SessionNameOfItem(offers[0].ItemText()), "Металлопродукция - прокат");
}

TEST_F(SessionChoiceTest, NothingIsOfferedWhenTheServiceCannotSay)
{
    // A refusal, a service fault, a transport error and an answer with no type-5 session must all
    // give an empty offer list.
    const std::function<void()> failures[] = {
        [&] { service.Refuse(TradingOperation::GetSessions, "Торговые сессии не найдены", 6); },
        [&] { service.Fault(TradingOperation::GetSessions, "Access violation"); },
        [&] { service.Unreachable(TradingOperation::GetSessions); },
        [&] { service.Answer(TradingOperation::GetSessions, Session("3", "Лесоматериалы", "3")); },
    };
    for (const auto& failure : failures) {
        failure();
        EXPECT_THAT(OfferSessions(service, session), IsEmpty());
    }
    // No session was chosen, and none of the failures put anything on the status line.
    EXPECT_EQ(session.SessionId, -1);
    EXPECT_THAT(feedback.statusHistory, IsEmpty());

    // Without a section, OfferSessions must not call the service at all.
    session.SectionId = -1;
    service.calls.clear();
    EXPECT_THAT(OfferSessions(service, session), IsEmpty());
    EXPECT_THAT(service.calls, IsEmpty());
}

TEST_F(SessionChoiceTest, TheDialogTakesTheChosenSession)
{
    service.Answer(TradingOperation::GetSessions,
                   Session("7", "Металлопродукция - прокат", "5") + Session("9", "Трубы", "5"));
    // One run confirms with the input button and one leaves with the exit button.
    for (const bool confirm : {true, false}) {
        // Each run starts from fresh values, so a choice from the first run cannot carry into the
        // second.
        session = state::SessionValues{};
        TFSessions dialog(service, session);
        // Init returns the number of offers that were loaded into the combo box.
        ASSERT_EQ(dialog.Init(), 2);
        auto* sessions = dialog.findChild<QComboBox*>("cbSessions");
        ASSERT_NE(sessions, nullptr);
        // The combo starts at the first item, even though OfferSessions chose the last one.
        EXPECT_EQ(sessions->currentIndex(), 0);
        // ShowModal blocks, so the choice and the click are queued to run once its event loop is
        // running.
        QTimer::singleShot(0, &dialog, [&] {
            sessions->setCurrentIndex(0);
            dialog.findChild<QPushButton*>(confirm ? "btnInput" : "btnExit")->click();
        });
        // ShowModal returns true for the input button and false for the exit button.
        EXPECT_EQ(dialog.ShowModal(), confirm);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Выбор торговой сессии");
        if (confirm) {
            EXPECT_EQ(session.SessionId, 7);
            EXPECT_EQ(session.SessionName, "Металлопродукция - прокат");
        }
    }
}

// On success the binding sends the section and the session, and it neither shows an error nor ends
// the program.
TEST_F(SessionChoiceTest, BindingRequestsTheChosenSession)
{
    session.SessionId = 17;
    service.Answer(TradingOperation::SetSessionForTrader, "");
    EXPECT_TRUE(binding.SetSessionForTrader());
    EXPECT_EQ(service.LastRequest(TradingOperation::SetSessionForTrader),
              std::string("ID_SECTION=1") + DEL + "ID_SESSION=17#");
    EXPECT_EQ(terminations, 0);
    EXPECT_THAT(feedback.errorBoxes, IsEmpty());
}

// Each failure puts its reason between two fixed lines of one error box and ends the program, so
// three failures give three terminations.
TEST_F(SessionChoiceTest, AFailedBindingEndsTheProgramWithItsReason)
{
    session.SessionId = 17;
    const std::pair<std::function<void()>, const char*> failures[] = {
        {[&] {
             service.Refuse(TradingOperation::SetSessionForTrader, "Трейдер не допущен к торговой сессии");
         },
         "Трейдер не допущен к торговой сессии"},
        {[&] { service.Fault(TradingOperation::SetSessionForTrader, "Сессия закрыта"); }, "Сессия закрыта"},
        {[&] { service.Unreachable(TradingOperation::SetSessionForTrader); },
         "Не удалось соединиться с сервером"},
    };
    for (const auto& [failure, reason] : failures) {
        failure();
        EXPECT_FALSE(binding.SetSessionForTrader());
        EXPECT_EQ(feedback.errorBoxes.back(), std::string("Не удалось подключиться к сессии.\r\nПричина: ") +
                                                  reason + "\r\nПрограмма будет завершена!");
    }
    EXPECT_EQ(terminations, 3);
}

// With no session chosen, both calls stop before reaching the service and each puts the same
// status line.
TEST_F(SessionChoiceTest, WithoutASessionNothingIsAsked)
{
    EXPECT_FALSE(binding.SetSessionForTrader());
    EXPECT_FALSE(binding.GetSalerBuyer());
    EXPECT_THAT(service.calls, IsEmpty());
    EXPECT_THAT(feedback.statusHistory, ElementsAre("Не выбрана сессия", "Не выбрана сессия"));
    EXPECT_EQ(terminations, 0);
}

// BUYER_STATE "1" means buyer with a page of 20. Any other value, or a missing field, means seller
// with a page of 36.
TEST_F(SessionChoiceTest, TheSideDecidesThePageSize)
{
    session.SessionId = 17;
    struct Case {
        std::string response;
        TraderSide side;
        int pageSize;
    };
    const Case cases[] = {
        {Record({{"BUYER_STATE", "1"}}), TraderSide::Buyer, 20},
        {Record({{"BUYER_STATE", "0"}}), TraderSide::Seller, 36},
        {Record({{"BUYER_STATE", "3"}}), TraderSide::Seller, 36},
        {Record({{"ID_SESSION", "17"}}), TraderSide::Seller, 36},
    };
    for (const Case& c : cases) {
        service.Answer(TradingOperation::GetSalerBuyerState, c.response);
        EXPECT_EQ(binding.GetSalerBuyer(), c.side);
        // BuyerState keeps the side's enum value as an int.
        EXPECT_EQ(session.BuyerState, static_cast<int>(c.side));
        EXPECT_EQ(session.SaleDemandsPageSize, c.pageSize);
    }
    EXPECT_EQ(SideLabel(TraderSide::Buyer), "Покупатель");
    EXPECT_EQ(SideLabel(TraderSide::Seller), "Продавец");

    // A refusal keeps the side as it is and says why.
    service.Answer(TradingOperation::GetSalerBuyerState, Record({{"BUYER_STATE", "1"}}));
    // The buyer side is set first, so the refusal below can be seen to keep 1 rather than fall
    // back to seller.
    binding.GetSalerBuyer();
    service.Refuse(TradingOperation::GetSalerBuyerState, "Нет данных о трейдере");
    EXPECT_FALSE(binding.GetSalerBuyer());
    EXPECT_EQ(feedback.status, "Нет данных о трейдере");
    EXPECT_EQ(session.BuyerState, 1);
}

}  // namespace
}  // namespace ardvion::session
