#pragma once

#include "core/reference_data.h"
#include "demands/demand_info.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

#include <string>

namespace ardvion::demands {

// What the demand book asks of the session monitor: its timers around modal
// dialogs, the refresh tick, the session state.
class RefreshControl {
public:
    virtual ~RefreshControl() = default;
    // Stops the synchronisation, server-information and UpdateNewInfo timers.
    virtual void StopTimers() = 0;
    // Starts the synchronisation and UpdateNewInfo timers again, and the
    // server-information timer as well when asked.
    virtual void StartTimers(bool serverInfoToo) = 0;
    // The next sale-demand reload is a full one.
    virtual void SetUpdateNewInfo() = 0;
    // Runs the server-information tick now; it restarts its own timer.
    virtual void RefreshNow() = 0;
    // Reads the session's state, once the refresh cycle has begun.
    virtual void RefreshSessionState() = 0;
};

// The windows the demand actions open, each created for one use and shown modally.
class DemandWindows {
public:
    virtual ~DemandWindows() = default;
    virtual void ShowInfoGood(const DemandInfo& info) = 0;
    // The sale demand form with the seller's goods lots (a GetMetalAllGoods response).
    virtual void ShowAddSaleDemand(const std::string& goodsResponse) = 0;
    // Creates the editing form and shows it when its Init accepts the demand.
    virtual void ShowEditSaleDemand(int demandId, int sessionStage) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // A plain notice.
    virtual void Inform(const std::string& text) = 0;
};

inline constexpr const char* WithdrawQuestionText = "Снять продажу?";
inline constexpr const char* NoGoodsText = "Нет товара на продажу!";

// The actions on single sale demands: reading about one, withdrawing, placing
// and correcting. The modal ones stop the refresh timers while their dialog is
// open and reload the list at once afterwards, whatever happened, also when
// an error passes through (transport failures reach the caller).
class DemandActions {
public:
    DemandActions(service::CallPatterns& calls, const state::SessionValues& session,
                  const core::ReferenceData& data, RefreshControl& refresh, DemandWindows& windows);

    // "О заявке" on the demand of the selected row (nothing on the blank row).
    void AboutDemand(int demandId);
    // The information dialog for any demand, from the block tab: the timers
    // stand still meanwhile, and nothing is reloaded afterwards.
    void ShowDemandInfo(int demandId);
    // "Снять заявку" after confirmation; a withdrawn demand reloads the list.
    void WithdrawDemand(int demandId);
    // "Заявка на продажу" with the seller's goods lots.
    void AddSaleDemand();
    // "Скорректировать" the demand.
    void EditSaleDemand(int demandId);

private:
    // Runs a modal action with the timers stopped; afterwards the list reloads at once.
    template <class Action> void InModalFrame(Action&& action);
    void ShowInfo(int demandId);

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    RefreshControl& m_refresh;
    DemandWindows& m_windows;
};

}  // namespace ardvion::demands
