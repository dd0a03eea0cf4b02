/*
 * Client of the notice service. SetURL fixes the endpoint, and GetNotices sends its string as the
 * single Request part and turns the answer into a NoticesReply.
 */
#include "service/notice_service.h"

#include "core/trim.h"
#include "service/soap_call.h"

namespace ardvion::service {

std::string NoticeEndpoint(std::string_view url)
{
    return std::string(core::Trim(url)) + std::string(NoticeServicePath);
}

VELTInfoClient::VELTInfoClient(TransportSettings settings) : m_transport(std::move(settings)) {}

void VELTInfoClient::SetURL(std::string_view url)
{
    m_endpoint = NoticeEndpoint(url);
}

void VELTInfoClient::SetProxy(const ProxySettings& proxy)
{
    m_transport.SetProxy(proxy);
}

void VELTInfoClient::SetCancellationToken(std::shared_ptr<const CancellationToken> token)
{
    m_transport.SetCancellationToken(std::move(token));
}

NoticesReply VELTInfoClient::GetNotices(const std::string& request)
{
    RpcMessage call;
    call.ns = NoticeNamespace;
    call.operation = "GetNotices";
    call.parts = {{"Request", Value::String(request)}};
    const RpcMessage answer = CallRpc(m_transport, m_endpoint, call);
    NoticesReply reply;
    const Value* result = answer.Return();
    // A missing return part reads as false, the same as a refusal. A missing Response part,
    // matched in any letter case, leaves the text empty.
    reply.Result = result && result->AsBoolean();
    if (const Value* response = answer.FindNoCase("Response"))
        reply.Response = response->AsString();
    return reply;
}

}  // namespace ardvion::service
