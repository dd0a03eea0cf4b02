#pragma once

#include "service/http_transport.h"

#include <string>
#include <string_view>

// The client of the identity-card signing service on the trader's machine: a
// JSON POST {"data": <text>} answered by {"error": <code>, "sig": <signature>}.
namespace ardvion::signature {

inline constexpr int IdCardSuccessCode = 36864;  // 0x9000
inline constexpr const char* IdCardDefaultUrl = "http://127.0.0.1:8084/sign_kta_cms";

// The Russian text of a result code of the card service; codes it does not
// know give "Неизвестная ошибка, код <code>".
std::string IdCardErrorText(int code);

// The signature an answer of the card service carries, passed on as the
// service gives it. A failure raises std::runtime_error with the code's text or
// "Не удалось получить выработанную подпись".
std::string SignatureOfIdCardAnswer(std::string_view body);

class TIDCardOperation {
public:
    explicit TIDCardOperation(std::string idCardReaderUrl, service::TransportSettings settings = {});

    // The card's signature of `data`, passed on as the service gives it. Every
    // failure raises: the code's text, "Не удалось получить выработанную
    // подпись", or the transport's own error (service::TransportError) for an
    // unreachable service and any HTTP error but 400, whose body is the answer.
    std::string SignStringIdCard(std::string_view data);

private:
    std::string m_url;
    service::TransportSettings m_settings;
};

}  // namespace ardvion::signature
