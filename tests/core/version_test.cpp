/*
 * Checks the version helpers. ProgramVersionFrom keeps the first two parts of a file version, and
 * FileVersion has four parts. RestampFileVersion rewrites the version stamp inside an executable's
 * bytes. The stamp test reads the running test binary through /proc/self/exe, so it needs Linux,
 * and it changes only its in-memory copy.
 */
#include "core/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ardvion::core {
namespace {

// A version of fewer than three parts comes back unchanged, and empty stays empty.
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

// This test program's own executable: its one stamp is rewritten, again and
// again, to exactly the version given; a file without a stamp is left alone.
TEST(FileVersionStamp, RewritesTheExecutablesOneStamp)
{
    using namespace std::string_literals;
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A stamp is "=", the version, then a NUL.
    const std::string stamped = "=" + std::string(FileVersion()) + '\0';
    ASSERT_NE(program.find(stamped), std::string::npos);

    EXPECT_EQ(RestampFileVersion(program, "12.345.6.7890"), 1u);
    EXPECT_EQ(program.find(stamped), std::string::npos);
    EXPECT_NE(program.find("=12.345.6.7890\0"s), std::string::npos);
    EXPECT_EQ(RestampFileVersion(program, "2.0"), 1u) << "a stamped program can be stamped again";
    // The stamp keeps its length. "12.345.6.7890" has 13 characters and "2.0" has 3, so the 10
    // bytes left over are zeroed.
    EXPECT_NE(program.find("=2.0\0\0\0\0\0\0\0\0\0\0"s), std::string::npos) << "the longer version is wiped";

    std::string text = "no stamp here";
    EXPECT_EQ(RestampFileVersion(text, "2.0.0.0"), 0u);
    EXPECT_EQ(text, "no stamp here");
    // A version longer than MaxStampedVersionLength is refused with an exception.
    EXPECT_THROW(RestampFileVersion(program, std::string(MaxStampedVersionLength + 1, '1')), std::invalid_argument);
}

}  // namespace
}  // namespace ardvion::core
