/*
 * Client of the server-directory service. SetEndpointEntry turns one directory entry into the
 * service URL. GetDllPathAndMenu posts both identifiers and collects the result flag and the Menu,
 * Paths and Msg out parameters into a DirectoryReply.
 */
#include "service/path_loader_service.h"

#include "core/trim.h"
#include "service/soap_call.h"

namespace ardvion::service {

namespace {

// A part the server omits reads as empty text.
std::string PartText(const RpcMessage& answer, std::string_view name)
{
    const Value* part = answer.Find(name); // out parameters are matched by their exact names
    return part ? part->AsString() : std::string();
}

} // namespace

std::string PathLoaderEndpoint(std::string_view entry)
{
    return std::string(core::Trim(entry)) + std::string(PathLoaderServicePath);
}

PathLoaderSrvClient::PathLoaderSrvClient(TransportSettings settings) : m_transport(std::move(settings)) {}

void PathLoaderSrvClient::SetEndpointEntry(std::string_view entry)
{
    m_endpoint = PathLoaderEndpoint(entry);
}

void PathLoaderSrvClient::SetCancellationToken(std::shared_ptr<const CancellationToken> token)
{
    m_transport.SetCancellationToken(std::move(token));
}

DirectoryReply PathLoaderSrvClient::GetDllPathAndMenu(const std::string& softwareID, const std::string& menuID)
{
    RpcMessage call;
    call.ns = PathLoaderNamespace;
    call.operation = "GetDllPathAndMenu";
    // Out parameters are not sent.
    call.parts = {{"SoftwareID", Value::String(softwareID)}, {"MenuID", Value::String(menuID)}};

    const RpcMessage answer = CallRpc(m_transport, m_endpoint, call);
    const Value* result = answer.Return();
    DirectoryReply reply;
    // With no return part, Result is false, even when Menu and Paths arrived.
    reply.Result = result && result->AsBoolean();
    reply.Menu = PartText(answer, "Menu");
    reply.Paths = PartText(answer, "Paths");
    reply.Msg = PartText(answer, "Msg");
    return reply;
}

} // namespace ardvion::service
