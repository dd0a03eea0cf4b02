/*
 * Follows the trading session from four timers made by the timer factory: the synchro timer reads
 * the exchange time and keeps its offset from the local clock, the clock timer moves the shown
 * clocks and countdowns on each second from that offset, the refresh timer reads the session's
 * state, applies it to the shared session values and the view, then runs the tick work and reloads
 * the active tab, and the update-new-info timer marks the next sale-demand reload as a full one.
 * Every handler goes through Tick, which skips work while another handler is on the stack or after
 * FormClose has closed the window. Closing is requested through the view and decided in FormClose,
 * which then stops all four timers.
 */
#include "session/session_monitor.h"

#include "core/codec.h"
#include "core/guarded.h"
#include "core/trim.h"
#include "core/upper_case.h"
#include "core/values.h"
#include "service/errors.h"
#include "session/session_binding.h"
#include "session/session_offers.h"
#include "state/session_stage.h"
#include "state/trader_role.h"
#include "state/trader_side.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace ardvion::session {

namespace {

using service::TradingOperation;

constexpr std::int64_t MsPerDay = 86400000;
constexpr std::int64_t MsPerSecond = 1000;

constexpr const char* NoSectionText = "Не выбрана секция";
constexpr const char* SessionNotFoundText = "Сессия не найдена";
constexpr const char* AdmissionHint = "Продавцы, покупатели: только просмотр информации о заявках.";
constexpr std::string_view ContinuousAuction = "НЕПРЕРЫВНЫЙ ДВОЙНОЙ АУКЦИОН";
constexpr std::string_view RegistrationWord = "регистр";
constexpr int RegistrationFaultLimit = 3;
constexpr int FinishedState = 4;  // ID_STATE of a session whose trading is over

// DateTime holds days as a double; for example 0.5 days rounds to 43200000 ms, so whole
// milliseconds are compared instead of fractions of a day.
std::int64_t ToMs(core::DateTime value)
{
    return std::llround(value.Days() * static_cast<double>(MsPerDay));
}

core::DateTime FromMs(std::int64_t milliseconds)
{
    return core::DateTime(static_cast<double>(milliseconds) / static_cast<double>(MsPerDay));
}

// Header times have two-digit hours, whatever the text was made from.
std::string HeaderTime(std::string text)
{
    // A text shorter than eight characters gets a leading zero: "9:05:03" (seven characters)
    // becomes "09:05:03".
    return text.size() < 8 ? '0' + text : text;
}

std::string TimeText(std::int64_t milliseconds)
{
    return HeaderTime(core::FormatTime(FromMs(milliseconds)));
}

// Only a whole, non-empty decimal text from 0 to maximum passes; a minus sign gives a negative
// value that is refused, and trailing characters or a value above maximum give nothing too.
std::optional<int> ReadNumber(std::string_view text, int maximum)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value < 0 ||
        value > maximum)
        return std::nullopt;
    return value;
}

// A time of day "h:nn:ss" or "h:nn" in milliseconds; nothing when it is not one.
std::optional<std::int64_t> ReadTimeOfDay(std::string_view text)
{
    text = core::Trim(text);
    const auto firstColon = text.find(':');
    if (firstColon == std::string_view::npos)
        return std::nullopt;
    const auto secondColon = text.find(':', firstColon + 1);
    const auto hours = ReadNumber(text.substr(0, firstColon), 23);
    // With no second colon, secondColon is npos, and the length taken wraps round to cover the
    // rest of the text, so "9:30" reads minutes "30" with seconds 0.
    const auto minutes = ReadNumber(text.substr(firstColon + 1, secondColon - firstColon - 1), 59);
    const auto seconds = secondColon == std::string_view::npos ? std::optional<int>(0)
                                                               : ReadNumber(text.substr(secondColon + 1), 59);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    // For example "1:02:03" gives (1*60+2)*60+3 = 3723 seconds, that is 3723000 ms.
    return ((*hours * 60LL + *minutes) * 60 + *seconds) * MsPerSecond;
}

// At most `count` characters of UTF-8 text from its start.
std::string_view Utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    // Each round takes one leading byte and then every continuation byte (10xxxxxx) after it, so a
    // multi-byte letter counts as one character and is never cut in half.
    for (std::size_t taken = 0; at < text.size() && taken < count; ++taken) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

// TIME_OST as days, a blank and the time: the part from the first blank on.
std::string TimeLeftText(std::string_view timeOst)
{
    // The blank is kept and trimmed away below, so the days are dropped: "2 5:10:00" becomes "
    // 5:10:00", then "5:10:00", then "05:10:00". Text without a blank is used whole.
    const auto blank = timeOst.find(' ');
    if (blank != std::string_view::npos)
        timeOst.remove_prefix(blank);
    return HeaderTime(std::string(core::Trim(Utf8Prefix(timeOst, 10))));
}

// Stages not listed, among them Deals, keep the deal-period text; only that text and the trading,
// buyer and seller periods get the stop suffix, "ЗАВЕРШЕН" when idState is 4 and "ОСТАНОВЛЕН"
// otherwise.
std::string PeriodText(int sessionStage, int stopped, int idState)
{
    const char* text = "ПЕРИОД СОВЕРШЕНИЯ СДЕЛОК";
    bool stopSuffix = true;
    switch (sessionStage) {
    case state::stage::Opening:
        text = "ПЕРИОД ОТКРЫТИЯ", stopSuffix = false;
        break;
    case state::stage::Closed:
        text = "СЕССИЯ ЗАКРЫТА", stopSuffix = false;
        break;
    case state::stage::Trading:
        text = "ПЕРИОД ТОРГОВ";
        break;
    case state::stage::Completed:
        text = "СЕССИЯ ЗАВЕРШЕНА", stopSuffix = false;
        break;
    case state::stage::BuyerPeriod:
        text = "ПЕРИОД ПОКУПАТЕЛЯ";
        break;
    case state::stage::SellerPeriod:
        text = "ПЕРИОД ПРОДАВЦА";
        break;
    case state::stage::Admission:
        text = "ПЕРИОД ДОПУСКА", stopSuffix = false;
        break;
    default:
        break;
    }
    std::string period = text;
    if (stopSuffix && stopped > 0)
        period += idState == FinishedState ? " (ЗАВЕРШЕН)" : " (ОСТАНОВЛЕН)";
    return period;
}

bool HasStartCountdown(int sessionStage)
{
    return sessionStage == state::stage::Opening || sessionStage == state::stage::Admission;
}

// Sets a flag for its lifetime and restores what it was.
class FlagScope {
public:
    // The previous value is restored rather than false, so a scope opened while the flag is
    // already set leaves it set; the destructor also runs when an exception leaves the scope.
    explicit FlagScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_previous; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

}  // namespace

// Closed, Completed and any stage number not listed count as inactive.
bool IsActiveStage(int sessionStage)
{
    switch (sessionStage) {
    case state::stage::Opening:
    case state::stage::Trading:
    case state::stage::BuyerPeriod:
    case state::stage::SellerPeriod:
    case state::stage::Deals:
    case state::stage::Admission:
        return true;
    default:
        return false;
    }
}

// The clock timer is the only one made with CreateClock, so it keeps ticking while a trading call
// is waited for; the other three are held back then. The clock and refresh timers stay disabled
// until Synchronise and StartRefreshTimer enable them.
SessionMonitor::SessionMonitor(service::CallPatterns& calls, state::SessionValues& session,
                               state::ReferenceLoaders& loaders, MonitorView& view, MonitorClock& clock,
                               TimerFactory& timers)
    : m_calls(calls), m_session(session), m_loaders(loaders), m_view(view), m_clock(clock),
      m_timers(timers), m_synchroTimer(timers.Create([this] { SynchroTimerTimer(); })),
      m_curTimer(timers.CreateClock([this] { CurTimerTimer(); })),
      m_serverInfoTimer(timers.Create([this] { ServerInfoTimerTimer(); })),
      m_updateNewInfoTimer(timers.Create([this] { UpdateNewInfoTimerTimer(); }))
{
    m_synchroTimer->SetInterval(SynchroInterval);
    m_synchroTimer->SetEnabled(true);
    m_curTimer->SetInterval(ClockInterval);
    m_serverInfoTimer->SetInterval(RefreshInterval);
    m_updateNewInfoTimer->SetInterval(UpdateNewInfoInterval);
    m_updateNewInfoTimer->SetEnabled(true);
}

SessionMonitor::~SessionMonitor() = default;

void SessionMonitor::SetTabRefresh(MainTab tab, TabRefresh refresh)
{
    // The tab's number is the index, which fits the array because the five tabs are numbered 0 to
    // 4.
    m_tabs[static_cast<std::size_t>(tab)] = std::move(refresh);
}

void SessionMonitor::AddTickWork(std::function<void()> work)
{
    m_tickWork.push_back(std::move(work));
}

void SessionMonitor::FormCreate()
{
    // A null exchange time keeps MoveClock from showing clocks until a synchronisation has
    // succeeded.
    m_exchangeTime = {};
    m_session.SessionStartTime = {};
    m_synchroTimer->SetInterval(FirstTickInterval);
    m_serverInfoTimer->SetInterval(FirstTickInterval);
    // This run of Synchronise finds the synchro interval at FirstTickInterval and sets it back to
    // SynchroInterval; the refresh timer keeps its one-second interval until its first cycle.
    Tick([this] { Synchronise(); });
}

void SessionMonitor::StartRefreshTimer()
{
    // After the window has closed the refresh timer is never started again.
    if (!m_closed)
        m_serverInfoTimer->SetEnabled(true);
}

void SessionMonitor::Tick(const std::function<void()>& work)
{
    if (m_busy || m_closed)
        return;
    FlagScope busy(m_busy);
    // The failure handler passes the text it receives to the view's error report; the busy flag is
    // cleared again when the work ends, even by an exception.
    core::Guarded(work, [this](const char* text) { m_view.ReportError(text); });
}

void SessionMonitor::SynchroTimerTimer()
{
    Tick([this] { Synchronise(); });
}

void SessionMonitor::Synchronise()
{
    if (m_synchroTimer->Interval() <= FirstTickInterval)
        m_synchroTimer->SetInterval(SynchroInterval);
    try {
        m_exchangeTime = core::DateTime(m_calls.Service().GetTimeAsDouble());
        // For example, an exchange time of 10:00:05.000 read at local 10:00:00.000 gives an offset
        // of 5000 ms, which ExchangeNowMs adds to the local clock until the next synchronisation.
        m_exchangeOffsetMs = ToMs(m_exchangeTime) - ToMs(m_clock.Now());
        m_view.ShowExchangeTime(HeaderTime(core::FormatTime(m_exchangeTime)));
        m_view.ShowExchangeDate(HeaderTime(core::FormatDate(m_exchangeTime)));
        // The clock timer starts only after the first successful read; a service fault leaves the
        // earlier time and offset in use.
        if (!m_curTimer->Enabled())
            m_curTimer->SetEnabled(true);
    } catch (const service::ServiceFault& fault) {
        m_calls.Feedback().ShowStatus(fault.what());
    }
}

std::int64_t SessionMonitor::ExchangeNowMs()
{
    return ToMs(m_clock.Now()) + m_exchangeOffsetMs;
}

void SessionMonitor::ShowTimeLeft(std::int64_t milliseconds)
{
    // The shown text is the only record of the time left: MoveClock reads it back at the next tick
    // and counts one second down from it.
    m_timeLeftText = TimeText(milliseconds);
    m_view.ShowTimeLeft(m_timeLeftText);
}

void SessionMonitor::CurTimerTimer()
{
    if (m_closed)
        return;
    // While another handler waits for the exchange or for the user, the clock
    // goes on and what it would ask the exchange waits for a later tick.
    if (m_busy || m_timers.WaitingForCall())
        MoveClock(false);
    else
        Tick([this] { MoveClock(true); });
}

void SessionMonitor::MoveClock(bool mayCall)
{
    // Before the first synchronisation the exchange time is null and no clock or start countdown
    // is shown.
    if (!m_exchangeTime.IsNull()) {
        const std::int64_t now = ExchangeNowMs();
        m_view.ShowExchangeTime(TimeText(now));
        if (HasStartCountdown(m_session.SessionStage) && m_session.SessionStartTime.Days() > 0) {
            const std::int64_t untilStart = ToMs(m_session.SessionStartTime) - now;
            if (untilStart > 0) {
                m_view.ShowStartCountdown(TimeText(untilStart));
            } else {
                m_view.ShowStartCountdown("00:00:00");
                // The session has just started: its new period is read once the exchange had time to
                // switch.
                if (untilStart > -2 * MsPerSecond && untilStart < -MsPerSecond / 2)
                    m_sessionStarted = true;
            }
        }
    }
    // The flag is read and cleared together, and only when the exchange may be called; otherwise
    // it stays set for a later tick.
    if (mayCall && std::exchange(m_sessionStarted, false))
        RefreshSessionState();
    if (m_session.SessionStopped == 0) {
        // Text that cannot be read counts as 0, so the result is -1000 and the session's state is
        // asked for. A stopped session freezes the time left.
        const std::int64_t left = ReadTimeOfDay(m_timeLeftText).value_or(0) - MsPerSecond;
        if (left >= 0)
            ShowTimeLeft(left);
        else if (!mayCall || !Refresh())
            ShowTimeLeft(0);
    }
}

void SessionMonitor::RefreshSessionState()
{
    Refresh();
}

bool SessionMonitor::Refresh()
{
    service::CallFeedback& status = m_calls.Feedback();
    // A negative section number means no section is chosen, and no call is made.
    if (m_session.SectionId < 0) {
        status.ShowStatus(NoSectionText);
        return false;
    }
    if (!m_session.HasSession()) {
        status.ShowStatus(NoSessionText);
        return false;
    }
    service::TradingReply reply;
    try {
        reply = m_calls.Service().CallText(TradingOperation::GetNewSessionTime,
                                           core::RequestBuilder()
                                               .AddInt("ID_SECTION", m_session.SectionId)
                                               .AddInt("ID_SESSION", m_session.SessionId)
                                               .Build());
    } catch (const service::ServiceFault& fault) {
        status.ShowStatus(fault.what());
        CountRegistrationFault(fault.what());
        return false;
    }
    // Any call that returned without a fault resets the count, even when its reply reports an
    // error.
    m_registrationErrorCount = 0;
    if (!reply.Result) {
        status.ShowStatus(reply.ErrMsg);
        return false;
    }
    return ApplySessionState(std::move(reply.Response));
}

bool SessionMonitor::ApplySessionState(std::string response)
{
    const core::DecodedResponse records = core::DecodeResponse(std::move(response));
    if (records.Empty()) {
        // Nothing to read the session from: keep what is known of it.
        m_calls.Feedback().ShowStatus(SessionNotFoundText);
        return false;
    }
    // The first record holds the session's own fields; they are stored even when this method later
    // returns false. ADMISSION reads as 1 when absent.
    const core::Record session = records[0];
    m_session.SessionId = session.Int("ID_SESSION");
    m_session.SessionStopped = session.Int("STOP");
    m_session.SessionStage = session.Int("STAGE");
    m_session.SessionStartTime = core::ReadServiceDateTime(session.Value("START_TIME"));
    m_session.SessionType = session.Int("ID_SESSION_TYPE");
    const int admission = session.Int("ADMISSION", 1);
    // ID_STATE is read only for this session type; otherwise it is 0 and a stopped period shows
    // "ОСТАНОВЛЕН".
    bool found = m_session.SessionType == OfferedSessionType;
    const int idState = found ? session.Int("ID_STATE") : 0;

    // The time left comes from the first record after the first one whose upper-cased auction name
    // contains the continuous double auction text; without one it comes from the last record,
    // which is the session record when it stands alone.
    core::Record timeSource = records[records.RecordCount() - 1];
    for (std::size_t i = 1; i < records.RecordCount(); ++i) {
        if (core::UpperCase(records[i].Value("NAME_AUCTIONE")).find(ContinuousAuction) != std::string::npos) {
            found = true;
            timeSource = records[i];
            break;
        }
    }
    if (!found) {
        m_calls.Feedback().ShowStatus(SessionNotFoundText);
        return false;
    }

    m_timeLeftText = TimeLeftText(timeSource.Value("TIME_OST"));
    m_view.ShowTimeLeft(m_timeLeftText);

    const int sessionStage = m_session.SessionStage;
    m_view.ShowSessionStart(core::FormatTime(m_session.SessionStartTime));
    m_view.SetStartCountdownVisible(HasStartCountdown(sessionStage) && m_session.SessionStartTime.Days() > 0);

    m_view.ShowPeriod(PeriodText(sessionStage, m_session.SessionStopped, idState));
    // Other stages leave the purchase-list buttons as they were; the admission stage only sets the
    // hint.
    if (sessionStage == state::stage::Trading || sessionStage == state::stage::BuyerPeriod)
        m_view.SetPurchaseListButtonsEnabled(true);
    else if (sessionStage == state::stage::SellerPeriod)
        m_view.SetPurchaseListButtonsEnabled(false);
    else if (sessionStage == state::stage::Admission)
        m_view.SetPeriodHint(AdmissionHint);

    if (IsActiveStage(sessionStage)) {
        m_serverInfoTimer->SetEnabled(true);
        m_synchroTimer->SetEnabled(true);
    } else {
        m_synchroTimer->SetEnabled(false);
        // For a closed session the refresh timer is not restarted here; RefreshCycle checks
        // m_closed after this call before it restarts the timer.
        if (sessionStage == state::stage::Closed)
            RequestClose();
        else
            m_serverInfoTimer->SetEnabled(true);
    }

    // AdmissionState still holds the previous answer here, so the lists load only when admission
    // turns from 0 to 1: the next tick finds 1 already stored and loads nothing.
    if (state::IsFirmTrader(m_session.TraderRole) && m_session.AdmissionState == 0 && admission == 1) {
        m_loaders.GetClientsList();
        m_loaders.GetBranchesList();
    }

    m_view.SetSaleDemandButtonsVisible(state::IsSaleDemandStage(sessionStage) &&
                                       m_session.BuyerState == static_cast<int>(state::TraderSide::Seller));

    m_session.AdmissionState = admission;
    m_state = MonitorState::Known;
    return true;
}

void SessionMonitor::CountRegistrationFault(const std::string& faultText)
{
    // Faults without the registration word neither count nor reset the count. The fourth counted
    // fault in a row (count 4 > 3) stops three timers and asks to close; FormClose later stops the
    // clock timer too.
    if (faultText.find(RegistrationWord) == std::string::npos)
        return;
    if (++m_registrationErrorCount > RegistrationFaultLimit) {
        m_synchroTimer->SetEnabled(false);
        m_serverInfoTimer->SetEnabled(false);
        m_updateNewInfoTimer->SetEnabled(false);
        RequestClose();
    }
}

void SessionMonitor::RequestClose()
{
    // Only a request: the window then asks FormClose, which decides.
    if (!m_closed)
        m_view.CloseWindow();
}

void SessionMonitor::ServerInfoTimerTimer()
{
    Tick([this] { RefreshCycle(); });
}

void SessionMonitor::RefreshCycle()
{
    // The timer is off during the cycle and enabled again at its end, which starts the interval
    // over, so a slow cycle never has ticks piling up behind it.
    m_serverInfoTimer->SetEnabled(false);
    if (m_serverInfoTimer->Interval() <= FirstTickInterval)
        m_serverInfoTimer->SetInterval(RefreshInterval);
    try {
        m_calls.Feedback().ShowStatus("");
        if (m_state == MonitorState::NotStarted) {
            // The first cycle sets section 1; m_state becomes Known only when an answer is
            // applied, and nothing here sets it back.
            m_session.SectionId = 1;
            m_state = MonitorState::SectionSet;
        }
        RefreshSessionState();
        if (m_closed)
            return;
        const MainTab tab = m_view.ActiveTab();
        const TabRefresh& refresh = m_tabs[static_cast<std::size_t>(tab)];
        if (m_state != MonitorState::Known) {
            // Until the state is known only the Warehouses tab is emptied, and no tick work runs.
            if (tab == MainTab::Warehouses && refresh.Clear)
                refresh.Clear();
        } else {
            for (const auto& work : m_tickWork)
                work();
            if (refresh.Reload)
                refresh.Reload(m_updateNewInfo);
            // The full-reload flag is cleared only after a Warehouses reload, so other tabs see it
            // set until the Warehouses tab has reloaded.
            if (tab == MainTab::Warehouses)
                m_updateNewInfo = false;
        }
    } catch (const std::exception& error) {
        // Errors that are not service faults land on the status line, and the timer is still
        // restarted.
        m_calls.Feedback().ShowStatus(error.what());
    }
    if (!m_closed)
        m_serverInfoTimer->SetEnabled(true);
}

void SessionMonitor::UpdateNewInfoTimerTimer()
{
    Tick([this] {
        m_updateNewInfoTimer->SetEnabled(false);
        // The first-tick interval is replaced by the full one before the timer is enabled again,
        // so the next mark comes UpdateNewInfoInterval later.
        if (m_updateNewInfoTimer->Interval() <= FirstTickInterval)
            m_updateNewInfoTimer->SetInterval(UpdateNewInfoInterval);
        m_updateNewInfoTimer->SetEnabled(true);
        m_updateNewInfo = true;
    });
}

void SessionMonitor::PageControlChange()
{
    if (m_closed)
        return;
    m_updateNewInfo = true;
    // A running timer counts the new 150 ms from now; since 150 is below FirstTickInterval, the
    // cycle that follows restores RefreshInterval.
    m_serverInfoTimer->SetInterval(TabChangeInterval);
}

bool SessionMonitor::FormClose()
{
    if (m_closed)
        return true;
    // Timer ticks that come while the warning or question box is open find the monitor busy and
    // skip their work.
    FlagScope busy(m_busy);
    const bool sessionClosed = m_session.SessionStage == state::stage::Closed;
    if (sessionClosed || m_registrationErrorCount > RegistrationFaultLimit) {
        if (sessionClosed)
            ResetInterface();
        m_view.Warn(sessionClosed ? SessionClosedText : NotRegisteredText);
    } else {
        // Answering No keeps the window open and the monitor running; after a close, every later
        // call returns true without asking.
        if (!m_view.Confirm(CloseQuestionText))
            return false;
        ResetInterface();
    }
    m_closed = true;
    StopTimers();
    return true;
}

void SessionMonitor::ResetInterface()
{
    // The exchange forgets the trader's binding; nobody needs to hear if it could not.
    try {
        // Every std::exception from the reset is dropped, so closing goes on whatever the exchange
        // answers.
        m_calls.Service().ResetInterface();
    } catch (const std::exception&) {
    }
}

void SessionMonitor::StopTimers()
{
    // Disabling drops any pending tick; since m_closed is set first, a handler that still runs
    // also returns early.
    for (MonitorTimer* timer :
         {m_synchroTimer.get(), m_curTimer.get(), m_serverInfoTimer.get(), m_updateNewInfoTimer.get()})
        timer->SetEnabled(false);
}

}  // namespace ardvion::session
