/*
 * Checks the updater command line that RenewerArguments builds from a name, two versions, proxy,
 * user, password, folder, link and language. Items 3 to 6 hold the proxy host, the proxy port, the
 * user and the password. Each case expects an empty value to become a single space and a missing
 * or non-numeric port to become "0", so every item keeps its place. The host is the text before
 * the first colon; with no colon there is no host.
 */
#include "directory/renewer_command.h"

#include <gtest/gtest.h>

namespace ardvion::directory {
namespace {

TEST(RenewerCommandTest, ProxyAndEmptyValuesKeepTheirPositions)
{
    struct Case {
        std::string proxy, user, password;
        std::vector<std::string> expected; // host, port, user, password
    };
    const Case cases[] = {
        {"proxy.example:3128", "trader", "", {"proxy.example", "3128", "trader", " "}},
        {"proxy.example:3128", "trader", "pa ss", {"proxy.example", "3128", "trader", "pa ss"}},
        {"", "", "", {" ", "0", " ", " "}},
        {"proxy.example", "", "", {" ", "0", " ", " "}}, // no ":" leaves no host
        {"proxy.example:http", "", "", {"proxy.example", "0", " ", " "}},
        {"10.0.0.1:8080:9", "", "", {"10.0.0.1", "0", " ", " "}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> arguments =
            RenewerArguments({"ardvion", "1.0.0.1", "1.1.0.0", c.proxy, c.user, c.password, "/opt/ardvion/",
                              "http://exchange/download/ardvion.tar.gz", TLanguage::en});
        // The list always has ten items. Item 7 carries the install folder as given, and item 9
        // carries the code of TLanguage::en.
        ASSERT_EQ(arguments.size(), 10u);
        EXPECT_EQ(std::vector<std::string>(arguments.begin() + 3, arguments.begin() + 7), c.expected) << c.proxy;
        EXPECT_EQ(arguments[7], "/opt/ardvion/");
        EXPECT_EQ(arguments[9], "en");
    }
}

} // namespace
} // namespace ardvion::directory
