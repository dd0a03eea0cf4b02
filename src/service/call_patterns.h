#pragma once

#include "service/trading_service.h"

#include <functional>
#include <optional>
#include <string>

namespace ardvion::service {

// Where the patterns report: the main window's status line and message boxes.
class CallFeedback {
public:
    virtual ~CallFeedback() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowErrorBox(const std::string& text) = 0;
};

// What a list query found. The list queries read the ErrCode of a false
// result where the plain Query ignores it: 6 means nothing was found (empty
// the list), and for the lists that support it 101 means nothing changed
// (leave the list as it is).
enum class ListAnswer {
    Records,      // Response holds the records
    NothingFound, // ErrCode 6
    Unchanged,    // ErrCode 101
    Failed,       // refusal or fault, already written to the status line
};

inline constexpr int ErrCodeNothingFound = 6;
inline constexpr int ErrCodeUnchanged = 101;

// The four ways the terminal treats a trading call's outcome, kept in one
// place. Transport failures are not caught here: they reach the caller's
// default error report (the refresh cycle catches them itself).
class CallPatterns {
public:
    CallPatterns(ITARN_SERV_WH& service, CallFeedback& feedback);

    // Data query: the Response on success; a refusal's ErrMsg or a fault's text
    // goes to the status line and nothing is returned.
    std::optional<std::string> Query(TradingOperation op, const std::string& request);

    // Data query of a list with the ErrCode 6 rule, and the 101 rule when asked.
    ListAnswer ListQuery(TradingOperation op, const std::string& request, std::string& response,
                         bool unchangedAllowed = false);
    // The sale-demand list, which also answers its counts.
    ListAnswer SaleDemandsQuery(const std::string& request, SaleDemandsReply& reply);
    // The deal list, which also answers its totals.
    ListAnswer DealsPagesQuery(const std::string& request, DealsPagesReply& reply);

    // A changing call without a response: ErrMsg always goes to the status line,
    // and into a message box as well when ErrCode is not 0. True when ErrCode is 0.
    bool Command(TradingOperation op, const std::string& request);
    // A changing call that answers a Response (a new block's number): reported
    // as Command; the Response when ErrCode is 0.
    std::optional<std::string> CommandWithResponse(TradingOperation op, const std::string& request);

    // A call the program cannot go on without: on a refusal, fault or transport
    // failure the message made from the error's text is shown in an error box
    // and false is returned; the caller then ends the program.
    bool Fatal(TradingOperation op, const std::string& request,
               const std::function<std::string(const std::string& errorText)>& messageFor);

    // A call whose failure nobody needs to see: refusals and faults are swallowed.
    std::optional<TradingReply> Silent(TradingOperation op, const std::string& request);

    ITARN_SERV_WH& Service() { return m_service; }
    CallFeedback& Feedback() { return m_feedback; }

private:
    ListAnswer Classify(const TradingReply& reply, bool unchangedAllowed);
    std::optional<TradingReply> Reported(const std::function<TradingReply()>& call);

    ITARN_SERV_WH& m_service;
    CallFeedback& m_feedback;
};

} // namespace ardvion::service
