/*
 * Sends any trading operation by name and prints its answer. The KEY=VALUE fields become the
 * request text, and the operation's signature picks which service method is called. The varied
 * replies are folded into one Answer, which is printed either as tab-separated records or as one
 * JSON object. The exit status separates a refusal from faults and bad input.
 */
#include "cli/trading_call.h"

#include "core/codec.h"
#include "service/errors.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace ardvion::cli {

using service::TradingOperation;
using service::TradingSignature;

namespace {

// Each field splits at its first '=', so "NOTE=a=b" gives key NOTE and value "a=b". A field
// starting with '=' or with no '=' at all throws. With no fields, the text of an empty builder is
// sent.
std::string BuildRequest(const std::vector<std::string>& fields)
{
    core::RequestBuilder builder;
    for (const std::string& field : fields) {
        const auto equals = field.find('=');
        if (equals == std::string::npos || equals == 0)
            throw std::invalid_argument("Поле запроса должно иметь вид КЛЮЧ=значение: " + field);
        builder.AddText(field.substr(0, equals), field.substr(equals + 1));
    }
    // Checked once after all fields are added. The builder names a key whose value held a
    // character the exchange refuses, and the whole request is rejected.
    if (!builder.RefusedKey().empty())
        throw std::invalid_argument("Значение поля " + builder.RefusedKey() +
                                    " содержит символ, который биржа не принимает");
    return builder.Build();
}

// The answer of any signature, brought to one shape for printing.
struct Answer {
    // The result flag, error code, message and main response that every signature reports.
    service::TradingReply reply;
    // Set together, and only for sale demands.
    std::optional<int> allCount, findCount;
    // The second response, set only for deal pages.
    std::optional<std::string> response1;
    // Set only for the time operation, which returns no reply of its own.
    std::optional<double> time;
};

Answer Call(service::ITARN_SERV_WH& service, TradingOperation op, const std::string& request)
{
    Answer answer;
    switch (service::SignatureOf(op)) {
    case TradingSignature::Text:
        answer.reply = service.CallText(op, request);
        break;
    case TradingSignature::Command:
        answer.reply = service.CallCommand(op, request);
        break;
    case TradingSignature::SaleDemands: {
        const service::SaleDemandsReply reply = service.GetMetalSaleDemands(request);
        answer.reply = reply;
        answer.allCount = reply.AllCount;
        answer.findCount = reply.FindCount;
        break;
    }
    case TradingSignature::DealsPages: {
        const service::DealsPagesReply reply = service.GetDealsPages(request);
        answer.reply = reply;
        answer.response1 = reply.Response1;
        break;
    }
    case TradingSignature::TimeAsDouble:
        answer.time = service.GetTimeAsDouble();
        // There is no reply to copy, so the call counts as a success once GetTimeAsDouble returns.
        answer.reply.Result = true;
        break;
    case TradingSignature::ResetInterface:
        answer.reply = service.ResetInterface();
        break;
    case TradingSignature::NotCalled:
        // Operations the terminal never calls are refused before anything is sent, with exit 2.
        throw std::invalid_argument("Терминал не вызывает операцию " +
                                    std::string(service::OperationName(op)));
    }
    return answer;
}

// Builds one object per record, keeping field order. Fields without a key are dropped, and a
// repeated key keeps its first value: the fields A=1, A=2 and 3 become {"A":"1"}.
nlohmann::ordered_json RecordsJson(const std::string& response)
{
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const core::Record record : core::DecodeResponse(response)) {
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < record.FieldCount(); ++i) {
            const core::Field field = record.FieldAt(i);
            if (field.hasKey && !fields.contains(field.key))
                fields[std::string(field.key)] = field.value;
        }
        records.push_back(std::move(fields));
    }
    return records;
}

void PrintRecords(const std::string& response, std::ostream& out)
{
    for (const core::Record record : core::DecodeResponse(response)) {
        for (std::size_t i = 0; i < record.FieldCount(); ++i) {
            const core::Field field = record.FieldAt(i);
            // Keyed fields print as KEY=value and keyless ones as the bare value, separated by
            // tabs with no leading tab.
            out << (i ? "\t" : "") << (field.hasKey ? std::string(field.key) + "=" : "") << field.value;
        }
        out << '\n';
    }
}

void Print(const Answer& answer, bool json, std::ostream& out)
{
    const service::TradingReply& reply = answer.reply;
    if (json) {
        nlohmann::ordered_json result = {
            {"result", reply.Result}, {"errCode", reply.ErrCode}, {"errMsg", reply.ErrMsg}};
        if (answer.time)
            result["time"] = *answer.time;
        if (answer.allCount) {
            result["allCount"] = *answer.allCount;
            // Call always sets findCount together with allCount, so it is read here without a
            // check.
            result["findCount"] = *answer.findCount;
        }
        result["records"] = RecordsJson(reply.Response);
        if (answer.response1)
            result["records1"] = RecordsJson(*answer.response1);
        // Indented by two spaces with non-ASCII text kept as is; invalid UTF-8 is replaced rather
        // than throwing.
        out << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return;
    }
    if (answer.time)
        out << "time=" << *answer.time << '\n';
    if (answer.allCount)
        out << "AllCount=" << *answer.allCount << "\tFindCount=" << *answer.findCount << '\n';
    PrintRecords(reply.Response, out);
    if (answer.response1)
        PrintRecords(*answer.response1, out);
}

} // namespace

int RunTradingCall(service::ITARN_SERV_WH& service, const CallOptions& options, std::ostream& out,
                   std::ostream& err)
{
    try {
        const auto op = service::TradingOperationByName(options.operation);
        if (!op)
            throw std::invalid_argument("Нет такой операции: " + options.operation);
        const Answer answer = Call(service, *op, BuildRequest(options.fields));
        Print(answer, options.json, out);
        // The service's message goes to err even when the call succeeded.
        if (!answer.reply.ErrMsg.empty())
            err << answer.reply.ErrMsg << '\n';
        // A command is judged by its error code alone and any other operation by its result flag.
        // So a command with Result false but ErrCode 0 exits 0.
        const bool refused = service::SignatureOf(*op) == TradingSignature::Command
                                 ? answer.reply.ErrCode != 0
                                 : !answer.reply.Result;
        return refused ? 1 : 0;
    } catch (const std::exception& error) {
        // An unknown operation, a malformed field or any throw from the service gives exit 2.
        err << error.what() << '\n';
        return 2;
    }
}

} // namespace ardvion::cli
