/*
 * Runs the two deal commands against a trading service: printing a page of deals with their
 * totals, and writing one deal's confirmation workbook. Both first settle the session, either the
 * one given or the first one the section's GetSessions answer lists. Then they load the currency
 * dictionaries and rates through the reference loaders, which report progress on err through
 * StreamFeedback. Each returns 0 on success and 1 when the service refuses, except that RunDeals
 * exits 0 on error code 6. Each returns 2 when anything throws, with the exception text going to
 * err.
 */
#include "cli/deal_commands.h"

#include "core/codec.h"
#include "core/date_time.h"
#include "deals/deal_documents.h"
#include "deals/deal_list.h"
#include "service/call_patterns.h"
#include "state/reference_loaders.h"

#include <ostream>
#include <stdexcept>

namespace ardvion::cli {

namespace {

// Sends every status and error text the loaders raise to err, one line each. Empty status texts
// are dropped, and error boxes are treated the same way because they go through ShowStatus.
class StreamFeedback : public service::CallFeedback {
public:
    explicit StreamFeedback(std::ostream& err) : m_err(err) {}
    void ShowStatus(const std::string& text) override
    {
        if (!text.empty())
            m_err << text << '\n';
    }
    void ShowErrorBox(const std::string& text) override { ShowStatus(text); }

private:
    // Held by reference, so the stream must outlive the feedback; here the feedback lives only
    // inside Currencies.
    std::ostream& m_err;
};

// The session asked for, else the first session of the section.
int SessionOf(service::ITARN_SERV_WH& service, int sectionId, std::optional<int> sessionId)
{
    // An explicit session wins as given, including 0 or a negative number, and no service call is
    // made.
    if (sessionId)
        return *sessionId;
    const service::TradingReply sessions = service.CallText(service::TradingOperation::GetSessions,
                                                            core::RequestBuilder().AddInt("ID_SECTION", sectionId).Build());
    const core::DecodedResponse decoded = core::DecodeResponse(sessions.Response);
    // A failed call and an empty session list both throw, with the service's message when it gave
    // one. The callers below turn that into exit status 2.
    if (!sessions.Result || decoded.Empty())
        throw std::runtime_error(sessions.ErrMsg.empty() ? "Нет торговых сессий" : sessions.ErrMsg);
    // The first record's ID_SESSION, or -1 when that field is absent.
    return decoded[0].Int("ID_SESSION", -1);
}

// The dictionaries an amount needs: currencies and their rates.
core::ReferenceData Currencies(service::ITARN_SERV_WH& service, int sessionId, std::ostream& err)
{
    StreamFeedback feedback(err);
    service::CallPatterns calls(service, feedback);
    state::SessionValues session;
    session.SessionId = sessionId;
    core::ReferenceData data;
    // The loaders write into data, using the session, which carries only its number here. The
    // filled data is returned by value.
    state::ReferenceLoaders loaders(calls, session, data);
    loaders.GetCurrenciesList();
    loaders.GetExchangeCourse();
    return data;
}

}  // namespace

int RunDeals(service::ITARN_SERV_WH& service, const DealsOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        // Checked before any call, so an unknown currency costs no round trip and exits 2.
        if (deals::CurrencyCode(options.currency).empty())
            throw std::invalid_argument("Валюта итога: BYN, RUB, EUR или USD");
        deals::DealsQuery query;
        query.SectionId = options.sectionId;
        query.SessionId = SessionOf(service, options.sectionId, options.sessionId);
        // With --own yes the page is narrowed to the firm's own deals; otherwise it holds all of
        // the session's deals.
        query.AllDeals = !options.own;
        query.Currency = options.currency;
        query.First = options.first;
        query.PageSize = options.count;
        // Loaded before the page is fetched because ReadDealRows below takes these dictionaries to
        // build the rows.
        const core::ReferenceData data = Currencies(service, query.SessionId, err);
        const service::DealsPagesReply reply = service.GetDealsPages(deals::DealsPagesRequest(query));
        if (!reply.Result) {
            err << reply.ErrMsg << '\n';
            // Error code 6 is still reported on err but exits 0; any other refusal exits 1.
            return reply.ErrCode == 6 ? 0 : 1;
        }
        const deals::DealTotals totals = deals::ReadDealTotals(reply.Response1);
        // The totals come from the second response and are labelled with the currency asked for.
        // For example, 12 deals summing to 3400 print as the count 12, a tab, the sum 3400 and
        // BYN.
        out << "Сделок - " << totals.Count << "\tСумма сделок - " << totals.Sum << ' ' << options.currency << '\n';
        for (const deals::DealRow& row : deals::ReadDealRows(reply.Response, options.first, data)) {
            for (std::size_t i = 0; i < row.Cells.size(); ++i)
                out << (i ? "\t" : "") << row.Cells[i];
            // Cells are joined by tabs with no leading tab, and the firm's own deals get one extra
            // trailing column.
            out << (row.Own ? "\tсвоя" : "") << '\n';
        }
        return 0;
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 2;
    }
}

int RunDealDocument(service::ITARN_SERV_WH& service, const DealDocumentOptions& options, std::ostream& out,
                    std::ostream& err)
{
    try {
        // The deal defaults to 0 when --deal is missing, so an absent deal is rejected here with
        // exit 2.
        if (options.dealId <= 0)
            throw std::invalid_argument("Не задана сделка (--deal)");
        const int sessionId = SessionOf(service, options.sectionId, options.sessionId);
        const core::ReferenceData data = Currencies(service, sessionId, err);
        std::string refusal;
        const auto fetched = deals::FetchDeal(service, options.sectionId, sessionId, options.dealId, refusal);
        // FetchDeal leaves its reason in refusal when it yields nothing. That counts as a refusal:
        // the reason goes to err and the exit status is 1.
        if (!fetched) {
            err << refusal << '\n';
            return 1;
        }
        // Taken once so that the workbook's contents and the saved file's name use the same
        // moment.
        const core::DateTime today = core::DateTime::Now();
        const xls::Workbook book = deals::BuildDealWorkbook(fetched->Parties, fetched->Deal, data, sessionId, today);
        std::filesystem::path file;
        // An explicit --out path is written as given. Otherwise SaveDealDocument chooses the path
        // from the deal's number, today and the session, inside the documents folder, and returns
        // it for printing.
        if (options.out) {
            file = *options.out;
            book.Save(file);
        } else {
            file = deals::SaveDealDocument(book, options.documentsFolder, fetched->Deal.NumDeal, today, sessionId);
        }
        out << file.string() << '\n';
        return 0;
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 2;
    }
}

}  // namespace ardvion::cli
