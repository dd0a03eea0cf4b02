#pragma once

#include "service/trading_service.h"
#include "state/session_values.h"

#include <string>
#include <string_view>
#include <vector>

namespace ardvion::session {

// A trading session the trader may choose: only sessions of the metal
// section's warehouse trading (type 5) are offered.
struct SessionOffer {
    int Id = 0;
    std::string Name;  // "???" when the service sent none

    // The item of the session list: the identifier, " - ", the name.
    std::string ItemText() const;
};

inline constexpr int OfferedSessionType = 5;

// The sessions of the section, in response order. Nothing is offered when
// there is no section, or when the service refuses, faults or cannot be
// reached: the trader then learns at start-up that no session was found.
// The last offered session is stored in SessionId and SessionName, so a single
// offer is already chosen.
std::vector<SessionOffer> OfferSessions(service::ITARN_SERV_WH& service, state::SessionValues& session);

// The session name of a list item: everything after the leading identifier
// and the first " - " (a name may itself contain " - ").
std::string SessionNameOfItem(std::string_view itemText);

}  // namespace ardvion::session
