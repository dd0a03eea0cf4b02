/*
 * Checks how a decoded demand record becomes label texts, and how DemandActions brackets each
 * server call with host events, against a scripted DemandsService and a RecordedHost.
 * ReadDemandInfo is fed records built by InfoRecord and its amounts are compared as formatted
 * strings. Each action test compares host.events with an expected sequence: "stop", then the
 * dialog or form, then either AfterModal (start, update new info, refresh) or "start all", which
 * has no reload. The last test runs a real SessionMonitor on a FakeScheduler through
 * MonitorRefreshControl to show what stopping, starting and refreshing do to its timers and
 * reloads.
 */
#include "demands/demand_actions.h"
#include "demands/monitor_refresh.h"
#include "demands/sale_demand_rows.h"

#include "demands_test_support.h"

#include <gtest/gtest.h>

namespace ardvion::demands {
namespace {

using namespace test_support;

// Builds one record with fixed goods fields, varying only the quantity, price, VAT percent and
// currency (BYN by default); values are in the service's text form, so "2,5" uses a decimal comma.
std::string InfoRecord(std::string lotValue, std::string price, std::string vatPercent,
                       std::string currency = "BYN")
{
    return Record({{"NAME_GOOD", "Швеллер"},
                   {"CODE_TNVED", "7216310000"},
                   {"STANDART", "ГОСТ 8240-97"},
                   {"OKSMT_MADE", "Беларусь"},
                   {"FIRM_MADE", "БМЗ"},
                   {"MARKA", "Ст3сп"},
                   {"SIZE_GOOD", "10П"},
                   {"LOT_VALUE", lotValue},
                   {"LOT_ED_IZM", "т"},
                   {"PRICE", price},
                   {"PRICE_ED_IZM", "т"},
                   {"ACT%", vatPercent},
                   {"VALUTA", currency},
                   {"LOCATION", "г. Минск"},
                   {"DELIVERY_CONDITION", "Франко-склад"},
                   {"ADD_USL_POST", "ст. Гомель"},
                   {"DELIVERY_PERIOD", "В течение 10 календарных дней"},
                   {"USL_OPL", "Оплата в течение 30 банковских дней по факту поставки"},
                   {"ID_FINANCE", "2"},
                   {"ADD_INFORMATION", "Резка в размер"}});
}

// Worked amounts: a quantity of 2,5 shows as "2.5 т", the cost is 2.5 × 100 = 250.00, 20 % VAT on
// that is 50.00, and the total with VAT is 300.00. The delivery text joins the condition and the
// extra point with a space, and ID_FINANCE 2 becomes the name the test reference data gives it.
TEST(DemandInfo, TextsAndAmounts)
{
    const core::ReferenceData data = TestReferenceData();
    const DemandInfo info =
        ReadDemandInfo(core::DecodeResponse(InfoRecord("2,5", "100", "20")).Joined(), data);
    EXPECT_EQ(info.lbNameGood, "Швеллер");
    EXPECT_EQ(info.lbCodeTNVED, "7216310000");
    EXPECT_EQ(info.lbNameFirm, "БМЗ");
    EXPECT_EQ(info.lbGoodValue, "2.5 т");
    EXPECT_EQ(info.lbStartPriceGood, "100.00 BYN за т");
    EXPECT_EQ(info.lbStartPriceGoodWithoutACT, "250.00 BYN");
    EXPECT_EQ(info.lbACT, "20 %");
    EXPECT_EQ(info.lbSumACT, "50.00 BYN");
    EXPECT_EQ(info.lbStartPriceGoodWithACT, "300.00 BYN");
    EXPECT_EQ(info.lbValuta, "BYN");
    EXPECT_EQ(info.lbDeliveryCondition, "Франко-склад ст. Гомель");
    EXPECT_EQ(info.lbFinancingSource, "Кредит банка");
    EXPECT_EQ(info.lbInformation, "Резка в размер");

    // An empty VAT percent shows "-" for both VAT cells, and the total with VAT equals the cost: 3
    // × 10.50 = 31.50.
    const DemandInfo noVat =
        ReadDemandInfo(core::DecodeResponse(InfoRecord("3", "10,5", "", "USD")).Joined(), data);
    EXPECT_EQ(noVat.lbACT, "-");
    EXPECT_EQ(noVat.lbSumACT, "-");
    EXPECT_EQ(noVat.lbStartPriceGood, "10.50 USD за т");
    EXPECT_EQ(noVat.lbStartPriceGoodWithoutACT, "31.50 USD");
    EXPECT_EQ(noVat.lbStartPriceGoodWithACT, "31.50 USD");

    // The cost with VAT adds the rounded VAT to the rounded cost: in whole BYR
    // 2.5 rounds to 2 (halves to even) and the VAT of 1 is added to that.
    const DemandInfo byr =
        ReadDemandInfo(core::DecodeResponse(InfoRecord("1", "2.5", "40", "BYR")).Joined(), data);
    // Rounding only the final sum would give 2.5 + 1 = 3.5, which rounds to 4, so "3 BYR" shows
    // that the rounded amounts are added.
    EXPECT_EQ(byr.lbStartPriceGoodWithoutACT, "2 BYR");
    EXPECT_EQ(byr.lbSumACT, "1 BYR");
    EXPECT_EQ(byr.lbStartPriceGoodWithACT, "3 BYR");

    // A record with only a financing id of 0: no financing name is found, and the quantity and
    // unit are both empty, leaving the single joining space.
    const DemandInfo bare =
        ReadDemandInfo(core::DecodeResponse(Record({{"ID_FINANCE", "0"}})).Joined(), data);
    EXPECT_EQ(bare.lbFinancingSource, "");
    EXPECT_EQ(bare.lbGoodValue, " ");
}

using Events = std::vector<std::string>;
// The host events every modal action ends with, in this order: timers started, new information
// requested, list reloaded.
const Events AfterModal = {"start", "update new info", "refresh"};

// Takes the first list by value and appends to that copy, so a shared list such as AfterModal is
// never changed.
Events Then(Events events, const Events& more)
{
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

// Fixture with a scripted service, recorded feedback and a recorded host; actions is declared last
// so everything it is given is already built. SetUp sets session 17 and stage 24, which show up in
// the requests and in the edit-form event.
class DemandActionsTest : public ::testing::Test {
protected:
    DemandsService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    core::ReferenceData data = TestReferenceData();
    RecordedHost host;
    DemandActions actions{calls, session, data, host, host};

    void SetUp() override
    {
        session.SessionId = 17;
        session.SessionStage = 24;
    }
};

// The request joins key=value pairs with "|" and ends with "#".
TEST_F(DemandActionsTest, AboutADemandShowsItsInformationBetweenStoppedTimers)
{
    service.Answer(TradingOperation::GetGoodByDemand, InfoRecord("2,5", "100", "20"));
    actions.AboutDemand(5);
    EXPECT_EQ(host.events, Then({"stop", "info: Швеллер"}, AfterModal));
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetGoodByDemand)),
              "ID_SECTION=1|ID_SESSION=17|ID_DEMAND=5#");
    EXPECT_EQ(host.shownInfo.lbSumACT, "50.00 BYN");

    // The blank row: nothing at all.
    host.events.clear();
    // NoDemand and 0 both stand for the blank row: no events and no second request, so the count
    // stays at 1.
    actions.AboutDemand(NoDemand);
    actions.AboutDemand(0);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(service.Count(TradingOperation::GetGoodByDemand), 1u);
}

TEST_F(DemandActionsTest, ARefusedOrFailedInformationStillRestartsAndReloads)
{
    // A refusal puts its text both in the status line and in an error box, shows no information,
    // and still runs the full AfterModal sequence.
    service.Refuse(TradingOperation::GetGoodByDemand, "Заявка № 5 не найдена");
    actions.AboutDemand(5);
    EXPECT_EQ(host.events, Then({"stop"}, AfterModal));
    EXPECT_EQ(feedback.status, "Заявка № 5 не найдена");
    EXPECT_EQ(feedback.errorBoxes, std::vector<std::string>{"Заявка № 5 не найдена"});

    host.events.clear();
    service.Unreachable(TradingOperation::GetGoodByDemand);
    // The transport error reaches the caller, but only after the timers have been restarted and
    // the list reloaded.
    EXPECT_THROW(actions.AboutDemand(5), service::TransportError);
    EXPECT_EQ(host.events, Then({"stop"}, AfterModal));
}

// Information for the block tab ends with "start all" and no reload, on success and on a thrown
// error alike.
TEST_F(DemandActionsTest, DemandInfoForTheBlockTabLeavesTheListAlone)
{
    service.Answer(TradingOperation::GetGoodByDemand, InfoRecord("1", "1", ""));
    actions.ShowDemandInfo(9);
    EXPECT_EQ(host.events, (Events{"stop", "info: Швеллер", "start all"}));

    host.events.clear();
    service.Unreachable(TradingOperation::GetGoodByDemand);
    EXPECT_THROW(actions.ShowDemandInfo(9), service::TransportError);
    EXPECT_EQ(host.events, (Events{"stop", "start all"}));
}

TEST_F(DemandActionsTest, WithdrawingAsksAndReloadsOnlyWhenDone)
{
    // No: nothing sent.
    actions.WithdrawDemand(5);
    EXPECT_EQ(host.events, Events{"confirm: Снять продажу?"});
    EXPECT_EQ(service.Count(TradingOperation::DelDemandById), 0u);

    host.events.clear();
    // host.answers gives one reply per confirmation; with no answers left the reply is No, as in
    // the first call.
    host.answers = {true};
    service.scripts[TradingOperation::DelDemandById] = [](const std::string&) {
        return service::TradingReply{
            .Result = true, .Response = "", .ErrMsg = "Заявка № 5 снята с торгов", .ErrCode = 0};
    };
    // A confirmed withdrawal does not stop the timers; it only asks for new information and
    // reloads, and the service's message goes to the status line.
    actions.WithdrawDemand(5);
    EXPECT_EQ(host.events, (Events{"confirm: Снять продажу?", "update new info", "refresh"}))
        << "timers keep running";
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::DelDemandById)),
              "ID_SECTION=1|ID_SESSION=17|ID_DEMAND=5#");
    EXPECT_EQ(feedback.status, "Заявка № 5 снята с торгов");
    EXPECT_TRUE(feedback.errorBoxes.empty());

    // Refused, whatever the Boolean says: the text in a box too, no reload.
    host.events.clear();
    host.answers = {true};
    service.scripts[TradingOperation::DelDemandById] = [](const std::string&) {
        return service::TradingReply{
            .Result = true, .Response = "", .ErrMsg = "Торги остановлены", .ErrCode = 1};
    };
    actions.WithdrawDemand(5);
    EXPECT_EQ(host.events, Events{"confirm: Снять продажу?"});
    EXPECT_EQ(feedback.errorBoxes, std::vector<std::string>{"Торги остановлены"});

    host.events.clear();
    // The blank row does not even ask for confirmation.
    actions.WithdrawDemand(NoDemand);
    EXPECT_TRUE(host.events.empty());
}

// Adding a sale demand first asks for the seller's goods, using only the section and session, and
// hands the reply text unchanged to the add form.
TEST_F(DemandActionsTest, ANewSaleDemandStartsFromTheSellersGoods)
{
    const std::string goods =
        Record({{"ID_GOOD", "31"}, {"PRICE", "10"}, {"VALUTA", "BYN"}}) + Record({{"ID_GOOD", "32"}});
    service.Answer(TradingOperation::GetMetalAllGoods, goods);
    actions.AddSaleDemand();
    EXPECT_EQ(host.events, Then({"stop", "add form"}, AfterModal));
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetMetalAllGoods)),
              "ID_SECTION=1|ID_SESSION=17#");
    EXPECT_EQ(host.shownGoods, goods);

    host.events.clear();
    // Error code 6 becomes an informational message instead of an error box; error code 2 goes to
    // the status line and one error box.
    service.Refuse(TradingOperation::GetMetalAllGoods, "Товар не найден", 6);
    actions.AddSaleDemand();
    EXPECT_EQ(host.events, Then({"stop", "inform: Нет товара на продажу!"}, AfterModal));
    EXPECT_TRUE(feedback.errorBoxes.empty());

    host.events.clear();
    service.Refuse(TradingOperation::GetMetalAllGoods, "Трейдер не является продавцом в торговой сессии", 2);
    actions.AddSaleDemand();
    EXPECT_EQ(host.events, Then({"stop"}, AfterModal));
    EXPECT_EQ(feedback.status, "Трейдер не является продавцом в торговой сессии");
    EXPECT_EQ(feedback.errorBoxes.size(), 1u);

    host.events.clear();
    // With a section id of -1 nothing happens, not even stopping the timers.
    session.SectionId = -1;
    actions.AddSaleDemand();
    EXPECT_TRUE(host.events.empty());
}

// Editing sends nothing of its own; the edit form receives the demand id and the session stage,
// here 8 and 24.
TEST_F(DemandActionsTest, CorrectingOpensTheEditingFormForTheDemand)
{
    actions.EditSaleDemand(8);
    EXPECT_EQ(host.events, Then({"stop", "edit form 8 in stage 24"}, AfterModal));
    host.events.clear();
    actions.EditSaleDemand(NoDemand);
    EXPECT_TRUE(host.events.empty());
}

// The actions' hold on a real session monitor: its timers stop and start, and
// the reload it runs at once is a full one of the sale list.
TEST(MonitorRefreshControl, StopsStartsAndRefreshesTheMonitor)
{
    using namespace std::chrono_literals;
    DemandsService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    session.SessionId = 17;
    core::ReferenceData data;
    state::ReferenceLoaders loaders{calls, session, data};
    session::test_support::FakeScheduler clock{session::test_support::At(2024, 3, 5, 12, 0, 0)};
    SilentMonitorView view;
    // The scripted service answers with the scheduler's current day, so the session times it
    // returns line up with the fake clock.
    service.exchangeClock = [&] { return clock.Now().Days(); };
    // Session 17, stage 24, one hour left; the monitor reads the session state from this reply.
    service.Answer(
        TradingOperation::GetNewSessionTime,
        Record(
            {{"ID_SESSION", "17"}, {"STAGE", "24"}, {"ID_SESSION_TYPE", "5"}, {"TIME_OST", "0 01:00:00"}}));
    session::SessionMonitor monitor(calls, session, loaders, view, clock, clock);
    std::vector<bool> reloads;
    // Each reload records its update flag, so the vector shows both the number of reloads and
    // which kind each was.
    monitor.SetTabRefresh(session::MainTab::Warehouses,
                          {.Reload = [&](bool update) { reloads.push_back(update); }, .Clear = {}});
    monitor.FormCreate();
    monitor.StartRefreshTimer();
    // One second after start the first reload is a full one (true); twenty seconds later comes a
    // timer reload with false.
    clock.Advance(1s);
    ASSERT_EQ(reloads, std::vector<bool>{true});
    clock.Advance(20s);
    ASSERT_EQ(reloads, (std::vector<bool>{true, false}));

    MonitorRefreshControl control(monitor);
    // StopTimers turns off all three timers, and a further 60 s of clock time brings no reload.
    control.StopTimers();
    EXPECT_FALSE(monitor.SynchroTimer().Enabled());
    EXPECT_FALSE(monitor.ServerInfoTimer().Enabled());
    EXPECT_FALSE(monitor.UpdateNewInfoTimer().Enabled());
    clock.Advance(60s);
    EXPECT_EQ(reloads.size(), 2u) << "no reload under a dialog";

    // Starting with false leaves the server-information timer to be restarted by its own tick;
    // RefreshNow then adds one full reload.
    control.StartTimers(false);
    control.SetUpdateNewInfo();
    control.RefreshNow();
    EXPECT_TRUE(monitor.SynchroTimer().Enabled());
    EXPECT_TRUE(monitor.UpdateNewInfoTimer().Enabled());
    EXPECT_TRUE(monitor.ServerInfoTimer().Enabled()) << "the tick restarts its own timer";
    EXPECT_EQ(reloads, (std::vector<bool>{true, false, true}));

    const std::size_t refreshes = service.Count(TradingOperation::GetNewSessionTime);
    // Refreshing the session state asks for the session time exactly once more.
    control.RefreshSessionState();
    EXPECT_EQ(service.Count(TradingOperation::GetNewSessionTime), refreshes + 1);
}

}  // namespace
}  // namespace ardvion::demands
