/*
 * Builds the report shown to the user for a failed start-up exchange, with the HTTP status in
 * front when there is one.
 */
#include "service/failure_report.h"

namespace ardvion::service {

std::string FailureReport::Message() const
{
    // Code 404 with text T gives "(404) T"; code 0 gives T alone.
    return Code > 0 ? "(" + std::to_string(Code) + ") " + Text : Text;
}

FailureReport ReportOf(const std::exception& error, ErrorWording wording)
{
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return {TransportErrorText(*transport, wording), transport->HttpStatus().value_or(0)};
    return {error.what(), 0};
}

}  // namespace ardvion::service
