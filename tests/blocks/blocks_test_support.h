/*
 * Gives the purchase-list tests a buyer session, a way to read one operation's recorded requests
 * as text, and a view that logs each callback as a line of text. The view answers client dialogs
 * from a queue, so a test scripts the dialogs before acting and then checks the `events` log for
 * what the list showed and in what order.
 */
#pragma once

// A session, dictionaries and a recorded window for the block tests.

#include "../demands/demands_test_support.h"

#include "blocks/purchase_list.h"

#include <deque>

namespace ardvion::blocks::test_support {

using demands::test_support::Readable;
using demands::test_support::TestReferenceData;
using service::TradingOperation;
using session::test_support::Record;
using session::test_support::RecordedFeedback;
using session::test_support::ScriptedService;

// Section 1 and session 7 reappear in every expected request as ID_SECTION=1 and ID_SESSION=7.
inline state::SessionValues BuyerInTrading()
{
    state::SessionValues session;
    session.SectionId = 1;
    session.SessionId = 7;
    session.BuyerState = 1;
    session.SessionStage = 24;
    return session;
}

// The requests of one operation in the order sent, readable.
inline std::vector<std::string> Requests(const ScriptedService& service, TradingOperation op)
{
    std::vector<std::string> requests;
    for (const auto& [called, request] : service.calls)
        if (called == op)
            requests.push_back(Readable(request));
    return requests;
}

class RecordedPurchaseView : public PurchaseView {
public:
    std::vector<std::string> events;
    // Answers for successive client dialogs, taken front first; a queued nullopt answers one
    // dialog with nothing, and an empty queue answers every further dialog the same way.
    std::deque<std::optional<ClientChoice>> clients;

    void Inform(const std::string& text) override { events.push_back("inform: " + text); }
    std::optional<ClientChoice> AskClient() override
    {
        events.push_back("client dialog");
        if (clients.empty())
            return std::nullopt;
        auto choice = clients.front();
        clients.pop_front();
        return choice;
    }
    void SetBusy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    void ShowCreatedBlock() override { events.push_back("show created block"); }
    void ReloadBuyBlocks() override { events.push_back("reload buy blocks"); }
};

}  // namespace ardvion::blocks::test_support
