#pragma once

#include "service/errors.h"

#include <string>

namespace ardvion::service {

// The Russian texts that the start-up services show for a failed exchange.
// The server directory, the login and the notices word statuses alike; the
// update service has its own words for 400 and 502.
enum class ErrorWording {
    Directory, // also the login and the notice services
    Update,
};

// The text of a transport failure: the status's text where the table has one,
// otherwise the transport's own message, except that a connection that could
// not be made (or, for the directory, was reset) gets a Russian sentence.
std::string TransportErrorText(const TransportError& error, ErrorWording wording,
                               bool namesConnectionReset = false);

} // namespace ardvion::service
