#pragma once

#include "service/call_patterns.h"
#include "state/session_values.h"
#include "state/trader_side.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ardvion::session {

// "Покупатель" or "Продавец", as the main window shows the side.
std::string_view SideLabel(state::TraderSide side);

inline constexpr int BuyerPageSize = 20;
inline constexpr int SellerPageSize = 36;

// Binds the trader to the chosen session on the trading service and asks on
// which side his firm trades there.
class SessionBinding {
public:
    // terminate asks the application to end once control returns to the event loop.
    SessionBinding(service::CallPatterns& calls, state::SessionValues& session,
                   std::function<void()> terminate);

    // False when the trader could not be bound: the reason has been shown in an
    // error box and the application told to end (the caller's remaining start-up
    // steps still run).
    bool SetSessionForTrader();

    // Reads BUYER_STATE into BuyerState and SaleDemandsPageSize (1 buyer, any
    // other value seller). Nothing when there is no session or the call fails
    // (its text is on the status line and the side stays seller).
    std::optional<state::TraderSide> GetSalerBuyer();

private:
    std::string SessionRequest() const;

    service::CallPatterns& m_calls;
    state::SessionValues& m_session;
    std::function<void()> m_terminate;
};

// The status text of every action that needs a session when none is chosen.
inline constexpr const char* NoSessionText = "Не выбрана сессия";

}  // namespace ardvion::session
