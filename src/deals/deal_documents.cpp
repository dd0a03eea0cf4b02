/*
 * Fetches one deal's three answers from the trading service and turns them into a saved
 * confirmation. DealDocuments holds the service and a context. WriteOne and WriteOwn feed deal
 * identifiers to Write, which calls FetchDeal, BuildDealWorkbook and SaveDealDocument in that
 * order and collects each file into one outcome.
 */
#include "deals/deal_documents.h"

#include "core/codec.h"
#include "core/trim.h"

#include <algorithm>

namespace ardvion::deals {

std::string DealRequest(int sectionId, int sessionId, int dealId)
{
    return core::RequestBuilder()
        .AddInt("ID_SECTION", sectionId)
        .AddInt("ID_SESSION", sessionId)
        .AddInt("ID_DEAL", dealId)
        .Build();
}

std::optional<FetchedDeal> FetchDeal(service::ITARN_SERV_WH& service, int sectionId, int sessionId, int dealId,
                                     std::string& errMsg)
{
    // The same request serves all three operations, and answers[i] lines up with operations[i].
    // The first failed reply ends the loop, so later operations are never called.
    const std::string request = DealRequest(sectionId, sessionId, dealId);
    std::string answers[3];
    const service::TradingOperation operations[] = {service::TradingOperation::GetFirmsParamsByDeal,
                                                    service::TradingOperation::GetTradersParamsByDeal,
                                                    service::TradingOperation::GetDealParamsByID};
    for (int i = 0; i < 3; ++i) {
        const service::TradingReply reply = service.CallText(operations[i], request);
        if (!reply.Result) {
            errMsg = reply.ErrMsg;
            return std::nullopt;
        }
        answers[i] = reply.Response;
    }
    FetchedDeal deal{ReadParties(answers[0], answers[1]), ReadDealParams(answers[2])};
    // An answer without the deal would make a blank confirmation that passes for one.
    if (core::Trim(deal.Deal.NumDeal).empty()) {
        errMsg = "Биржа не прислала данных сделки";
        return std::nullopt;
    }
    return deal;
}

DealDocuments::DealDocuments(service::ITARN_SERV_WH& service, DealDocumentsContext context)
    : m_service(service), m_context(std::move(context))
{
}

// A refusal sets Refused and returns false, with ErrMsg already filled by FetchDeal. Exceptions
// from building or saving pass straight out.
bool DealDocuments::Write(int dealId, DealDocumentsOutcome& outcome)
{
    const std::optional<FetchedDeal> fetched =
        FetchDeal(m_service, m_context.SectionId, m_context.SessionId, dealId, outcome.ErrMsg);
    if (!fetched) {
        outcome.Refused = true;
        return false;
    }
    const core::DateTime today = m_context.Today();
    const xls::Workbook book =
        BuildDealWorkbook(fetched->Parties, fetched->Deal, *m_context.Data, m_context.SessionId, today);
    // Deal numbers that make the same file name (cleaned of what a file name
    // cannot hold, or cut to a sheet name's length) must not overwrite each
    // other's documents in one run: the later ones are numbered.
    int copy = 1;
    // If "A/1" and then "A:1" both clean to "A_1", the second finds "A_1.xls" in Files and is
    // saved as "A_1 (2).xls".
    while (std::find(outcome.Files.begin(), outcome.Files.end(),
                     DealDocumentFile(m_context.Folder, fetched->Deal.NumDeal, copy)) != outcome.Files.end())
        ++copy;
    const std::filesystem::path file =
        SaveDealDocument(book, m_context.Folder, fetched->Deal.NumDeal, today, m_context.SessionId, copy);
    outcome.Files.push_back(file);
    // Open is called only when it is set, after the file has been recorded.
    if (m_context.Open)
        m_context.Open(file);
    return true;
}

DealDocumentsOutcome DealDocuments::WriteOne(int dealId)
{
    DealDocumentsOutcome outcome;
    // A non-positive id makes no request and yields an empty outcome.
    if (dealId > 0)
        Write(dealId, outcome);
    return outcome;
}

DealDocumentsOutcome DealDocuments::WriteOwn(const std::vector<std::pair<int, bool>>& rows)
{
    DealDocumentsOutcome outcome;
    for (const auto& [dealId, own] : rows) {
        // The first non-positive id ends the walk even if later rows hold deals. Rows that are not
        // own are skipped, and a refusal stops the run but keeps the files already written.
        if (dealId <= 0)
            break;
        if (own && !Write(dealId, outcome))
            break;
    }
    return outcome;
}

}  // namespace ardvion::deals
