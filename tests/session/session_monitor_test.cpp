/*
 * Tests for SessionMonitor, which drives the main window from the exchange's answers: period texts
 * and button rules, start countdown and time left, clock synchronisation, the refresh cycle and
 * closing. RecordedView keeps everything the monitor shows and answers its confirmations from a
 * queue. One FakeScheduler acts as both the local clock and the timer factory, so moving its time
 * fires the monitor's four timers in order. The usual order is FormCreate, then StartRefreshTimer,
 * then moving the clock. Table tests call SetUp again so that each case starts from a new monitor.
 */
#include "session/session_monitor.h"

#include "session_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>

namespace ardvion::session {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Separates request fields, as in the expected request texts.
constexpr char DEL = '\x7F';

// Its fields start at values the tests compare against, such as "___" and "00:00:00", so an
// unchanged value shows that nothing was shown. The optionals tell "never set" apart from false.
class RecordedView : public MonitorView {
public:
    std::string exchangeDate = "01.01.2000";
    std::string exchangeTime = "00:00:00";
    std::string sessionStart;
    std::string startCountdown;
    bool countdownVisible = false;
    std::string period = "___";
    std::string periodHint;
    std::string timeLeft = "00:00:00";
    std::optional<bool> purchaseButtonsEnabled;
    std::optional<bool> saleDemandButtonsVisible;
    MainTab tab = MainTab::Warehouses;
    std::vector<std::string> boxes;
    // Answers for Confirm, taken in order; when the queue is empty the answer is no.
    std::deque<bool> answers;
    // Set in SetUp to the monitor's FormClose, so a close from the monitor goes through the same
    // question as a close by the user.
    std::function<bool()> askToClose;
    bool closed = false;

    void ShowExchangeDate(const std::string& text) override { exchangeDate = text; }
    void ShowExchangeTime(const std::string& text) override { exchangeTime = text; }
    void ShowSessionStart(const std::string& text) override { sessionStart = text; }
    void ShowStartCountdown(const std::string& text) override { startCountdown = text; }
    void SetStartCountdownVisible(bool visible) override { countdownVisible = visible; }
    void ShowPeriod(const std::string& text) override { period = text; }
    void SetPeriodHint(const std::string& hint) override { periodHint = hint; }
    void ShowTimeLeft(const std::string& text) override { timeLeft = text; }
    void SetPurchaseListButtonsEnabled(bool enabled) override { purchaseButtonsEnabled = enabled; }
    void SetSaleDemandButtonsVisible(bool visible) override { saleDemandButtonsVisible = visible; }
    MainTab ActiveTab() const override { return tab; }
    void ReportError(const std::string& text) override { boxes.push_back("error: " + text); }
    void Warn(const std::string& text) override { boxes.push_back("warn: " + text); }
    bool Confirm(const std::string& text) override
    {
        boxes.push_back("confirm: " + text);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    // Once closed, the window stays closed and askToClose is no longer called.
    void CloseWindow() override { closed = closed || askToClose(); }
};

// The session part of a GetNewSessionTime answer.
struct SessionState {
    // The defaults describe a running trading period, stage 24, of a type-5 session that is not
    // stopped, with one hour left and admission open.
    int stage = 24;
    int stop = 0;
    int idState = 0;
    int type = 5;
    std::string start = "05/03/2024 09:00:00";
    // TIME_OST has the form "days hh:mm:ss".
    std::string timeOst = "0 01:00:00";
    int admission = 1;
    // Appended as further records after the session record.
    std::string auctions = "";  // further records
};

std::string AnswerOf(const SessionState& state)
{
    // The session id is 17, matching the session the fixture chooses.
    return Record({{"ID_SESSION", "17"},
                   {"STOP", std::to_string(state.stop)},
                   {"STAGE", std::to_string(state.stage)},
                   {"START_TIME", state.start},
                   {"ID_SESSION_TYPE", std::to_string(state.type)},
                   {"ADMISSION", std::to_string(state.admission)},
                   {"ID_STATE", std::to_string(state.idState)},
                   {"TIME_OST", state.timeOst}}) +
           state.auctions;
}

// The declaration order matters: calls, loaders and the monitor hold references to the members
// declared before them.
class SessionMonitorTest : public ::testing::Test {
protected:
    ScriptedService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    core::ReferenceData data;
    state::ReferenceLoaders loaders{calls, session, data};
    // The clock is never reset, so in table tests time keeps running across cases.
    FakeScheduler clock{At(2024, 3, 5, 12, 0, 0)};
    RecordedView view;
    std::unique_ptr<SessionMonitor> monitor;

    // Also starts a table's next case afresh.
    void SetUp() override
    {
        // The monitor goes first, so its timers remove themselves from the clock before anything
        // else is replaced.
        monitor.reset();
        // The objects are assigned in place, so the references held by calls and loaders stay
        // valid.
        service = ScriptedService{};
        feedback = RecordedFeedback{};
        view = RecordedView{};
        data = core::ReferenceData{};
        session = state::SessionValues{};
        session.SessionId = 17;
        session.SessionName = "Металлопродукция";
        // By default the exchange's clock follows the local one.
        service.exchangeClock = [this] { return clock.Now().Days(); };
        // Closing calls ResetInterface, so it needs an answer; the tests count these calls.
        service.Answer(TradingOperation::ResetInterface, "");
        // Every refresh gets a default trading-period answer until a test sets another.
        SessionIs({});
        // The clock is passed twice: once as the local clock and once as the timer factory.
        monitor = std::make_unique<SessionMonitor>(calls, session, loaders, view, clock, clock);
        view.askToClose = [this] { return monitor->FormClose(); };
    }

    void SessionIs(const SessionState& state)
    {
        service.Answer(TradingOperation::GetNewSessionTime, AnswerOf(state));
    }

    // Creation, the end of start-up, and the first refresh tick a second later.
    void Start()
    {
        monitor->FormCreate();
        monitor->StartRefreshTimer();
        clock.Advance(1s);
    }

    // A refresh is counted as one GetNewSessionTime call.
    std::size_t Refreshes() const { return service.Count(TradingOperation::GetNewSessionTime); }

    bool AllTimersStopped()
    {
        // These are the monitor's four timers; closing must stop all of them.
        return !monitor->SynchroTimer().Enabled() && !monitor->CurTimer().Enabled() &&
               !monitor->ServerInfoTimer().Enabled() && !monitor->UpdateNewInfoTimer().Enabled();
    }
};

// Stop 1 with ID_STATE 4 marks trading as ended and ID_STATE 2 marks it as stopped, while the
// opening and finished texts ignore the stop. Purchase buttons are enabled in stages 24 and 26,
// disabled in 27 and left alone in the others. Clock synchronisation is off only for a finished
// session or stopped deals.
TEST_F(SessionMonitorTest, EachPeriodHasItsTextAndItsRules)
{
    const std::string auction =
        Record({{"NAME_AUCTIONE", "Непрерывный двойной аукцион"}, {"TIME_OST", "0 00:10:00"}});
    struct Case {
        SessionState state;
        const char* text;
        std::optional<bool> purchaseButtons;
        bool active;
    };
    const Case cases[] = {
        {{.stage = 15}, "ПЕРИОД ОТКРЫТИЯ", std::nullopt, true},
        {{.stage = 15, .stop = 1, .idState = 4}, "ПЕРИОД ОТКРЫТИЯ", std::nullopt, true},
        {{.stage = 24}, "ПЕРИОД ТОРГОВ", true, true},
        {{.stage = 24, .stop = 1, .idState = 4}, "ПЕРИОД ТОРГОВ (ЗАВЕРШЕН)", true, true},
        {{.stage = 24, .stop = 1, .idState = 2}, "ПЕРИОД ТОРГОВ (ОСТАНОВЛЕН)", true, true},
        {{.stage = 25}, "СЕССИЯ ЗАВЕРШЕНА", std::nullopt, false},
        {{.stage = 25, .stop = 1, .idState = 4}, "СЕССИЯ ЗАВЕРШЕНА", std::nullopt, false},
        {{.stage = 26, .stop = 2, .idState = 4}, "ПЕРИОД ПОКУПАТЕЛЯ (ЗАВЕРШЕН)", true, true},
        {{.stage = 27}, "ПЕРИОД ПРОДАВЦА", false, true},
        {{.stage = 28}, "ПЕРИОД СОВЕРШЕНИЯ СДЕЛОК", std::nullopt, true},
        {{.stage = 31, .stop = 1}, "ПЕРИОД СОВЕРШЕНИЯ СДЕЛОК (ОСТАНОВЛЕН)", std::nullopt, false},
        // ID_STATE counts only for sessions of type 5.
        {{.stage = 24, .stop = 1, .idState = 4, .type = 3, .auctions = auction},
         "ПЕРИОД ТОРГОВ (ОСТАНОВЛЕН)",
         true,
         true},
        {{.stage = 30}, "ПЕРИОД ДОПУСКА", std::nullopt, true},
    };
    // The refresh timer is not started, so refreshes come only from the explicit calls in the
    // loop.
    monitor->FormCreate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SessionIs(c.state);
        // Cleared for each case, so a period that leaves the buttons alone shows nullopt instead
        // of the previous case's value.
        view.purchaseButtonsEnabled.reset();
        monitor->RefreshSessionState();
        EXPECT_EQ(view.period, c.text);
        EXPECT_EQ(view.purchaseButtonsEnabled, c.purchaseButtons);
        EXPECT_EQ(monitor->SynchroTimer().Enabled(), c.active);
        // The refresh timer stays on in every period, even those without synchronisation.
        EXPECT_TRUE(monitor->ServerInfoTimer().Enabled());
        // Only the admission period explains itself in a hint.
        EXPECT_EQ(view.periodHint,
                  c.state.stage == 30 ? "Продавцы, покупатели: только просмотр информации о заявках." : "");
    }
    EXPECT_THAT(view.boxes, IsEmpty());
}

TEST_F(SessionMonitorTest, StageTwentyClosesTheProgramWithoutAQuestion)
{
    Start();
    ASSERT_EQ(view.period, "ПЕРИОД ТОРГОВ");
    SessionIs({.stage = 20});
    // Twenty seconds are enough to bring the next refresh.
    clock.Advance(20s);

    EXPECT_EQ(view.period, "СЕССИЯ ЗАКРЫТА");
    EXPECT_TRUE(view.closed);
    EXPECT_THAT(view.boxes, ElementsAre("warn: Торговая сессия закрыта. Программа будет завершена!"));
    // The window closes through FormClose, yet there is no confirmation box and exactly one
    // ResetInterface call.
    EXPECT_EQ(service.Count(TradingOperation::ResetInterface), 1u);
    EXPECT_TRUE(AllTimersStopped());
    // Once closed, ten more minutes bring no refresh.
    const std::size_t refreshes = Refreshes();
    clock.Advance(10min);
    EXPECT_EQ(Refreshes(), refreshes);
}

TEST_F(SessionMonitorTest, StageTwentyFiveStopsOnlyTheClockSynchronisation)
{
    Start();
    SessionIs({.stage = 25});
    clock.Advance(20s);
    EXPECT_FALSE(monitor->SynchroTimer().Enabled());
    // Synchronisations counted now, to show later that they resume.
    const std::size_t synchronisations = service.Count(TradingOperation::GetTimeAsDouble);

    clock.Advance(20s);
    EXPECT_EQ(view.period, "СЕССИЯ ЗАВЕРШЕНА");
    EXPECT_FALSE(view.closed);
    EXPECT_THAT(view.boxes, IsEmpty());

    // A later active period synchronises again.
    SessionIs({.stage = 24});
    // The active answer turns synchronisation back on, and within five minutes it asks the
    // exchange again.
    clock.Advance(20s);
    EXPECT_TRUE(monitor->SynchroTimer().Enabled());
    clock.Advance(5min);
    EXPECT_GT(service.Count(TradingOperation::GetTimeAsDouble), synchronisations);
}

TEST_F(SessionMonitorTest, StartCountdownRefreshesOnceTheStartHasPassed)
{
    struct Case {
        int exchangeLagMs;  // the exchange's clock at the synchronisation: 09:59:56 and this
        std::vector<std::string> countdown;
        std::size_t refreshes;
        bool leavesOpening;  // the first refresh after the start answers the trading period
    };
    // Without a lag the exchange reads 09:59:57 after Start, so the next ticks show 2, 1 and 0
    // seconds. With a 700 ms lag it reads 09:59:58.7 after the first tick, 1.3 s before the start,
    // shown as 00:00:01, so zero comes one tick earlier. If the answer still says opening, six
    // ticks bring two refreshes; if it says trading, they bring one and the countdown is hidden.
    const Case cases[] = {
        {0, {"00:00:02", "00:00:01", "00:00:00", "00:00:00", "00:00:00", "00:00:00"}, 1, false},
        {700, {"00:00:01", "00:00:00", "00:00:00", "00:00:00", "00:00:00", "00:00:00"}, 2, false},
        {700, {"00:00:01", "00:00:00", "00:00:00", "00:00:00", "00:00:00", "00:00:00"}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchangeLagMs);
        // The exchange clock here is a constant, so the countdown moves only through the local
        // ticks after the synchronisation.
        SetUp();
        const double exchangeNow = At(2024, 3, 5, 9, 59, 56, c.exchangeLagMs).Days();
        service.exchangeClock = [exchangeNow] { return exchangeNow; };
        SessionIs({.stage = 15, .start = "05/03/2024 10:00:00", .timeOst = "0 00:30:00"});
        Start();
        ASSERT_TRUE(view.countdownVisible);
        EXPECT_EQ(view.sessionStart, "10:00:00");
        if (c.leavesOpening)
            SessionIs({.stage = 24});
        const std::size_t before = Refreshes();
        std::vector<std::string> shown;
        for (std::size_t tick = 0; tick < c.countdown.size(); ++tick) {
            clock.Advance(1s);
            shown.push_back(view.startCountdown);
        }
        EXPECT_EQ(shown, c.countdown);
        EXPECT_EQ(Refreshes() - before, c.refreshes);
        EXPECT_EQ(view.countdownVisible, !c.leavesOpening);
    }
}

TEST_F(SessionMonitorTest, WhileACallIsWaitedForTheClockMovesAndAsksTheExchangeAfterwards)
{
    const double exchangeNow = At(2024, 3, 5, 9, 59, 56, 700).Days();
    service.exchangeClock = [exchangeNow] { return exchangeNow; };
    SessionIs({.stage = 15, .start = "05/03/2024 10:00:00", .timeOst = "0 00:00:02"});
    Start();
    const std::size_t before = Refreshes();
    // The monitor reads this flag through WaitingForCall; while it is set, the displays keep
    // ticking but no refresh is sent.
    clock.waitingForCall = true;
    std::vector<std::string> exchangeTime, countdown, timeLeft;
    for (int tick = 0; tick < 3; ++tick) {
        clock.Advance(1s);
        exchangeTime.push_back(view.exchangeTime);
        countdown.push_back(view.startCountdown);
        timeLeft.push_back(view.timeLeft);
    }
    // The session starts and its time runs out while the exchange is busy.
    EXPECT_EQ(exchangeTime, (std::vector<std::string>{"09:59:58", "09:59:59", "10:00:00"}));
    EXPECT_EQ(countdown, (std::vector<std::string>{"00:00:01", "00:00:00", "00:00:00"}));
    EXPECT_EQ(timeLeft, (std::vector<std::string>{"00:00:01", "00:00:00", "00:00:00"}));
    // Both the start and the end of the time left passed during the wait, and still nothing was
    // asked.
    EXPECT_EQ(Refreshes(), before);

    clock.waitingForCall = false;
    clock.Advance(1s);
    // The first tick after the wait asks the exchange.
    EXPECT_EQ(Refreshes(), before + 1);
    EXPECT_EQ(view.timeLeft, "00:00:01");
}

TEST_F(SessionMonitorTest, TimeLeftCountsDownAndIsAskedAgainWhenItRunsOut)
{
    // With three seconds left, the monitor counts down locally and does not ask.
    SessionIs({.timeOst = "0 00:00:03"});
    Start();
    EXPECT_EQ(view.timeLeft, "00:00:03");
    std::vector<std::string> shown;
    for (int tick = 0; tick < 3; ++tick) {
        clock.Advance(1s);
        shown.push_back(view.timeLeft);
    }
    EXPECT_THAT(shown, ElementsAre("00:00:02", "00:00:01", "00:00:00"));

    // Past zero the exchange is asked, and what it says is shown.
    SessionIs({.stage = 27, .timeOst = "0 02:00:00"});
    // The tick past zero brings one refresh, and its answer replaces both the period and the time
    // left.
    std::size_t before = Refreshes();
    clock.Advance(1s);
    EXPECT_EQ(Refreshes(), before + 1);
    EXPECT_EQ(view.period, "ПЕРИОД ПРОДАВЦА");
    EXPECT_EQ(view.timeLeft, "02:00:00");
    clock.Advance(1s);
    EXPECT_EQ(view.timeLeft, "01:59:59");

    // An exchange that does not answer leaves zero, and is asked every second.
    SessionIs({.timeOst = "0 00:00:00"});
    // A refresh first sets the time left to zero, so that each tick after it asks again.
    monitor->RefreshSessionState();
    service.Refuse(TradingOperation::GetNewSessionTime, "Сервер занят");
    before = Refreshes();
    // Two seconds with refusals mean two requests; zero stays on screen and the refusal goes to
    // the status line.
    clock.Advance(2s);
    EXPECT_EQ(Refreshes(), before + 2);
    EXPECT_EQ(view.timeLeft, "00:00:00");
    EXPECT_EQ(feedback.status, "Сервер занят");
}

// An ended type-5 session does not count down: after five seconds the time left is unchanged and
// the session is marked as stopped.
TEST_F(SessionMonitorTest, AStoppedSessionsTimeLeftStandsStill)
{
    monitor->FormCreate();
    SessionIs({.stage = 24, .stop = 1, .idState = 4, .timeOst = "0 00:42:00"});
    monitor->RefreshSessionState();
    EXPECT_EQ(view.period, "ПЕРИОД ТОРГОВ (ЗАВЕРШЕН)");
    clock.Advance(5s);
    EXPECT_EQ(view.timeLeft, "00:42:00");
    EXPECT_EQ(session.SessionStopped, 1);
}

TEST_F(SessionMonitorTest, TimeLeftIsTheTimePartOfTimeOst)
{
    const std::pair<const char*, const char*> cases[] = {
        {"29 23:59:58", "23:59:58"},
        {"0 1:02:03", "01:02:03"},         // hours get two digits
        {"5:00:00", "05:00:00"},           // no days
        {"3 04:05:06 и ещё", "04:05:06"},  // ten characters from the blank on
    };
    monitor->FormCreate();
    for (const auto& [timeOst, shown] : cases) {
        SCOPED_TRACE(timeOst);
        SessionIs({.stop = 1, .timeOst = timeOst});
        monitor->RefreshSessionState();
        EXPECT_EQ(view.timeLeft, shown);
    }
}

// For a session of type 3, the first auction whose name contains the continuous double auction, in
// any letter case, gives the time left. Here that is the second record, 00:02:00, ahead of the
// exact match in the third. The session's own 30 seconds are not used.
TEST_F(SessionMonitorTest, TheContinuousAuctionOfAnotherSessionTypeGivesTheTimeLeft)
{
    monitor->FormCreate();
    const std::string auctions =
        Record({{"NAME_AUCTIONE", "Аукцион"}, {"TIME_OST", "0 00:01:00"}}) +
        Record({{"NAME_AUCTIONE", "торги: непрерывный ДВОЙНОЙ аукцион"}, {"TIME_OST", "0 00:02:00"}}) +
        Record({{"NAME_AUCTIONE", "Непрерывный двойной аукцион"}, {"TIME_OST", "0 00:03:00"}});
    SessionIs({.stop = 1, .type = 3, .timeOst = "0 00:00:30", .auctions = auctions});
    monitor->RefreshSessionState();
    EXPECT_EQ(view.timeLeft, "00:02:00");
    // Finding the auction leaves the monitor in the Known state.
    EXPECT_EQ(monitor->State(), SessionMonitor::MonitorState::Known);

    // A session of type 5 without such an auction: the last record says it.
    SessionIs({.stop = 1,
               .timeOst = "0 00:00:30",
               .auctions = Record({{"NAME_AUCTIONE", "Аукцион"}, {"TIME_OST", "0 00:04:00"}})});
    monitor->RefreshSessionState();
    EXPECT_EQ(view.timeLeft, "00:04:00");
}

// A type-3 session without a continuous double auction counts as not found. The status line says
// so, the period text stays unset, the state stays SectionSet, and the active tab is cleared
// rather than reloaded.
TEST_F(SessionMonitorTest, ASessionNotFoundLoadsNoList)
{
    std::vector<std::string> tabWork;
    monitor->SetTabRefresh(MainTab::Warehouses, {.Reload = [&](bool) { tabWork.push_back("reload"); },
                                                 .Clear = [&] { tabWork.push_back("clear"); }});
    SessionIs(
        {.type = 3, .auctions = Record({{"NAME_AUCTIONE", "Двойной аукцион"}, {"TIME_OST", "0 00:01:00"}})});
    Start();
    EXPECT_EQ(feedback.status, "Сессия не найдена");
    EXPECT_EQ(view.period, "___");
    EXPECT_EQ(monitor->State(), SessionMonitor::MonitorState::SectionSet);
    EXPECT_THAT(tabWork, ElementsAre("clear"));

    // An empty answer changes nothing of what is known.
    service.Answer(TradingOperation::GetNewSessionTime, "");
    clock.Advance(20s);
    EXPECT_EQ(feedback.status, "Сессия не найдена");
    EXPECT_EQ(session.SessionId, 17);
}

TEST_F(SessionMonitorTest, FourRegistrationFaultsInARowEndTheProgram)
{
    const std::string notRegistered = "Срок регистрации истек, трейдер не зарегистрирован";
    struct Case {
        std::vector<std::string> faults;  // "" is an answer (a refusal) between faults
        bool closes;
    };
    // Four "not registered" faults in a row close the program; a refusal in between starts the
    // count again. Other fault texts are skipped by the count, and a similar but different text
    // never counts.
    const Case cases[] = {
        {{notRegistered, notRegistered, notRegistered, notRegistered}, true},
        {{notRegistered, notRegistered, notRegistered, "", notRegistered, notRegistered, notRegistered},
         false},
        // Other faults neither count nor reset the count.
        {{notRegistered, "Сервер перегружен", notRegistered, notRegistered, "Сервер перегружен",
          notRegistered},
         true},
        {{"Регистрация закрыта", "Регистрация закрыта", "Регистрация закрыта", "Регистрация закрыта"}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Start();
        for (const std::string& fault : c.faults) {
            if (fault.empty())
                service.Refuse(TradingOperation::GetNewSessionTime, "Нет данных");
            else
                service.Fault(TradingOperation::GetNewSessionTime, fault);
            // Each step of 20 s brings exactly one refresh, so each script is used once.
            clock.Advance(20s);
        }
        EXPECT_EQ(view.closed, c.closes);
        if (c.closes) {
            EXPECT_THAT(view.boxes, ElementsAre("warn: Вы не зарегистрированы. Программа будет завершена!"));
            // This close ends the program without calling ResetInterface, yet it still stops every
            // timer.
            EXPECT_EQ(service.Count(TradingOperation::ResetInterface), 0u);
            EXPECT_TRUE(AllTimersStopped());
        } else {
            EXPECT_THAT(view.boxes, IsEmpty());
            EXPECT_TRUE(monitor->ServerInfoTimer().Enabled());
        }
    }
}

TEST_F(SessionMonitorTest, ClosingAsksAndNoKeepsTheWindowAndTheSession)
{
    Start();
    view.answers = {false};
    // Answering no keeps the window and the session, and refreshes keep coming.
    EXPECT_FALSE(monitor->FormClose());
    EXPECT_THAT(view.boxes, ElementsAre("confirm: Завершить программу?"));
    EXPECT_EQ(service.Count(TradingOperation::ResetInterface), 0u);
    const std::size_t refreshes = Refreshes();
    clock.Advance(20s);
    EXPECT_EQ(Refreshes(), refreshes + 1);

    view.answers = {true};
    service.Unreachable(TradingOperation::ResetInterface);  // nobody hears of it
    // Once confirmed, the close succeeds even though ResetInterface cannot reach the server, and
    // no box reports that error.
    EXPECT_TRUE(monitor->FormClose());
    EXPECT_EQ(service.Count(TradingOperation::ResetInterface), 1u);
    EXPECT_TRUE(AllTimersStopped());
    EXPECT_EQ(view.boxes.size(), 2u);
}

TEST_F(SessionMonitorTest, TheRefreshCycleReloadsTheActiveTab)
{
    // Starting with no section, Start must set section 1 and send it in the refresh request.
    session.SectionId = -1;
    std::vector<std::string> work;
    monitor->SetTabRefresh(MainTab::Warehouses,
                           {.Reload = [&](bool update) { work.push_back(update ? "sale UPDATE" : "sale"); },
                            .Clear = [&] { work.push_back("clear"); }});
    monitor->SetTabRefresh(MainTab::Deposits,
                           {.Reload = [&](bool) { work.push_back("deposits"); }, .Clear = {}});
    // Tick work runs before the active tab's reload in each cycle.
    monitor->AddTickWork([&] { work.push_back("summary"); });

    Start();
    EXPECT_EQ(session.SectionId, 1);
    EXPECT_EQ(service.LastRequest(TradingOperation::GetNewSessionTime),
              std::string("ID_SECTION=1") + DEL + "ID_SESSION=17#");
    EXPECT_EQ(monitor->ServerInfoTimer().Interval(), RefreshInterval);
    clock.Advance(20s);
    // The first reload after start-up is a full one and the next is plain.
    EXPECT_THAT(work, ElementsAre("summary", "sale UPDATE", "summary", "sale"));

    // A change of tab refreshes the new one a moment later, fully.
    work.clear();
    view.tab = MainTab::Deposits;
    // Each change of tab reloads the new tab within 150 ms with a full reload, and the refresh
    // interval goes back to RefreshInterval afterwards.
    monitor->PageControlChange();
    clock.Advance(150ms);
    view.tab = MainTab::Warehouses;
    monitor->PageControlChange();
    clock.Advance(150ms);
    EXPECT_THAT(work, ElementsAre("summary", "deposits", "summary", "sale UPDATE"));
    EXPECT_EQ(monitor->ServerInfoTimer().Interval(), RefreshInterval);

    // Every five minutes the next reload is a full one.
    work.clear();
    // Together with the 20 s and the two 150 ms steps above, this makes five minutes, so the
    // full-reload flag must be set by now.
    clock.Advance(5min - 300ms - 20s);
    EXPECT_TRUE(monitor->UpdateNewInfo());
    clock.Advance(20s);
    EXPECT_EQ(work.back(), "sale UPDATE");

    // A failing reload is told on the status line; the cycle goes on.
    monitor->SetTabRefresh(
        MainTab::Warehouses,
        {.Reload = [](bool) { throw std::runtime_error("Ошибка преобразования"); }, .Clear = {}});
    // The reload's exception text reaches the status line and the refresh timer stays on.
    clock.Advance(20s);
    EXPECT_EQ(feedback.status, "Ошибка преобразования");
    EXPECT_TRUE(monitor->ServerInfoTimer().Enabled());
    service.Unreachable(TradingOperation::GetNewSessionTime);
    clock.Advance(20s);
    // A transport failure of the refresh goes only to the status line, not to a box.
    EXPECT_EQ(feedback.status, "Не удалось соединиться с сервером");
    EXPECT_THAT(view.boxes, IsEmpty());
}

TEST_F(SessionMonitorTest, TheExchangeClockIsReadAndThenTicksOnItsOwn)
{
    // The exchange reads 14:15:16 at the fixture's starting time and then moves with the local
    // clock.
    service.exchangeClock = [this] {
        return At(2024, 3, 5, 14, 15, 16).Days() + (clock.Now().Days() - At(2024, 3, 5, 12, 0, 0).Days());
    };
    monitor->FormCreate();
    EXPECT_EQ(view.exchangeTime, "14:15:16");
    EXPECT_EQ(view.exchangeDate, "05.03.2024");
    EXPECT_TRUE(monitor->CurTimer().Enabled());
    EXPECT_EQ(monitor->SynchroTimer().Interval(), SynchroInterval);
    clock.Advance(3s);
    // Three local seconds move the display on by three seconds with no new request to the
    // exchange.
    EXPECT_EQ(view.exchangeTime, "14:15:19");
    EXPECT_EQ(service.Count(TradingOperation::GetTimeAsDouble), 1u);
    clock.Advance(5min);
    // Synchronisation repeats every SynchroInterval, which five minutes cover once.
    EXPECT_EQ(service.Count(TradingOperation::GetTimeAsDouble), 2u);
}

TEST_F(SessionMonitorTest, AFailedSynchronisationLeavesTheClockStill)
{
    // When synchronisation fails with a service fault, the fault text goes to the status line and
    // the display clock is not started.
    service.exchangeClock = []() -> double { throw service::ServiceFault("Сервис времени недоступен"); };
    monitor->FormCreate();
    EXPECT_EQ(feedback.status, "Сервис времени недоступен");
    EXPECT_FALSE(monitor->CurTimer().Enabled());
    EXPECT_EQ(view.exchangeTime, "00:00:00");

    // Other failures reach the error report.
    service.exchangeClock = []() -> double {
        throw service::TransportError("Нет соединения", service::TransportFailure::CouldNotConnect);
    };
    // The next synchronisation fails with a transport error, and that one is reported in an error
    // box.
    clock.Advance(5min);
    EXPECT_THAT(view.boxes, ElementsAre("error: Нет соединения"));
}

TEST_F(SessionMonitorTest, ClientsAndBranchesReloadWhenAdmissionOpensForRolesFiveAndSix)
{
    // Roles 5 and 6 reload clients and branches once when admission changes from 0 to 1; role 3
    // never does.
    for (const int role : {5, 6, 3}) {
        SCOPED_TRACE(role);
        SetUp();
        session.TraderRole = role;
        service.Answer(TradingOperation::GetClientsList,
                       Record({{"CODE_CLIENT", "7"}, {"NAME_CLIENT", "ОАО Сталь"}}));
        service.Answer(TradingOperation::GetBranchesList, Record({{"CODE_CLIENT", "7"}, {"ID_BRANCH", "1"}}));
        monitor->FormCreate();
        SessionIs({.admission = 0});
        monitor->RefreshSessionState();
        SessionIs({.admission = 1});
        monitor->RefreshSessionState();
        // A second answer with admission still 1 must not reload again.
        monitor->RefreshSessionState();
        const std::size_t reloads = role == 3 ? 0 : 1;
        EXPECT_EQ(service.Count(TradingOperation::GetClientsList), reloads);
        EXPECT_EQ(service.Count(TradingOperation::GetBranchesList), reloads);
        EXPECT_EQ(data.Clients.size(), reloads);
        EXPECT_EQ(session.AdmissionState, 1);
    }
}

TEST_F(SessionMonitorTest, OnlyASellerSeesTheSaleDemandButtonsAndOnlyInHisPeriods)
{
    monitor->FormCreate();
    // The buttons are visible only with side 2 and only in stages 15, 24 and 27; every other pair
    // hides them.
    for (const int side : {1, 2}) {
        session.BuyerState = side;
        for (const int stage : {15, 24, 25, 26, 27, 28, 30}) {
            SCOPED_TRACE(std::to_string(side) + "/" + std::to_string(stage));
            SessionIs({.stage = stage});
            monitor->RefreshSessionState();
            EXPECT_EQ(view.saleDemandButtonsVisible,
                      side == 2 && (stage == 15 || stage == 24 || stage == 27));
        }
    }
}

}  // namespace
}  // namespace ardvion::session
