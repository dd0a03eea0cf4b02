/*
 * Tracks, for each login, a failure count and the time its pause ends, in an ordered map that is
 * searched by string_view without copying the key.
 */
#include "sandbox/login_throttle.h"

#include <algorithm>

namespace ardvion::sandbox {
namespace {

// Logins tried by somebody guessing names need not be remembered for ever.
constexpr std::size_t MaxRemembered = 10'000;

}  // namespace

std::int64_t LoginThrottle::PauseLeft(std::string_view login, std::int64_t nowMs) const
{
    const auto found = m_failures.find(login);
    // A pause that ended in the past yields 0, never a negative value.
    return found == m_failures.end() ? 0 : std::max<std::int64_t>(0, found->second.closedUntilMs - nowMs);
}

void LoginThrottle::Failed(std::string_view login, std::int64_t nowMs)
{
    // When full, only entries whose pause has ended are dropped, including logins still under the
    // free limit; entries still closed are kept, so the map can exceed the limit.
    if (m_failures.size() >= MaxRemembered)
        std::erase_if(m_failures, [nowMs](const auto& entry) { return entry.second.closedUntilMs <= nowMs; });
    auto found = m_failures.find(login);
    if (found == m_failures.end())
        found = m_failures.emplace(std::string(login), Failures{}).first;
    Failures& failures = found->second;
    ++failures.count;
    if (failures.count > FreeFailures) {
        // The fourth failure gives 0 doublings and a pause of 1000 ms, the fifth 2000, and the
        // tenth 64000, which is capped at 60000; clamping at 16 keeps the shift small for huge
        // counts.
        const int doublings = std::min(failures.count - FreeFailures - 1, 16);
        failures.closedUntilMs = nowMs + std::min(FirstPauseMs << doublings, LongestPauseMs);
    }
}

void LoginThrottle::Succeeded(std::string_view login)
{
    if (const auto found = m_failures.find(login); found != m_failures.end())
        m_failures.erase(found);
}

}  // namespace ardvion::sandbox
