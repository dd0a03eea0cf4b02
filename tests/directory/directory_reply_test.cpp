/*
 * Checks the text helpers that turn a directory reply into connections. SplitReplyLines cuts the
 * menu text into one caption per line, and SplitPathsLine cuts one connection's tab-separated
 * paths. TakeConnection pairs the chosen menu line with its line of paths, and EndpointsFor picks
 * the endpoint list from the URL type. Each table row goes through both splitters, so one text
 * shows where the menu rules and the paths rules differ.
 */
#include "directory/directory_reply.h"
#include "directory/endpoints.h"

#include <gtest/gtest.h>

namespace ardvion::directory {
namespace {

using Lines = std::vector<std::string>;

TEST(DirectoryReply, SplitsMenuAndPathsTexts)
{
    // Each case feeds one text to both splitters. A trailing newline and a single trailing tab add
    // nothing, while a doubled trailing tab keeps one empty path: "a\t\t" gives {"a", ""}.
    const struct {
        std::string text;
        Lines menuLines;
        Lines paths; // the same text taken as one connection's paths line
    } cases[] = {
        {"", {}, {}},
        {"Биржа", {"Биржа"}, {"Биржа"}},
        {"A\nB", {"A", "B"}, {"A", "B"}},
        {"A\nB\n", {"A", "B"}, {"A", "B"}},
        // A reply that already uses CR LF gets an empty line after each line.
        {"A\r\nB", {"A", "", "B"}, {"A", "B"}},
        {"A\rB", {"A", "B"}, {"A", "B"}},
        {"\nA\n\nB", {"", "A", "", "B"}, {"", "A", "", "B"}},
        // Tabs separate paths and keep empty ones in their places; in the menu they are text.
        {"a\tb\tc\td", {"a\tb\tc\td"}, {"a", "b", "c", "d"}},
        {"a\t\tc", {"a\t\tc"}, {"a", "", "c"}},
        {"\ta", {"\ta"}, {"", "a"}},
        {"a\t", {"a\t"}, {"a"}},
        {"a\t\t", {"a\t\t"}, {"a", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitReplyLines(c.text), c.menuLines) << "menu: " << c.text;
        EXPECT_EQ(SplitPathsLine(c.text), c.paths) << "paths: " << c.text;
    }
}

TEST(DirectoryReply, TakesTheChosenConnection)
{
    const std::string menu = "Основной канал\nРезервный канал";
    const std::string paths = "http://a/base\thttp://a/upd\thttp://a/login\thttp://a/info\nhttp://b/base\t\thttp://b/login";

    // Index 1 takes the second menu line and the second paths line. Its empty middle field stays
    // as an empty string, so Paths keeps three entries and BasePath is the first of them.
    const auto second = TakeConnection(menu, paths, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->MenuCaption, "Резервный канал");
    EXPECT_EQ(second->Paths, (Lines{"http://b/base", "", "http://b/login"}));
    EXPECT_EQ(second->BasePath, "http://b/base");

    const auto first = TakeConnection(menu, paths, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Paths.size(), 4u);
    EXPECT_EQ(first->BasePath, "http://a/base");

    // A negative index, an index past the menu, an empty menu and a missing paths line each give
    // an empty result rather than a partial connection.
    EXPECT_FALSE(TakeConnection(menu, paths, -1)) << "choice dialog closed";
    EXPECT_FALSE(TakeConnection(menu, paths, 2)) << "beyond the menu";
    EXPECT_FALSE(TakeConnection("", paths, 0)) << "empty menu";
    EXPECT_FALSE(TakeConnection(menu, "http://a/base", 1)) << "no paths line for the choice";
}

TEST(DirectoryEndpoints, CustomListFallsBackToTheDefaults)
{
    using startup::PathLoaderURLType;
    const std::vector<std::string> custom = {"http://127.0.0.1:8080/scripts/PathLoaderSrv.dll"};
    // A non-empty custom list is returned as given. An empty custom list, or the default type,
    // gives DefaultEndpoints, and the local type gives only LocalEndpoint.
    EXPECT_EQ(EndpointsFor(PathLoaderURLType::plCustom, custom), custom);
    EXPECT_EQ(EndpointsFor(PathLoaderURLType::plCustom, {}), DefaultEndpoints);
    EXPECT_EQ(EndpointsFor(PathLoaderURLType::plDefault, custom), DefaultEndpoints);
    EXPECT_EQ(EndpointsFor(PathLoaderURLType::plLocal, custom), (std::vector<std::string>{LocalEndpoint}));
    EXPECT_EQ(DefaultEndpoints.size(), 3u);
}

} // namespace
} // namespace ardvion::directory
