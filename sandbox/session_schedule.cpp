#include "sandbox/session_schedule.h"

#include <cstdio>

namespace ardvion::sandbox {

StageNow CurrentStage(const Schedule& schedule, ExchangeTime now)
{
    const ExchangeTime at = schedule.StoppedAt ? *schedule.StoppedAt : now;
    StageNow result;
    if (schedule.Steps.empty()) {
        result.Stage = schedule.Override.value_or(0);
        return result;
    }
    result.Stage = schedule.Steps.front().Stage;
    for (const StageStep& step : schedule.Steps) {
        const ExchangeTime begins = schedule.Start + step.Offset;
        if (begins > at) {
            result.Left = std::chrono::duration_cast<std::chrono::milliseconds>(begins - at);
            break;
        }
        result.Stage = step.Stage;
    }
    if (schedule.Override)
        result.Stage = *schedule.Override;
    return result;
}

std::string FormatTimeLeft(std::chrono::milliseconds left)
{
    using namespace std::chrono;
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
