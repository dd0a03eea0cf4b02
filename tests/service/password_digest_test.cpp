#include "service/password_digest.h"

#include <gtest/gtest.h>

namespace ardvion::service {
namespace {

struct DigestCase {
    const char* password;
    const char* digest;  // computed independently: MD5 over the first L bytes of UTF-16LE
};

TEST(PasswordDigest, MatchesIndependentlyComputedDigests)
{
    const DigestCase cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "70350F6027BCE3713F6B76473084309B"},
        {"Password1", "1B5F2EA3ABE1407BC470A4779A700EE9"},
        {"пароль", "77B9D46E1A5CD94B352B6E2031DC1A81"},
        {"Пароль№1", "95CD9AFBED4F6F364DA891B1A380B0B6"},  // № and Cyrillic are in Windows-1251
        {"€uro", "41C250BC134FBCEDBA8404D20BD07517"},
        {"Zürich", "FA578B2212253155A5344E0E416A7DFC"},    // ü is not: it becomes "?"
        {"日本", "8B5DC2D9D601605E8F7E231F8C9464EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordDigest(c.password), c.digest) << c.password;
}

TEST(PasswordDigest, CharactersMissingFromTheCodePageAreTheReplacementCharacter)
{
    EXPECT_EQ(PasswordDigest("Zürich"), PasswordDigest("Z?rich"));
    EXPECT_EQ(PasswordDigest("日本"), PasswordDigest("??"));
    EXPECT_NE(PasswordDigest("Zürich"), PasswordDigest("Zurich"));
}

TEST(PasswordDigest, OnlyTheFirstLBytesOfUtf16Count)
{
    // L characters give L bytes of UTF-16LE: the first ceil(L/2) characters decide.
    EXPECT_EQ(PasswordDigest("abcd"), PasswordDigest("abXY"));
    EXPECT_EQ(PasswordDigest("abcde"), PasswordDigest("abcXY"));
    EXPECT_NE(PasswordDigest("abcde"), PasswordDigest("abXde"));
    EXPECT_NE(PasswordDigest("abcd"), PasswordDigest("abcde"));
    // Two bytes per Cyrillic character too: six characters, the first three count.
    EXPECT_EQ(PasswordDigest("пароль"), PasswordDigest("парЯЯЯ"));
}

TEST(PasswordDigest, PasswordIsTrimmedOfBlanksAndControlCharacters)
{
    EXPECT_EQ(PasswordDigest("  Password1\t\r\n"), PasswordDigest("Password1"));
    EXPECT_EQ(PasswordDigest(" пароль "), PasswordDigest("пароль"));
    EXPECT_NE(PasswordDigest("pass word"), PasswordDigest("password"));
}

}  // namespace
}  // namespace ardvion::service
