/*
 * Tests IniFile, which reads sections and keys without regard to letter case. When writing it
 * keeps the file's other lines and its line ending, and it saves through a temporary file so that
 * a failed save leaves the old file in place. The fixture gives each test its own folder, with
 * helpers to write and read raw content, read permission bits and list what the folder holds.
 */
#include "core/ini_file.h"

#include "../support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ardvion::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class IniFileTest : public ::testing::Test {
protected:
    fs::path File(const char* name) const { return m_folder.Path() / name; }

    static void Put(const fs::path& path, const std::string& text)
    {
        // Binary mode keeps "\r\n" and the byte order mark exactly as written.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned Permissions(const fs::path& path)
    {
        struct stat status {};
        ::stat(path.c_str(), &status);
        // If stat fails the zeroed status gives 0. The mask keeps the permission and special bits.
        return status.st_mode & 07777;
    }
    // Names of the entries of the folder, to see that no temporary file stays behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::TempDir m_folder;
};

// Lines before the first section cannot be reached. Blanks around keys and values are trimmed, and
// one matching pair of double or single quotes is removed, keeping blanks and ";" inside. An
// unmatched quote stays, and a line without "=" is ignored. For two sections that differ only in
// case, the first wins ("metal 1").
TEST_F(IniFileTest, ReadsLikeTheProfileFunctions)
{
    const fs::path path = File("ardvion.ini");
    Put(path,
        "; connection\r\n"
        "Orphan=before any section\r\n"
        "[PathLoader]\r\n"
        "  MenuID =  metal 1  \r\n"
        "allowsetproxy=0\r\n"
        "PathLoaderURLType=7\r\n"
        "Garbage=x7\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='p;w'\r\n"
        "Half=\"open\r\n"
        "Twice=\"\"inner\"\"\r\n"
        "Empty=\r\n"
        "NoSeparator\r\n"
        "[Прокси]\r\n"
        "Сервер=proxy.local\r\n"
        "[PATHLOADER]\r\n"
        "MenuID=second section\r\n");
    const IniFile ini(path);

    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"pathloader", "MENUID", "metal 1"},
        {"PathLoader", "Quoted", "  spaced  "},
        {"PathLoader", "Single", "p;w"},
        {"PathLoader", "Half", "\"open"},
        {"PathLoader", "Twice", "\"inner\""},
        {"PathLoader", "Empty", ""},
        {"PathLoader", "NoSeparator", "default"},
        {"PathLoader", "Missing", "default"},
        {"Прокси", "Сервер", "proxy.local"},
        {"Proxy", "ProxyServer", "default"},
        {"", "Orphan", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;

    // "0" reads false. Text that is not a number, such as "x7" or empty, gives the default for
    // ReadBool and ReadInt.
    EXPECT_FALSE(ini.ReadBool("PathLoader", "AllowSetProxy", true));
    EXPECT_TRUE(ini.ReadBool("PathLoader", "Missing", true));
    EXPECT_TRUE(ini.ReadBool("PathLoader", "Garbage", true));
    EXPECT_EQ(ini.ReadInt("PathLoader", "PathLoaderURLType", 0), 7);
    EXPECT_EQ(ini.ReadInt("PathLoader", "Garbage", 3), 3);
    EXPECT_EQ(ini.ReadInt("PathLoader", "Empty", 3), 3);
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsCreatedOnSave)
{
    const fs::path path = File("user.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Proxy", "ProxyServer", "none"), "none");
    EXPECT_TRUE(ini.ReadBool("PathLoader", "AllowSetProxy", true));

    // Writes stay in memory until Save, so the file does not exist yet.
    ini.WriteString("Proxy", "ProxyServer", "10.0.0.1:3128");
    ini.WriteString("Proxy", "ProxyUser", "trader");
    EXPECT_FALSE(fs::exists(path));
    ini.Save(IniFile::NewFileAccess::OwnerOnly);

    // A new file gets "\n" line ends, and OwnerOnly gives it mode 0600.
    EXPECT_EQ(Get(path), "[Proxy]\nProxyServer=10.0.0.1:3128\nProxyUser=trader\n");
    EXPECT_EQ(Permissions(path), 0600u);
    EXPECT_THAT(Entries(), ::testing::ElementsAre("user.ini"));
}

TEST_F(IniFileTest, WritingChangesOnlyTheKeysOwnLine)
{
    const fs::path path = File("ardvion.ini");
    // This file uses "\r\n", and every added line reuses it.
    Put(path,
        "\xEF\xBB\xBF; settings of the terminal\r\n"
        "[PathLoader]\r\n"
        "MenuID=7\r\n"
        "; the proxy follows\r\n"
        "\r\n"
        "[proxy]\r\n"
        "proxyserver = old.host:8080 \r\n"
        "ProxyUser=ivanov\r\n"
        "; trailing comment\r\n");
    ::chmod(path.c_str(), 0640);

    IniFile ini(path);
    ini.WriteString("Proxy", "ProxyServer", "new.host:3128");
    ini.WriteString("PathLoader", "AllowSetProxy", "1");
    ini.WriteString("Proxy", "ProxyPassword", " pa\"ss ");
    ini.WriteString("Обновление", "Путь", "/opt/ardvion");
    ini.Save(IniFile::NewFileAccess::OwnerOnly);

    // A rewritten line takes the spelling and value that were written, with the blanks gone. A new
    // key goes after the last non-blank line of its section, comments included, and a new section
    // is appended after a blank line. A value with outer blanks is quoted.
    EXPECT_EQ(Get(path),
              "\xEF\xBB\xBF; settings of the terminal\r\n"
              "[PathLoader]\r\n"
              "MenuID=7\r\n"
              "; the proxy follows\r\n"
              "AllowSetProxy=1\r\n"
              "\r\n"
              "[proxy]\r\n"
              "ProxyServer=new.host:3128\r\n"
              "ProxyUser=ivanov\r\n"
              "; trailing comment\r\n"
              "ProxyPassword=\" pa\"ss \"\r\n"
              "\r\n"
              "[Обновление]\r\n"
              "Путь=/opt/ardvion\r\n");
    // The existing mode 0640 is kept, so OwnerOnly affects only a newly created file.
    EXPECT_EQ(Permissions(path), 0640u);

    const IniFile reread(path);
    EXPECT_EQ(reread.ReadString("PROXY", "ProxyPassword"), " pa\"ss ");
    EXPECT_EQ(reread.ReadString("Proxy", "ProxyServer"), "new.host:3128");
}

TEST_F(IniFileTest, ValuesReadBackAsTheyWereWritten)
{
    const fs::path path = File("values.ini");
    // Outer blanks, quotes, ";", "#", "=" and Cyrillic must all read back, so the writer has to
    // quote wherever reading would otherwise change a value.
    const std::string values[] = {"", " leading", "trailing\t", "\"quoted\"", "'single'", "\"", "a=b;c#d",
                                  "пароль", "\"x\" and \"y\""};
    IniFile ini(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.WriteString("Values", "Key" + std::to_string(i), values[i]);
    ini.Save();
    const IniFile reread(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.ReadString("Values", "Key" + std::to_string(i), "missing"), values[i]) << values[i];
}

TEST_F(IniFileTest, RefusesWhatCannotBeReadBack)
{
    // Each refused write throws IniFileError and records nothing. Get gives "" whether the saved
    // file is empty or absent.
    IniFile ini(File("refused.ini"));
    EXPECT_THROW(ini.WriteString("Proxy", "ProxyPassword", "line 1\nline 2"), IniFileError);
    EXPECT_THROW(ini.WriteString("Proxy", "Key=1", "x"), IniFileError);
    EXPECT_THROW(ini.WriteString("Proxy]", "Key", "x"), IniFileError);
    EXPECT_THROW(ini.WriteString("Proxy", " Key", "x"), IniFileError);
    EXPECT_THROW(ini.WriteString("Proxy", "[Key]", "x"), IniFileError);
    EXPECT_THROW(ini.WriteString("", "Key", "x"), IniFileError);
    ini.Save();
    EXPECT_EQ(Get(File("refused.ini")), "");
}

TEST_F(IniFileTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    const fs::path path = File("kept.ini");
    const std::string original = "[Proxy]\nProxyServer=old\n";
    Put(path, original);
    IniFile ini(path);
    ini.WriteString("Proxy", "ProxyServer", std::string(4096, 'x'));

    // A file-size limit makes the write of the new content fail half-way.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        ini.Save();
        ADD_FAILURE() << "save reported success";
    } catch (const IniFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("kept.ini"));
        EXPECT_THAT(error.what(), HasSubstr("Не удалось записать файл настроек"));
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    // The old content is unchanged and the temporary file is gone.
    EXPECT_EQ(Get(path), original);
    EXPECT_THAT(Entries(), ::testing::ElementsAre("kept.ini"));
}

TEST_F(IniFileTest, SaveIntoMissingFolderFails)
{
    IniFile ini(File("absent") / "user.ini");
    ini.WriteString("Proxy", "ProxyServer", "x");
    EXPECT_THROW(ini.Save(), IniFileError);
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten)
{
    const fs::path path = File("folder.ini");
    // A folder at the file's path cannot be read as settings, so reading gives defaults and Save
    // refuses to replace it.
    fs::create_directory(path);
    fs::path inside = path / "content";
    Put(inside, "data");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Proxy", "ProxyServer", "default"), "default");
    ini.WriteString("Proxy", "ProxyServer", "x");
    try {
        ini.Save();
        ADD_FAILURE() << "save reported success";
    } catch (const IniFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Не удалось прочитать файл настроек"));
    }
    EXPECT_EQ(Get(inside), "data");
}

TEST_F(IniFileTest, SavingThroughALinkReplacesTheFileItPointsTo)
{
    const fs::path target = File("real.ini");
    const fs::path link = File("link.ini");
    Put(target, "[A]\nB=1\n");
    fs::create_symlink(target, link);
    IniFile ini(link);
    ini.WriteString("A", "B", "2");
    ini.Save();
    // The link stays a link, and the file it points to gets the new content.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(target), "[A]\nB=2\n");
}

}  // namespace
}  // namespace ardvion::core
