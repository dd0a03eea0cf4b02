/*
 * Maps a transport failure to the Russian text shown to the user. The HTTP status table comes
 * first, then a sentence for some failure kinds, then the transport's own message.
 */
#include "service/http_error_texts.h"

namespace ardvion::service {

namespace {

const char* StatusText(long status, ErrorWording wording)
{
    const bool update = wording == ErrorWording::Update;
    switch (status) {
    case 400:
        return update ? "Некорректный запрос" : "Плохой запрос";
    case 401:
        return "Не авторизован";
    case 403:
        return "Запрещено";
    case 404:
        return "Ресурс не найден";
    case 407:
        return "Необходима авторизация прокси";
    case 408:
        return "Время ожидания истекло";
    case 500:
        return "Внутренняя ошибка сервера";
    case 502:
        return update ? "Некорректный шлюз" : "Плохой шлюз";
    case 503:
        return "Сервис недоступен";
    // A status outside the table returns null so that the caller falls back to the failure kind.
    default:
        return nullptr;
    }
}

} // namespace

std::string TransportErrorText(const TransportError& error, ErrorWording wording, bool namesConnectionReset)
{
    // A status the table lacks, e.g. 418, falls through to the failure kind; being HttpStatus, it
    // ends with the transport's message.
    if (error.HttpStatus())
        if (const char* text = StatusText(*error.HttpStatus(), wording))
            return text;
    switch (error.Failure()) {
    case TransportFailure::CouldNotConnect:
        return "Невозможно установить соединение с сервером";
    case TransportFailure::ConnectionReset:
        if (namesConnectionReset)
            return "Соединение с сервером было сброшено";
        break;
    default:
        break;
    }
    return error.what();
}

} // namespace ardvion::service
