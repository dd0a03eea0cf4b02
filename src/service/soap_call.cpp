#include "service/soap_call.h"

#include "service/errors.h"

namespace ardvion::service {

RpcMessage CallRpc(HttpTransport& transport, const std::string& url, const RpcMessage& call)
{
    HttpResponse response = transport.PostSoap(url, SoapAction(call.ns, call.operation), WriteRequest(call));
    // A Delphi server sends a fault with 500 as well as with 200; any other
    // error status carries no envelope.
    response.ThrowOnErrorStatus({500});
    try {
        RpcMessage answer = ReadResponse(std::move(response.body));
        response.ThrowOnErrorStatus(); // a 500 whose envelope holds no fault
        return answer;
    } catch (const TransportError&) {
        response.ThrowOnErrorStatus(); // the status says more than the unreadable body
        throw;
    }
}

std::string AnswerText(const RpcMessage& answer, std::string_view name)
{
    const Value* part = answer.FindNoCase(name);
    return part ? part->AsString() : std::string();
}

std::string TakeAnswerText(RpcMessage& answer, std::string_view name)
{
    Value* part = answer.FindNoCase(name);
    return part ? part->TakeString() : std::string();
}

int AnswerInt(const RpcMessage& answer, std::string_view name)
{
    const Value* part = answer.FindNoCase(name);
    return part && !part->IsNil() ? part->AsInt() : 0;
}

} // namespace ardvion::service
