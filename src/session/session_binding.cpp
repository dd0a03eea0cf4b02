/*
 * Sends the chosen section and session numbers to the trading service for two calls: binding the
 * trader to the session, which ends the application through the terminate callback when it fails,
 * and reading which side the firm trades on, which stores that side and its page size in the
 * shared session values. Both calls first check that a session is chosen and otherwise put
 * NoSessionText on the status line without calling the service.
 */
#include "session/session_binding.h"

#include "core/codec.h"

namespace ardvion::session {

using service::TradingOperation;

std::string_view SideLabel(state::TraderSide side)
{
    return side == state::TraderSide::Buyer ? "Покупатель" : "Продавец";
}

SessionBinding::SessionBinding(service::CallPatterns& calls, state::SessionValues& session,
                               std::function<void()> terminate)
    : m_calls(calls), m_session(session), m_terminate(std::move(terminate))
{
}

std::string SessionBinding::SessionRequest() const
{
    return core::RequestBuilder()
        .AddInt("ID_SECTION", m_session.SectionId)
        .AddInt("ID_SESSION", m_session.SessionId)
        .Build();
}

bool SessionBinding::SetSessionForTrader()
{
    if (!m_session.HasSession()) {
        m_calls.Feedback().ShowStatus(NoSessionText);
        return false;
    }
    // Fatal is given a function that builds the message text from the service's error text, so the
    // reason is wrapped in the connection-failure wording and the warning that the program will
    // end.
    const bool bound = m_calls.Fatal(TradingOperation::SetSessionForTrader, SessionRequest(),
                                     [](const std::string& errorText) {
                                         return "Не удалось подключиться к сессии.\r\nПричина: " + errorText +
                                                "\r\nПрограмма будет завершена!";
                                     });
    // Terminate is only requested here; the result is still returned, so the caller decides what
    // runs next.
    if (!bound)
        m_terminate();
    return bound;
}

std::optional<state::TraderSide> SessionBinding::GetSalerBuyer()
{
    if (!m_session.HasSession()) {
        m_calls.Feedback().ShowStatus(NoSessionText);
        return std::nullopt;
    }
    const auto response = m_calls.Query(TradingOperation::GetSalerBuyerState, SessionRequest());
    if (!response)
        return std::nullopt;
    const core::DecodedResponse decoded = core::DecodeResponse(*response);
    // Only a value equal to the buyer side's number counts as buyer; every other value, including
    // an unexpected one, is read as seller.
    const state::TraderSide side =
        decoded.Joined().Int("BUYER_STATE", 0) == static_cast<int>(state::TraderSide::Buyer)
            ? state::TraderSide::Buyer
            : state::TraderSide::Seller;
    m_session.BuyerState = static_cast<int>(side);
    // The page size follows the side: 20 rows for a buyer, 36 for a seller.
    m_session.SaleDemandsPageSize = side == state::TraderSide::Buyer ? BuyerPageSize : SellerPageSize;
    return side;
}

}  // namespace ardvion::session
