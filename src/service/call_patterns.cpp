/*
 * Wraps calls to the trading service so that each caller picks one way of treating a refusal or a
 * SOAP fault: text on the status line, an error box, a list classification, or nothing at all.
 * Every method catches ServiceFault; only Fatal also catches other std::exception types, so
 * transport errors from the rest reach the caller. Classify is the shared step of the list
 * queries, and Reported the shared step of the changing calls.
 */
#include "service/call_patterns.h"

#include "service/errors.h"

namespace ardvion::service {

CallPatterns::CallPatterns(ITARN_SERV_WH& service, CallFeedback& feedback)
    : m_service(service), m_feedback(feedback)
{
}

std::optional<std::string> CallPatterns::Query(TradingOperation op, const std::string& request)
{
    try {
        TradingReply reply = m_service.CallText(op, request);
        if (!reply.Result) {
            m_feedback.ShowStatus(reply.ErrMsg);
            return std::nullopt;
        }
        // The local reply is moved from, so a large response is not copied.
        return std::move(reply.Response);
    } catch (const ServiceFault& fault) {
        m_feedback.ShowStatus(fault.what());
        return std::nullopt;
    }
}

ListAnswer CallPatterns::Classify(const TradingReply& reply, bool unchangedAllowed)
{
    // The codes explain a false result only: a successful answer keeps its
    // records whatever code came with them.
    if (reply.Result)
        return ListAnswer::Records;
    if (reply.ErrCode == ErrCodeNothingFound)
        return ListAnswer::NothingFound;
    if (unchangedAllowed && reply.ErrCode == ErrCodeUnchanged)
        return ListAnswer::Unchanged;
    m_feedback.ShowStatus(reply.ErrMsg);
    return ListAnswer::Failed;
}

ListAnswer CallPatterns::ListQuery(TradingOperation op, const std::string& request, std::string& response,
                                   bool unchangedAllowed)
{
    try {
        TradingReply reply = m_service.CallText(op, request);
        const ListAnswer answer = Classify(reply, unchangedAllowed);
        // The out-parameter is written only for Records, so on NothingFound, Unchanged or Failed
        // it keeps its earlier contents.
        if (answer == ListAnswer::Records)
            response = std::move(reply.Response);
        return answer;
    } catch (const ServiceFault& fault) {
        m_feedback.ShowStatus(fault.what());
        return ListAnswer::Failed;
    }
}

ListAnswer CallPatterns::SaleDemandsQuery(const std::string& request, SaleDemandsReply& reply)
{
    try {
        // reply is assigned before it is classified, so the caller's reply holds the server's
        // codes and counts even when the answer is not Records; a thrown fault leaves it
        // untouched.
        reply = m_service.GetMetalSaleDemands(request);
        return Classify(reply, /*unchangedAllowed=*/true);
    } catch (const ServiceFault& fault) {
        m_feedback.ShowStatus(fault.what());
        return ListAnswer::Failed;
    }
}

ListAnswer CallPatterns::DealsPagesQuery(const std::string& request, DealsPagesReply& reply)
{
    try {
        // Unlike the sale demands, code 101 is not accepted here, so an unchanged answer writes
        // its ErrMsg to the status line and counts as Failed.
        reply = m_service.GetDealsPages(request);
        return Classify(reply, /*unchangedAllowed=*/false);
    } catch (const ServiceFault& fault) {
        m_feedback.ShowStatus(fault.what());
        return ListAnswer::Failed;
    }
}

std::optional<TradingReply> CallPatterns::Reported(const std::function<TradingReply()>& call)
{
    try {
        TradingReply reply = call();
        // ErrMsg reaches the status line on success too. Only a non-zero ErrCode decides failure;
        // Result is not consulted.
        m_feedback.ShowStatus(reply.ErrMsg);
        if (reply.ErrCode != 0) {
            m_feedback.ShowErrorBox(reply.ErrMsg);
            return std::nullopt;
        }
        return reply;
    } catch (const ServiceFault& fault) {
        m_feedback.ShowStatus(fault.what());
        return std::nullopt;
    }
}

bool CallPatterns::Command(TradingOperation op, const std::string& request)
{
    return Reported([&] { return m_service.CallCommand(op, request); }).has_value();
}

std::optional<std::string> CallPatterns::CommandWithResponse(TradingOperation op, const std::string& request)
{
    std::optional<TradingReply> reply = Reported([&] { return m_service.CallText(op, request); });
    if (!reply)
        return std::nullopt;
    return std::move(reply->Response);
}

bool CallPatterns::Fatal(TradingOperation op, const std::string& request,
                         const std::function<std::string(const std::string&)>& messageFor)
{
    std::string errorText;
    try {
        const TradingReply reply = m_service.CallText(op, request);
        if (reply.Result)
            return true;
        errorText = reply.ErrMsg;
    } catch (const std::exception& error) {
        errorText = error.what();
    }
    m_feedback.ShowErrorBox(messageFor(errorText));
    return false;
}

std::optional<TradingReply> CallPatterns::Silent(TradingOperation op, const std::string& request)
{
    try {
        TradingReply reply = m_service.CallText(op, request);
        // A refusal is dropped without reading its ErrMsg or ErrCode; transport errors still reach
        // the caller.
        if (!reply.Result)
            return std::nullopt;
        return reply;
    } catch (const ServiceFault&) {
        return std::nullopt;
    }
}

} // namespace ardvion::service
