/*
 * Implements the trading interface over SOAP. Each public method builds the rpc parts, sending
 * placeholder values for the in-out parameters, and passes them to Call. Call adds a copy of the
 * stored TAuthHeader and hands the message to CallRpc with the shared transport and the endpoint.
 * ReadReply turns the answer into a TradingReply, moving the texts out of the message. m_endpoint
 * stays empty until SetBasePath is called.
 */
#include "service/trading_client.h"

#include "service/errors.h"
#include "service/soap_call.h"

#include <stdexcept>

namespace ardvion::service {

namespace {

void RequireSignature(TradingOperation op, TradingSignature expected)
{
    // Only CallText and CallCommand take an operation as an argument, so only they need this guard
    // against an operation whose parts would not match.
    if (SignatureOf(op) != expected)
        throw std::logic_error("wrong signature for operation " + std::string(OperationName(op)));
}

// The function result. An answer without one says nothing: read as false it
// would pass for a refusal with an empty message.
const Value& ResultOf(const RpcMessage& answer)
{
    // A null Return() means the answer had no function result.
    const Value* result = answer.Return();
    if (!result)
        throw TransportError("В ответе " + answer.operation + " нет результата (return)",
                             TransportFailure::MalformedMessage);
    return *result;
}

} // namespace

TradingClient::TradingClient(TransportSettings settings) : m_transport(std::move(settings))
{
    // The header is built from construction on. Calls made before SetCredentials send an empty
    // Account and the epoch as TimeStamp, written "1970-01-01T00:00:00.000Z".
    SetCredentials({});
}

void TradingClient::SetBasePath(const std::string& basePath)
{
    // The parts are joined as they are, so a base path ending in '/' gives a double slash.
    m_endpoint = basePath + std::string(TradingServicePath);
}

void TradingClient::SetProxy(const ProxySettings& proxy)
{
    m_transport.SetProxy(proxy);
}

void TradingClient::SetCredentials(TradingCredentials credentials)
{
    m_authHeader = Value::Struct({std::string(TradingTypesNamespace), "TAuthHeader"});
    m_authHeader.Add("Account", Value::String(std::move(credentials.sessionKey)));
    m_authHeader.Add("BaseType", Value::Int(1));
    m_authHeader.Add("TimeStamp", Value::DateTime(credentials.loginTime, credentials.utcOffsetMinutes));
}

RpcMessage TradingClient::Call(TradingOperation op, std::vector<Member> parts)
{
    RpcMessage call;
    call.ns = TradingNamespace;
    call.operation = OperationName(op);
    // The header is copied into each message, so a later SetCredentials leaves messages already
    // built unchanged.
    call.headers.push_back({"TAuthHeader", m_authHeader});
    call.parts = std::move(parts);

    return CallRpc(m_transport, m_endpoint, call);
}

TradingReply TradingClient::ReadReply(RpcMessage&& answer)
{
    TradingReply reply;
    reply.Result = ResultOf(answer).AsBoolean();
    reply.Response = TakeAnswerText(answer, "Response");
    reply.ErrMsg = TakeAnswerText(answer, "ErrMsg");
    reply.ErrCode = AnswerInt(answer, "ErrCode");
    return reply;
}

TradingReply TradingClient::CallText(TradingOperation op, const std::string& request)
{
    RequireSignature(op, TradingSignature::Text);
    // Every in-out parameter goes out with an empty string or zero, so the message carries all
    // parts of the signature.
    return ReadReply(Call(op, {{"Request", Value::String(request)},
                               {"Response", Value::String("")},
                               {"ErrMsg", Value::String("")},
                               {"ErrCode", Value::Int(0)}}));
}

TradingReply TradingClient::CallCommand(TradingOperation op, const std::string& request)
{
    RequireSignature(op, TradingSignature::Command);
    return ReadReply(Call(
        op,
        {{"Request", Value::String(request)}, {"ErrMsg", Value::String("")}, {"ErrCode", Value::Int(0)}}));
}

SaleDemandsReply TradingClient::GetMetalSaleDemands(const std::string& request)
{
    RpcMessage answer =
        Call(TradingOperation::GetMetalSaleDemands, {{"Request", Value::String(request)},
                                                     {"Response", Value::String("")},
                                                     {"AllCount", Value::Int(0)},
                                                     {"FindCount", Value::Int(0)},
                                                     {"ErrMsg", Value::String("")},
                                                     {"ErrCode", Value::Int(0)}});
    SaleDemandsReply reply;
    // The counts are read before ReadReply, which takes the answer as an rvalue and moves its
    // texts out.
    reply.AllCount = AnswerInt(answer, "AllCount");
    reply.FindCount = AnswerInt(answer, "FindCount");
    // Only the base part is assigned, so the counts already set stay.
    static_cast<TradingReply&>(reply) = ReadReply(std::move(answer));
    return reply;
}

DealsPagesReply TradingClient::GetDealsPages(const std::string& request)
{
    RpcMessage answer = Call(TradingOperation::GetDealsPages, {{"Request", Value::String(request)},
                                                                     {"Response", Value::String("")},
                                                                     {"Response1", Value::String("")},
                                                                     {"ErrMsg", Value::String("")},
                                                                     {"ErrCode", Value::Int(0)}});
    DealsPagesReply reply;
    // Response1 is taken before the answer is moved into ReadReply.
    reply.Response1 = TakeAnswerText(answer, "Response1");
    static_cast<TradingReply&>(reply) = ReadReply(std::move(answer));
    return reply;
}

double TradingClient::GetTimeAsDouble()
{
    const RpcMessage answer = Call(TradingOperation::GetTimeAsDouble, {});
    // No parts are sent, and only the function result is read, as a double.
    return ResultOf(answer).AsDouble();
}

TradingReply TradingClient::ResetInterface()
{
    return ReadReply(
        Call(TradingOperation::ResetInterface, {{"ErrMsg", Value::String("")}, {"ErrCode", Value::Int(0)}}));
}

} // namespace ardvion::service
