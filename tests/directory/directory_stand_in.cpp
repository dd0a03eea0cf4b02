/*
 * Runs a loopback HTTP server with one POST route at the directory's service path and answers each
 * request from state the test sets beforehand. The handler counts the request and records the body
 * and the SOAPAction header under the mutex. While the hold is set it waits on the condition
 * variable. Then it answers with a bare status or, for 200, a GetDllPathAndMenu SOAP response
 * built from the scripted result, menu, paths and message. The setters change that state under the
 * same mutex, so they may be called while the server runs.
 */
#include "directory_stand_in.h"

#include "service/path_loader_service.h"
#include "service/soap_envelope.h"

namespace ardvion::directory::test_support {

namespace {

constexpr const char* DirectoryPath = "/scripts/PathLoaderSrv.dll";

} // namespace

DirectoryStandIn::DirectoryStandIn(std::string menu, std::string paths)
    : m_menu(std::move(menu)), m_paths(std::move(paths))
{
    // The route is the entry's path followed by the service path, so a client that appends the
    // service path to Entry() lands here.
    m_server.Routes().Post(std::string(DirectoryPath) + std::string(service::PathLoaderServicePath),
                           [this](const httplib::Request& request, httplib::Response& response) {
                               // Counting before taking the lock lets a test see a held request at
                               // once, while the handler still waits.
                               ++m_requests;
                               std::unique_lock lock(m_mutex);
                               m_lastBody = request.body;
                               m_lastSoapAction = request.get_header_value("SOAPAction");
                               // The wait gives up the mutex so Release() can take it to clear the
                               // hold. The predicate makes a spurious wakeup wait again.
                               m_released.wait(lock, [this] { return !m_hold; });
                               response.status = m_status;
                               if (m_status != 200)
                                   return;
                               service::RpcMessage answer;
                               answer.ns = service::PathLoaderNamespace;
                               answer.operation = "GetDllPathAndMenu";
                               // On refusal Menu and Paths go out empty; Msg is sent in both
                               // cases.
                               answer.parts = {{"return", service::Value::Boolean(m_result)},
                                               {"Menu", service::Value::String(m_result ? m_menu : "")},
                                               {"Paths", service::Value::String(m_result ? m_paths : "")},
                                               {"Msg", service::Value::String(m_msg)}};
                               response.set_content(service::WriteResponse(answer), "text/xml");
                           });
    // The server starts only after the route is in place, so no request can arrive unrouted.
    m_server.Start();
}

std::string DirectoryStandIn::Entry() const
{
    return m_server.Url(DirectoryPath);
}

void DirectoryStandIn::AnswerStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void DirectoryStandIn::AnswerRefusal(std::string message)
{
    std::lock_guard lock(m_mutex);
    m_result = false;
    m_msg = std::move(message);
}

void DirectoryStandIn::Hold()
{
    std::lock_guard lock(m_mutex);
    m_hold = true;
}

void DirectoryStandIn::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = false;
    }
    // Notifying after the lock is dropped lets the woken handler take the mutex without waiting on
    // this thread.
    m_released.notify_all();
}

std::string DirectoryStandIn::LastBody()
{
    std::lock_guard lock(m_mutex);
    return m_lastBody;
}

std::string DirectoryStandIn::LastSoapAction()
{
    std::lock_guard lock(m_mutex);
    return m_lastSoapAction;
}

} // namespace ardvion::directory::test_support
