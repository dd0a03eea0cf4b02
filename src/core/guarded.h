#pragma once

#include <exception>
#include <utility>

namespace ardvion::core {

// Runs an event's handler (a click, a timer) so that a failure it lets out is
// reported instead of leaving the event loop: `report` gets the failure's text.
template <class Handler, class Report> void Guarded(Handler&& handler, Report&& report)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        std::forward<Report>(report)(error.what());
    }
}

} // namespace ardvion::core
