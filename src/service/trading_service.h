#pragma once

#include "service/trading_operations.h"

#include <string>

namespace ardvion::service {

// The shapes of the trading operations on the wire. Most carry their data as
// one request text and one response text (Text); commands answer without a
// response text (Command).
enum class TradingSignature {
    Text,           // Request in; Response, ErrMsg, ErrCode in-out; returns Boolean
    Command,        // Request in; ErrMsg, ErrCode in-out; returns Boolean
    SaleDemands,    // Text plus AllCount and FindCount in-out
    DealsPages,     // Text plus Response1 in-out
    TimeAsDouble,   // no parameters; returns Double
    ResetInterface, // ErrMsg, ErrCode in-out; returns Boolean
    NotCalled,      // declared by the interface, never called by the terminal
};

TradingSignature SignatureOf(TradingOperation op);

// What a trading operation answers. A false Result is the service's refusal;
// ErrMsg and ErrCode carry its report (commands report in both cases).
struct TradingReply {
    bool Result = false;
    std::string Response;
    std::string ErrMsg;
    int ErrCode = 0;
};

struct SaleDemandsReply : TradingReply {
    int AllCount = 0;
    int FindCount = 0;
};

struct DealsPagesReply : TradingReply {
    std::string Response1;
};

// The trading service. A SOAP fault arrives as ServiceFault, a failed exchange
// as TransportError (service/errors.h). Callers depend on this interface, so a
// fake or the training exchange can stand behind it.
class ITARN_SERV_WH {
public:
    virtual ~ITARN_SERV_WH() = default;

    // An operation of the Text signature.
    virtual TradingReply CallText(TradingOperation op, const std::string& request) = 0;
    // An operation of the Command signature; Response stays empty.
    virtual TradingReply CallCommand(TradingOperation op, const std::string& request) = 0;
    virtual SaleDemandsReply GetMetalSaleDemands(const std::string& request) = 0;
    virtual DealsPagesReply GetDealsPages(const std::string& request) = 0;
    // The exchange's clock as days since 30 December 1899.
    virtual double GetTimeAsDouble() = 0;
    virtual TradingReply ResetInterface() = 0;
};

} // namespace ardvion::service
