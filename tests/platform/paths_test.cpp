/*
 * Checks where the program looks for its settings and the user's folders. Settings files are named
 * after the executable, next to it or under the user's config folder. The XDG tests point HOME at
 * a scratch folder and set or clear XDG_CONFIG_HOME so that each lookup rule can be seen on its
 * own.
 */
#include "platform/paths.h"

#include "../support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace ardvion::platform {
namespace {
namespace fs = std::filesystem;

TEST(Paths, SettingsFilesFollowTheExecutableName)
{
    const fs::path exe = "/opt/ardvion/bin/ardvion";
    EXPECT_EQ(ProgramSettingsFile(exe), "/opt/ardvion/bin/ardvion.ini");
    // Only the extension is replaced, so "Metal.exe" becomes "Metal.ini".
    EXPECT_EQ(ProgramSettingsFile("/opt/x/Metal.exe"), "/opt/x/Metal.ini");
    EXPECT_EQ(UserSettingsFile("/home/u/.config", exe), "/home/u/.config/VELT/ardvion/ardvion.ini");
    // The running test binary's own name, with no folder.
    EXPECT_EQ(ExecutableBaseName(ExecutablePath()), "platform_tests");
}

// Runs a check with HOME and the XDG variables pointing into a scratch folder.
class XdgFolders : public ::testing::Test {
protected:
    test_support::TempDir scratch;
    fs::path home = scratch.Path();

    void SetUp() override
    {
        // .config is created first so that user-dirs.dirs can be written into it later.
        fs::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
};

TEST_F(XdgFolders, ApplicationDataHonoursAbsoluteConfigHomeOnly)
{
    EXPECT_EQ(ApplicationDataFolder(), home / ".config");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative XDG_CONFIG_HOME is ignored and the default under HOME is used.
    EXPECT_EQ(ApplicationDataFolder(), home / ".config");
    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    EXPECT_EQ(ApplicationDataFolder(), "/srv/conf");
}

TEST_F(XdgFolders, DocumentsFromUserDirsElseDefault)
{
    // With no user-dirs.dirs the Documents folder under HOME is the answer.
    EXPECT_EQ(DocumentsFolder(), home / "Documents");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                          "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n";
    // $HOME in the file is replaced by the HOME set in SetUp.
    EXPECT_EQ(DocumentsFolder(), home / "Документы");
}

}  // namespace
}  // namespace ardvion::platform
