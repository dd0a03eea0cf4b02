/*
 * Fetches the sessions of the stored section from the trading service, keeps those of the offered
 * type, and writes each kept session into the shared session values as it goes. ItemText builds
 * the list item text and SessionNameOfItem splits it again, so a name survives the round trip
 * through the dialog's list.
 */
#include "session/session_offers.h"

#include "core/codec.h"

#include <exception>

namespace ardvion::session {

namespace {

constexpr std::string_view ItemSeparator = " - ";
constexpr std::string_view UnnamedSession = "???";

}  // namespace

std::string SessionOffer::ItemText() const
{
    // Id 7 with the name "Day" gives "7 - Day".
    return std::to_string(Id) + std::string(ItemSeparator) + Name;
}

std::vector<SessionOffer> OfferSessions(service::ITARN_SERV_WH& service, state::SessionValues& session)
{
    if (session.SectionId < 0)
        return {};
    std::vector<SessionOffer> offers;
    try {
        service::TradingReply reply =
            service.CallText(service::TradingOperation::GetSessions,
                             core::RequestBuilder().AddInt("ID_SECTION", session.SectionId).Build());
        if (!reply.Result)
            return {};
        for (const core::Record record : core::DecodeResponse(std::move(reply.Response))) {
            if (record.Int("ID_SESSION_TYPE") != OfferedSessionType)
                continue;
            SessionOffer offer{record.Int("ID_SESSION"), std::string(record.Value("NAME_SESSION"))};
            if (offer.Name.empty())
                offer.Name = UnnamedSession;
            session.SessionId = offer.Id;
            session.SessionName = offer.Name;
            offers.push_back(std::move(offer));
        }
    } catch (const std::exception&) {
        // Any exception from the call or from decoding discards the offers gathered so far.
        // SessionId and SessionName may already hold a record read before the failure.
        return {};
    }
    return offers;
}

std::string SessionNameOfItem(std::string_view itemText)
{
    const auto separator = itemText.find(ItemSeparator);
    if (separator == std::string_view::npos)
        return std::string(itemText);
    return std::string(itemText.substr(separator + ItemSeparator.size()));
}

}  // namespace ardvion::session
