/*
 * Routes one SOAP request to an operation of the interface served under its path and turns every
 * failure into a SOAP fault. Handle checks, in order, the path, the SOAPAction namespace, the
 * envelope's parse, the operation's existence and each mustUnderstand header. Only then does it
 * call the operation and write its parts as the response. Failures before the header check have
 * the dispatch origin, later ones the operation origin, and service::FaultHttpStatus picks the
 * status from the origin.
 */
#include "sandbox/soap_dispatcher.h"

#include "core/ignore_case.h"
#include "service/errors.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace ardvion::sandbox {
namespace {

using service::FaultOrigin;

constexpr std::string_view ServerFaultCode = "SOAP-ENV:Server";

std::string FaultBody(FaultOrigin origin, std::string_view text, std::string_view code)
{
    // Only operation faults carry the code; the dispatch writer takes none.
    return origin == FaultOrigin::Dispatch ? service::WriteDispatchFault(text) : service::WriteFault(text, code);
}

HttpAnswer Fault(FaultOrigin origin, std::string_view text, std::string_view code = ServerFaultCode)
{
    std::string body;
    try {
        body = FaultBody(origin, text, code);
    } catch (const std::invalid_argument&) {
        // the text quotes the request, which held what XML cannot carry
        body = FaultBody(origin, "Запрос содержит недопустимые символы", code);
    }
    return {service::FaultHttpStatus(origin), std::string(service::kSoapResponseContentType), std::move(body)};
}

}  // namespace

SoapDispatcher::SoapDispatcher(std::vector<SoapInterface> interfaces) : m_interfaces(std::move(interfaces)) {}

const SoapInterface* SoapDispatcher::InterfaceAt(std::string_view path) const
{
    for (const auto& candidate : m_interfaces)
        if (core::EqualsIgnoreCase(candidate.path, path))
            return &candidate;
    return nullptr;
}

HttpAnswer SoapDispatcher::Handle(std::string_view path, std::string_view soapActionHeader,
                                  std::string_view body) const
{
    const SoapInterface* target = InterfaceAt(path);
    if (target == nullptr)
        return Fault(FaultOrigin::Dispatch, "Интерфейс не найден: " + std::string(path));

    // An empty namespace from the header passes, so a blank or missing SOAPAction never blocks a
    // call.
    const std::string actionNamespace = service::SoapActionNamespace(soapActionHeader);
    if (!actionNamespace.empty() && actionNamespace != target->ns)
        return Fault(FaultOrigin::Dispatch,
                     "Нет интерфейса для действия SOAPAction " + std::string(soapActionHeader));

    service::RpcMessage call;
    try {
        call = service::ReadRequest(body);
    } catch (const std::exception& error) {
        return Fault(FaultOrigin::Dispatch, std::string("Запрос не прочитан: ") + error.what());
    }
    const auto operation = target->operations.find(call.operation);
    if (operation == target->operations.end())
        return Fault(FaultOrigin::Dispatch,
                     "Операция " + call.operation + " не поддерживается интерфейсом " + target->name);

    for (std::size_t i = 0; i < call.headerEntries.size(); ++i) {
        // headerEntries and headers are read at the same index: each entry's namespace is paired
        // with that header's name.
        const service::QName header{call.headerEntries[i].ns, call.headers[i].name};
        if (call.headerEntries[i].mustUnderstand &&
            std::find(target->headers.begin(), target->headers.end(), header) == target->headers.end())
            return Fault(FaultOrigin::Operation,
                         "Заголовок " + header.name + " (" + header.ns + ") не поддерживается", "SOAP-ENV:MustUnderstand");
    }

    // OperationFault derives from std::runtime_error, so it must be caught before std::exception.
    // Otherwise its refusal text would be reported as an internal error.
    try {
        service::RpcMessage answer;
        answer.ns = target->ns;
        answer.operation = call.operation;
        answer.parts = operation->second(call);
        return {200, std::string(service::kSoapResponseContentType), service::WriteResponse(answer)};
    } catch (const OperationFault& refusal) {
        return Fault(FaultOrigin::Operation, refusal.what());
    } catch (const service::TransportError& unreadable) {
        // a parameter that does not have the form of its type
        return Fault(FaultOrigin::Operation, std::string("Неверный параметр запроса: ") + unreadable.what());
    } catch (const std::exception& failure) {
        return Fault(FaultOrigin::Operation, std::string("Внутренняя ошибка учебной биржи: ") + failure.what());
    }
}

}  // namespace ardvion::sandbox
