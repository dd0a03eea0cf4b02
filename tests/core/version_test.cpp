#include "core/version.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ardvion::core {
namespace {

TEST(ProgramVersion, CutsFileVersionAfterMinor)
{
    const struct {
        const char* fileVersion;
        const char* expected;
    } cases[] = {
        {"2.5.0.13", "2.5"},
        {"3.1.0.7", "3.1"},
        {"3.1", "3.1"},
        {"7", "7"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramVersionFrom(c.fileVersion), c.expected) << c.fileVersion;
}

TEST(ProgramVersion, ThisBuildHasFourComponents)
{
    const std::string_view version = FileVersion();
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    EXPECT_EQ(ProgramVersion(), ProgramVersionFrom(version));
}

}  // namespace
}  // namespace ardvion::core
