#pragma once

#include "platform/background_attempt.h"
#include "service/failure_report.h"

#include <exception>
#include <functional>
#include <utility>

namespace ardvion::platform {

// The one exchange of a start-up service's dialog: `work` runs on the attempt's
// thread; its result goes to `onResult`, or its failure, worded for the user,
// to `onFailure`, both on the user-interface thread. An abandoned attempt
// reports nothing.
template <class Result>
void StartReportedAttempt(const BackgroundAttempt& attempt,
                          std::function<Result(const BackgroundAttempt&)> work,
                          std::function<void(const Result&)> onResult,
                          std::function<void(const service::FailureReport&)> onFailure)
{
    attempt.Start([work = std::move(work), onResult = std::move(onResult),
                   onFailure = std::move(onFailure)](const BackgroundAttempt& self) {
        try {
            self.Post([onResult, result = work(self)] { onResult(result); });
        } catch (const std::exception& error) {
            if (!self.Abandoned())
                self.Post([onFailure, report = service::ReportOf(error)] { onFailure(report); });
        }
    });
}

}  // namespace ardvion::platform
