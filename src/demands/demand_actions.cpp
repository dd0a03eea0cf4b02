/*
 * Carries out the single-demand actions by calling the trading service through CallPatterns and
 * opening dialogs through DemandWindows, with section and session ids taken from the shared
 * session values. The modal actions run inside InModalFrame, which stops the monitor's timers
 * first and then restarts them without the server-information timer, marks the next reload full
 * and runs the refresh tick at once.
 */
#include "demands/demand_actions.h"

#include "core/codec.h"

namespace ardvion::demands {

DemandActions::DemandActions(service::CallPatterns& calls, const state::SessionValues& session,
                             const core::ReferenceData& data, RefreshControl& refresh, DemandWindows& windows)
    : m_calls(calls), m_session(session), m_data(data), m_refresh(refresh), m_windows(windows)
{
}

template <class Action> void DemandActions::InModalFrame(Action&& action)
{
    m_refresh.StopTimers();
    // The same steps run on return and on an exception, so a thrown error still leaves the timers
    // running and the list reloaded; the catch rethrows so the caller still sees it.
    const auto after = [this] {
        m_refresh.StartTimers(/*serverInfoToo=*/false);
        m_refresh.SetUpdateNewInfo();
        m_refresh.RefreshNow();
    };
    try {
        action();
    } catch (...) {
        after();
        throw;
    }
    after();
}

void DemandActions::ShowInfo(int demandId)
{
    const service::TradingReply reply =
        m_calls.Service().CallText(service::TradingOperation::GetGoodByDemand,
                                   DemandRequest(m_session.SectionId, m_session.SessionId, demandId));
    // A refused reply goes to the status line and an error box instead of throwing, and no dialog
    // opens.
    if (!reply.Result) {
        m_calls.Feedback().ShowStatus(reply.ErrMsg);
        m_calls.Feedback().ShowErrorBox(reply.ErrMsg);
        return;
    }
    m_windows.ShowInfoGood(ReadDemandInfo(core::DecodeResponse(reply.Response).Joined(), m_data));
}

void DemandActions::AboutDemand(int demandId)
{
    // An id of zero or below, as on the blank row, does nothing.
    if (demandId <= 0)
        return;
    InModalFrame([&] { ShowInfo(demandId); });
}

void DemandActions::ShowDemandInfo(int demandId)
{
    if (demandId <= 0)
        return;
    // Unlike InModalFrame, the server-information timer restarts too and no reload follows.
    m_refresh.StopTimers();
    try {
        ShowInfo(demandId);
    } catch (...) {
        m_refresh.StartTimers(/*serverInfoToo=*/true);
        throw;
    }
    m_refresh.StartTimers(/*serverInfoToo=*/true);
}

void DemandActions::WithdrawDemand(int demandId)
{
    if (demandId <= 0 || !m_windows.Confirm(WithdrawQuestionText))
        return;
    // A false result from Command leaves the list as it is.
    if (!m_calls.Command(service::TradingOperation::DelDemandById,
                         DemandRequest(m_session.SectionId, m_session.SessionId, demandId)))
        return;
    m_refresh.SetUpdateNewInfo();
    m_refresh.RefreshNow();
}

void DemandActions::AddSaleDemand()
{
    if (m_session.SectionId < 0)
        return;
    InModalFrame([&] {
        const std::string request = core::RequestBuilder()
                                        .AddInt("ID_SECTION", m_session.SectionId)
                                        .AddInt("ID_SESSION", m_session.SessionId)
                                        .Build();
        const service::TradingReply reply =
            m_calls.Service().CallText(service::TradingOperation::GetMetalAllGoods, request);
        if (reply.Result) {
            m_windows.ShowAddSaleDemand(reply.Response);
        } else if (reply.ErrCode == service::ErrCodeNothingFound) {
            m_windows.Inform(NoGoodsText);
        } else {
            m_calls.Feedback().ShowStatus(reply.ErrMsg);
            m_calls.Feedback().ShowErrorBox(reply.ErrMsg);
        }
    });
}

void DemandActions::EditSaleDemand(int demandId)
{
    if (demandId <= 0)
        return;
    // The session stage goes to the form, whose Init decides whether it is shown.
    InModalFrame([&] { m_windows.ShowEditSaleDemand(demandId, m_session.SessionStage); });
}

}  // namespace ardvion::demands
