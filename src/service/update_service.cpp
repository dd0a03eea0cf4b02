/*
 * Implements the update service client over SOAP. Each operation builds an RPC message in the
 * update namespace and sends it with CallRpc through the held transport to the endpoint. It then
 * copies the return value and the echoed error fields into a reply struct. The endpoint is empty
 * until SetServerPath is called, and the proxy and cancellation token are passed straight to the
 * transport.
 */
#include "service/update_service.h"

#include "service/soap_call.h"

namespace ardvion::service {

namespace {

// Appends strErrMsg and iErrCode after the operation's own parts, so every call carries the two
// in-out fields that the answer fills in.
RpcMessage UpdateCall(std::string operation, std::vector<Member> parts)
{
    RpcMessage call;
    call.ns = UpdateNamespace;
    call.operation = std::move(operation);
    call.parts = std::move(parts);
    // The in-out error report goes out empty.
    call.parts.push_back({"strErrMsg", Value::String("")});
    call.parts.push_back({"iErrCode", Value::Int(0)});
    return call;
}

} // namespace

UpdateSrvClient::UpdateSrvClient(TransportSettings settings) : m_transport(std::move(settings)) {}

void UpdateSrvClient::SetServerPath(const std::string& serverPath)
{
    // Joins the two as given; a server path "x" gives "x/soap/IUpdateSrv".
    m_endpoint = serverPath + std::string(UpdateServicePath);
}

void UpdateSrvClient::SetProxy(const ProxySettings& proxy)
{
    m_transport.SetProxy(proxy);
}

void UpdateSrvClient::SetCancellationToken(std::shared_ptr<const CancellationToken> token)
{
    m_transport.SetCancellationToken(std::move(token));
}

VersionCheckReply UpdateSrvClient::CheckVersionNew(const std::string& strSoftwareID, const std::string& strVersion)
{
    const RpcMessage answer = CallRpc(m_transport, m_endpoint,
                                      UpdateCall("CheckVersionNew", {{"strSoftwareID", Value::String(strSoftwareID)},
                                                                     {"strVersion", Value::String(strVersion)}}));
    const Value* result = answer.Return();
    VersionCheckReply reply;
    // A missing or nil return value reads as 0.
    reply.Result = result && !result->IsNil() ? result->AsInt() : 0;
    // The error fields are read whatever the result holds, since iErrCode alone tells current,
    // error or outdated.
    reply.strErrMsg = AnswerText(answer, "strErrMsg");
    reply.iErrCode = AnswerInt(answer, "iErrCode");
    return reply;
}

DownloadLinkReply UpdateSrvClient::GetDownloadLinkNew(const std::string& strSoftwareID)
{
    const RpcMessage answer = CallRpc(
        m_transport, m_endpoint, UpdateCall("GetDownloadLinkNew", {{"strSoftwareID", Value::String(strSoftwareID)}}));
    const Value* result = answer.Return();
    DownloadLinkReply reply;
    // A missing return value gives an empty address; the caller must look at iErrCode to tell
    // failure from an empty link.
    reply.Result = result ? result->AsString() : std::string();
    reply.strErrMsg = AnswerText(answer, "strErrMsg");
    reply.iErrCode = AnswerInt(answer, "iErrCode");
    return reply;
}

} // namespace ardvion::service
