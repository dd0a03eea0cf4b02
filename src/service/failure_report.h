#pragma once

#include "service/http_error_texts.h"

#include <exception>
#include <string>

namespace ardvion::service {

// A failed exchange of a start-up service as the user is told of it: the text
// and the HTTP status that goes before it (0 when there was none).
struct FailureReport {
    std::string Text;
    long Code = 0;

    // The text, preceded by "(", the code and ") " when the code is above 0.
    std::string Message() const;
};

// A transport failure gets its Russian text from the one table (an HTTP status
// keeps its code); any other error its own text with code 0.
FailureReport ReportOf(const std::exception& error, ErrorWording wording = ErrorWording::Directory);

}  // namespace ardvion::service
