#pragma once

// Asks the exchange about deals and writes their confirmations, one file each.

#include "core/date_time.h"
#include "core/reference_data.h"
#include "deals/deal_document.h"
#include "service/trading_service.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ardvion::deals {

// The request naming one deal of the session (the deal operations).
std::string DealRequest(int sectionId, int sessionId, int dealId);

// What the exchange says of one deal for its confirmation.
struct FetchedDeal {
    DealParties Parties;
    DealParams Deal;
};

// Asks for the deal's firms, traders and particulars in that order; on the first
// refusal returns nothing with its ErrMsg in errMsg.
std::optional<FetchedDeal> FetchDeal(service::ITARN_SERV_WH& service, int sectionId, int sessionId, int dealId,
                                     std::string& errMsg);

struct DealDocumentsContext {
    int SectionId = 1;
    int SessionId = -1;
    const core::ReferenceData* Data = nullptr;
    std::filesystem::path Folder;                 // where the files go
    std::function<core::DateTime()> Today;        // local date and time now
    std::function<void(const std::filesystem::path&)> Open;  // shows a written file; may be empty
};

// The files written, or the ErrMsg of the call the exchange refused (then the
// run stopped there). Faults and transport failures pass as exceptions.
struct DealDocumentsOutcome {
    std::vector<std::filesystem::path> Files;
    bool Refused = false;
    std::string ErrMsg;
};

class DealDocuments {
public:
    DealDocuments(service::ITARN_SERV_WH& service, DealDocumentsContext context);

    // The confirmation of one deal, own or not: firms, traders and the deal are
    // asked in that order.
    DealDocumentsOutcome WriteOne(int dealId);
    // The confirmation of every own deal among the rows (identifier and own flag,
    // in grid order), walked while the identifier is above 0. Each deal's
    // parties are asked for that deal, since its counterparty and clients are its own.
    DealDocumentsOutcome WriteOwn(const std::vector<std::pair<int, bool>>& rows);

private:
    bool Write(int dealId, DealDocumentsOutcome& outcome);

    service::ITARN_SERV_WH& m_service;
    DealDocumentsContext m_context;
};

}  // namespace ardvion::deals
