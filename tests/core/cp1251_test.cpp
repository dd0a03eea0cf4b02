/*
 * Tests the conversion between UTF-8 and the single-byte code page CP1251. Known pairs must
 * convert both ways. Characters the code page lacks and malformed UTF-8 must become "?". All 256
 * bytes must survive a round trip, and the result must match the C library's iconv wherever that
 * converter is installed.
 */
#include "core/cp1251.h"

#include "../support/missing_program.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace ardvion::core {
namespace {

TEST(Cp1251, ConvertsRussianTextAndSignsBothWays)
{
    const struct {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"Привет, мир!", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!"},
        {"АЯаяЁё", "\xC0\xDF\xE0\xFF\xA8\xB8"},
        {"€ № « » — …", "\x88 \xB9 \xAB \xBB \x97 \x85"},
        {"Ўў Іі Її Ґґ", "\xA1\xA2 \xB2\xB3 \xAF\xBF \xA5\xB4"},
        {"key=1\x7F#", "key=1\x7F#"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
    }
}

// A valid four-byte character gives one "?", while each byte of an invalid sequence gives its own,
// as the last two cases show.
TEST(Cp1251, MissingCharactersAndBrokenUtf8BecomeQuestionMarks)
{
    const struct {
        std::string utf8;
        const char* cp1251;
    } cases[] = {
        {"a😀b", "a?b"},           // one "?" for a four-byte character
        {"中文", "??"},
        {"é ü", "? ?"},
        {"\xFF", "?"},
        {"\x80z", "?z"},            // stray continuation byte
        {"\xD0", "?"},              // truncated sequence
        {"\xD0z", "?z"},
        {"\xC0\xAF", "??"},         // overlong "/"
        {"\xED\xA0\x80", "???"},    // surrogate
        {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
}

// The round trip includes control bytes and the byte the iconv test skips, so Cp1251ToUtf8 must
// map every byte to a sequence that Utf8ToCp1251 maps back.
TEST(Cp1251, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, AgreesWithTheSystemConverter)
{
    const iconv_t converter = iconv_open("UTF-8", "CP1251");
    // iconv_open returns (iconv_t)-1 when the conversion is unavailable, and then the test is
    // reported through MissingProgram instead of failing.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return ardvion::test_support::MissingProgram(
            "the C library's CP1251 converter (gconv, Debian package libc6)");
    // Only the upper half is compared here; bytes below 0x80 are covered by the other tests.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        if (byte == 0x98)
            continue;  // unassigned in the code page
        char in[1] = {static_cast<char>(byte)};
        // Eight bytes is more than the four at most that one UTF-8 character takes.
        char out[8] = {};
        char* inPointer = in;
        char* outPointer = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<std::size_t>(-1));
        const std::string expected(out, static_cast<std::size_t>(outPointer - out));
        EXPECT_EQ(Cp1251ToUtf8(std::string(1, in[0])), expected) << std::hex << byte;
    }
    iconv_close(converter);
}

}  // namespace
}  // namespace ardvion::core
