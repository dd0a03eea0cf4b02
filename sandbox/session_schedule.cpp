/*
 * Works out which stage of a session's schedule is in force and how long that stage has left, then
 * renders the remainder for the session state. CurrentStage walks the steps in order against the
 * clock, or against StoppedAt for a stopped session, and FormatTimeLeft turns its Left into days
 * followed by hh:mm:ss.
 */
#include "sandbox/session_schedule.h"

#include <cstdio>

namespace ardvion::sandbox {

StageNow CurrentStage(const Schedule& schedule, ExchangeTime now)
{
    const ExchangeTime at = schedule.StoppedAt ? *schedule.StoppedAt : now;
    const auto& steps = schedule.Steps;
    StageNow result;
    result.Stage = schedule.Override.value_or(0);
    if (steps.empty())
        return result;
    std::size_t current = 0;
    // Advances while the next step's start is at or before the moment. For example, with steps at
    // 0, 10 and 30 minutes and at = start + 12 minutes, the walk stops on the second step and Left
    // is 18 minutes.
    while (current + 1 < steps.size() && schedule.Start + steps[current + 1].Offset <= at)
        ++current;
    if (!schedule.Override)
        result.Stage = steps[current].Stage;
    if (current + 1 < steps.size())
        result.Left = std::chrono::duration_cast<std::chrono::milliseconds>(schedule.Start + steps[current + 1].Offset - at);
    return result;
}

std::string FormatTimeLeft(std::chrono::milliseconds left)
{
    using namespace std::chrono;
    // A negative remainder prints as zero. For example, 90061 s gives "1 01:01:01".
    const auto total = duration_cast<seconds>(left < milliseconds{0} ? milliseconds{0} : left);
    const auto wholeDays = duration_cast<days>(total);
    const hh_mm_ss<seconds> rest{total - wholeDays};
    char text[48];
    std::snprintf(text, sizeof text, "%lld %02lld:%02lld:%02lld", static_cast<long long>(wholeDays.count()),
                  static_cast<long long>(rest.hours().count()), static_cast<long long>(rest.minutes().count()),
                  static_cast<long long>(rest.seconds().count()));
    return text;
}

}  // namespace ardvion::sandbox
