/*
 * Asks the server directory for the menu and paths, trying each endpoint of the request in turn
 * with one client whose endpoint is switched per try. The first answer wins; otherwise the last
 * failure's message and code are returned, and cancellation turns the outcome into Abandoned.
 */
#include "directory/directory_request.h"

#include "core/trim.h"
#include "service/errors.h"
#include "service/http_error_texts.h"
#include "service/path_loader_service.h"

namespace ardvion::directory {

namespace {

constexpr const char* NoEndpointText = "Не задан адрес сервера подключений";

DirectoryOutcome Abandoned()
{
    DirectoryOutcome outcome;
    outcome.kind = DirectoryOutcome::Kind::Abandoned;
    return outcome;
}

} // namespace

DirectoryOutcome AskDirectory(const DirectoryRequest& request,
                              std::shared_ptr<const service::CancellationToken> token)
{
    service::PathLoaderSrvClient client(request.Transport);
    if (token)
        client.SetCancellationToken(token);

    // If every entry is blank, no request is made and this message is what the failure reports.
    DirectoryOutcome failure;
    failure.ErrorMessage = NoEndpointText;
    for (const std::string& entry : request.Endpoints) {
        if (core::Trim(entry).empty())
            continue;
        client.SetEndpointEntry(entry);
        try {
            service::DirectoryReply reply = client.GetDllPathAndMenu(request.SoftwareID, request.MenuID);
            // A reply with Result false counts as a refusal, and the loop goes on to the next
            // endpoint.
            if (reply.Result) {
                DirectoryOutcome answered;
                answered.kind = DirectoryOutcome::Kind::Answered;
                answered.Menu = std::move(reply.Menu);
                answered.Paths = std::move(reply.Paths);
                return answered;
            }
            failure.ErrorMessage = std::move(reply.Msg);
            failure.ErrorCode = DirectoryRefused;
        } catch (const service::TransportError& error) {
            // A cancelled transfer ends the loop at once, without trying the remaining endpoints.
            if (error.Failure() == service::TransportFailure::Cancelled)
                return Abandoned();
            failure.ErrorMessage = service::TransportErrorText(error, service::ErrorWording::Directory, true);
            // A transport failure without an HTTP status reports code 0.
            failure.ErrorCode = error.HttpStatus() ? static_cast<int>(*error.HttpStatus()) : 0;
        } catch (const std::exception& error) {
            failure.ErrorMessage = error.what();
            failure.ErrorCode = 0;
        }
    }
    // Cancellation that surfaced as a different failure, or came after the last try, still yields
    // Abandoned.
    if (token && token->IsCancelled())
        return Abandoned();
    return failure;
}

} // namespace ardvion::directory
