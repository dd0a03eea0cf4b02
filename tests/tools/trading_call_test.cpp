/*
 * Tests RunTradingCall against EchoService, a fake exchange that keeps the last request text it
 * was given and returns scripted replies. RunCall captures the exit status and both output
 * streams. The tests check three things: how fields become the request text, how records print as
 * plain lines or as JSON, and which status each outcome gives. A success gives 0, a refusal by the
 * exchange gives 1, and a thrown fault or bad input gives 2.
 */
#include "cli/trading_call.h"

#include "service/errors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace ardvion::cli {
namespace {

using service::TradingOperation;

// Echoes what it was asked in its answers, so the tests see the request text.
class EchoService : public service::ITARN_SERV_WH {
public:
    // The text of the last CallText or CallCommand request, compared by the tests with the fields
    // they passed in.
    std::string lastRequest;
    // When set, CallText answers with Result false, an error text and a nonzero ErrCode, which the
    // tests expect to end in status 1 with that text on the error stream.
    bool refuse = false;

    service::TradingReply CallText(TradingOperation, const std::string& request) override
    {
        lastRequest = request;
        if (refuse)
            return {.Result = false, .Response = "", .ErrMsg = "Сессия не найдена", .ErrCode = 6};
        // Two records, each ended by '#', with fields split by \x7F; the last field of the second
        // record has no '=', so printing a field without a key is exercised.
        return {.Result = true,
                .Response = "ID=1\x7FNAME=Лист#ID=2\x7FNAME=Труба\x7Fбез ключа#",
                .ErrMsg = "",
                .ErrCode = 0};
    }
    service::TradingReply CallCommand(TradingOperation, const std::string& request) override
    {
        lastRequest = request;
        // Result is false but ErrCode is 0; the status test expects 0 from this, so a command is
        // judged by ErrCode and not by Result.
        return {.Result = false, .Response = "", .ErrMsg = "Заявка снята", .ErrCode = 0};
    }
    service::SaleDemandsReply GetMetalSaleDemands(const std::string& request) override
    {
        service::SaleDemandsReply reply;
        // Fills the TradingReply part of the reply from CallText, so sale demands get the same
        // records and the same refusal, then adds the two counts the JSON output must carry.
        static_cast<service::TradingReply&>(reply) = CallText(TradingOperation::GetMetalSaleDemands, request);
        reply.AllCount = 40;
        reply.FindCount = 2;
        return reply;
    }
    service::DealsPagesReply GetDealsPages(const std::string&) override { return {}; }
    // Throws instead of answering, so the failure table can check that the fault's message reaches
    // the error stream with status 2.
    double GetTimeAsDouble() override { throw service::ServiceFault("Вы не зарегистрированы"); }
    service::TradingReply ResetInterface() override { return {}; }
};

struct CallOutput {
    int status;
    std::string out;
    std::string err;
};

CallOutput RunCall(EchoService& service, CallOptions options)
{
    std::ostringstream out, err;
    const int status = RunTradingCall(service, options, out, err);
    return {status, out.str(), err.str()};
}

TEST(TradingCall, FieldsBecomeTheRequestAndRecordsPrintOnePerLine)
{
    EchoService service;
    // The value "a=b" keeps its second '=': only the first '=' splits key from value, as the
    // expected request text shows.
    const CallOutput run = RunCall(service, {"GetSessions", {"ID_SECTION=1", "NAME=a=b"}, false});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(service.lastRequest, "ID_SECTION=1\x7FNAME=a=b#");
    // One line per record, fields joined by tabs; the keyless field prints as it came.
    EXPECT_EQ(run.out, "ID=1\tNAME=Лист\nID=2\tNAME=Труба\tбез ключа\n");
}

TEST(TradingCall, JsonCarriesCountsAndRecords)
{
    EchoService service;
    const CallOutput run = RunCall(service, {"GetMetalSaleDemands", {"PAGE=1"}, true});
    ASSERT_EQ(run.status, 0);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["allCount"], 40);
    EXPECT_EQ(json["findCount"], 2);
    ASSERT_EQ(json["records"].size(), 2u);
    EXPECT_EQ(json["records"][1]["NAME"], "Труба");
}

TEST(TradingCall, ExitStatusTellsSuccessRefusalAndFailure)
{
    EchoService service;
    EXPECT_EQ(RunCall(service, {"DelDemandById", {"ID_DEMAND=5"}, false}).status, 0)
        << "a command succeeds by its ErrCode, whatever its result";

    service.refuse = true;
    const CallOutput refused = RunCall(service, {"GetSessions", {}, false});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Сессия не найдена\n");

    const struct {
        CallOptions options;
        std::string message;
    } failures[] = {
        {{"GetTimeAsDouble", {}, false}, "Вы не зарегистрированы\n"},
        {{"NoSuchOperation", {}, false}, "Нет такой операции: NoSuchOperation\n"},
        {{"AddFirm", {}, false}, "Терминал не вызывает операцию AddFirm\n"},
        {{"GetSessions", {"ID_SECTION"}, false}, "Поле запроса должно иметь вид КЛЮЧ=значение: ID_SECTION\n"},
        {{"GetSessions", {"NOTE=a#b"}, false},
         "Значение поля NOTE содержит символ, который биржа не принимает\n"},
    };
    for (const auto& failure : failures) {
        const CallOutput run = RunCall(service, failure.options);
        // Each malformed field, unknown operation, operation the terminal does not call, or thrown
        // fault ends in status 2; the operation name labels any failure.
        EXPECT_EQ(run.status, 2) << failure.options.operation;
        EXPECT_EQ(run.err, failure.message);
    }
}

} // namespace
} // namespace ardvion::cli
