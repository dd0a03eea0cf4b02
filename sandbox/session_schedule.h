#pragma once

#include "sandbox/engine.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ardvion::sandbox {

// A stage of a session's schedule: in force from Offset after the session's start
// time until the next step begins. Steps are ordered by offset.
struct StageStep {
    int Stage = 0;
    std::chrono::milliseconds Offset{0};
};

struct Schedule {
    ExchangeTime Start{};
    std::vector<StageStep> Steps;
    std::optional<int> Override;          // the admin's fixed stage
    std::optional<ExchangeTime> StoppedAt; // a stopped session's clock stands here
};

struct StageNow {
    int Stage = 0;
    // Until the next step of the schedule begins; zero when none follows.
    std::chrono::milliseconds Left{0};
};

// The stage in force at `now`: the last step that has begun (the first step also
// covers the time before it), or the override. A stopped session is judged at the
// moment it stopped, so its remaining time stands still.
StageNow CurrentStage(const Schedule& schedule, ExchangeTime now);

// Remaining time as the session state sends it: whole days, a blank, then
// "hh:nn:ss" of the rest (the terminal shows the part after the blank).
std::string FormatTimeLeft(std::chrono::milliseconds left);

}  // namespace ardvion::sandbox
