#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ardvion::sandbox {

// Slows down the guessing of a password: after a few failed attempts for a login,
// every further failure closes that login for a pause that doubles each time, up
// to a ceiling. An attempt within the pause is refused without looking at the
// password, so no thread waits and other logins go on. A success clears the count.
class LoginThrottle {
public:
    static constexpr int FreeFailures = 3;
    static constexpr std::int64_t FirstPauseMs = 1000;
    static constexpr std::int64_t LongestPauseMs = 60'000;

    // Milliseconds left of the login's pause at `nowMs`; 0 when it may try.
    std::int64_t PauseLeft(std::string_view login, std::int64_t nowMs) const;
    void Failed(std::string_view login, std::int64_t nowMs);
    void Succeeded(std::string_view login);

private:
    struct Failures {
        int count = 0;
        std::int64_t closedUntilMs = 0;
    };
    std::map<std::string, Failures, std::less<>> m_failures;
};

}  // namespace ardvion::sandbox
