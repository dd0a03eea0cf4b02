#pragma once

// Some tests need a program the machine may lack: squid, Perl's SOAP::Lite, the
// C library's CP1251 converter. A developer running one test program by hand
// may not have them, and the test skips. scripts/test installs them all before
// running the suite, so there their lack means a broken machine or a broken
// setup: it sets RequireProgramsVariable, and the test fails naming what is missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace ardvion::test_support {

inline constexpr const char* RequireProgramsVariable = "ARDVION_TESTS_REQUIRE_PROGRAMS";

inline bool ProgramsRequired()
{
    const char* value = std::getenv(RequireProgramsVariable);
    return value != nullptr && std::string_view(value) == "1";
}

// Ends the test for want of `what` (the program, and where it comes from when
// that is not plain); the caller returns right after. Called from SetUp, it
// keeps the test's body from running either way.
inline void MissingProgram(std::string_view what)
{
    if (ProgramsRequired())
        GTEST_FAIL() << what << " is missing; scripts/test runs the suite on a machine set up with it,"
                     << " so this is a broken machine or a broken setup, not a test to skip";
    GTEST_SKIP() << what << " is not installed";
}

}  // namespace ardvion::test_support
