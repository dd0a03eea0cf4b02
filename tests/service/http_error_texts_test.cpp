/*
 * Checks TransportErrorText, which turns a transport error into the text shown to the user, for
 * each ErrorWording and namesReset setting. The same status can be worded differently per wording,
 * as 400 and 502 show. A status without its own wording, such as 418, keeps its reason phrase. A
 * reset connection gets a wording only when namesReset is true, and a timeout keeps the library's
 * text even then.
 */
#include "service/http_error_texts.h"

#include <gtest/gtest.h>

namespace ardvion::service {
namespace {

TEST(TransportErrorText, WordsStatusesAndConnectionFailuresPerService)
{
    const struct {
        TransportError error;
        ErrorWording wording;
        bool namesReset;
        std::string expected;
    } cases[] = {
        {{"Bad Request", TransportFailure::HttpStatus, 400}, ErrorWording::Directory, true, "Плохой запрос"},
        {{"Bad Request", TransportFailure::HttpStatus, 400},
         ErrorWording::Update,
         false,
         "Некорректный запрос"},
        {{"Bad Gateway", TransportFailure::HttpStatus, 502}, ErrorWording::Directory, true, "Плохой шлюз"},
        {{"Bad Gateway", TransportFailure::HttpStatus, 502},
         ErrorWording::Update,
         false,
         "Некорректный шлюз"},
        {{"Proxy Authentication Required", TransportFailure::HttpStatus, 407},
         ErrorWording::Directory,
         false,
         "Необходима авторизация прокси"},
        {{"Service Unavailable", TransportFailure::HttpStatus, 503},
         ErrorWording::Update,
         false,
         "Сервис недоступен"},
        {{"I'm a teapot", TransportFailure::HttpStatus, 418}, ErrorWording::Directory, true, "I'm a teapot"},
        {{"Couldn't connect to server", TransportFailure::CouldNotConnect},
         ErrorWording::Update,
         false,
         "Невозможно установить соединение с сервером"},
        {{"Connection reset by peer", TransportFailure::ConnectionReset},
         ErrorWording::Directory,
         true,
         "Соединение с сервером было сброшено"},
        {{"Connection reset by peer", TransportFailure::ConnectionReset},
         ErrorWording::Directory,
         false,
         "Connection reset by peer"},
        {{"Operation timed out", TransportFailure::TimedOut},
         ErrorWording::Directory,
         true,
         "Operation timed out"},
    };
    // The error's own text is printed with a failing case to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(TransportErrorText(c.error, c.wording, c.namesReset), c.expected) << c.error.what();
}

} // namespace
} // namespace ardvion::service
