// ardvion-renewer as the terminal starts it: the real program, run from a copy
// in a user's folder, updating a test installation from the training exchange
// or from a stand-in server that serves broken downloads; and its swap of the
// folders in-process, with moves that fail.

#include "http_test_support.h"
#include "renewer/progress_window.h"
#include "renewer/renewer.h"
#include "screenshot.h"
#include "sandbox_test_support.h"
#include "service/update_package.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// posix_spawn is handed this, so the program starts with the test's own environment.
extern char** environ;

namespace ardvion {
namespace {

namespace fs = std::filesystem;
using sandbox::test_support::SandboxProcess;
using service::test_support::LoopbackServer;
using service::test_support::SquidProxy;
using service::test_support::TempDir;

// The exit code is -1 when the program was ended by a signal or killed at the deadline.
struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Runs the program to its end (at most 60 s), its output going to a file.
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& outputFile)
{
    // argv points into the strings of `all`, so `all` must outlive the spawn. argv[0] is the
    // program's path.
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened on the file first, and standard error is then duplicated onto it.
    // Both streams land in one file in the order they were written. Reversed, standard error would
    // keep the test's own output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn takes the path as given, with no search of PATH.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program.string());

    ProgramRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms without blocking. Past the deadline the program is killed and reaped, so
    // its status reports a signal and the exit code stays -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The file is read only after the program has exited, so its output is complete.
    std::ifstream in(outputFile);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// Creates missing parent folders. `executable` adds only the owner's execute bit.
void WriteFile(const fs::path& file, const std::string& text, bool executable = false)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    if (executable)
        fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under the folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    // Keys are paths relative to the folder, and only regular files count, so an empty subfolder
    // makes no difference to a comparison.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

std::vector<std::string> Entries(const fs::path& folder)
{
    // Names directly in the folder, in the order the filesystem gives them. The tests compare
    // against one name, so that order never matters.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class RenewerTest : public ::testing::Test {
protected:
    // Each test gets a fresh set of folders: an installed version, a new version to pack, and the
    // updater copied to a user's folder.
    RenewerTest()
    {
        // The installed version: its settings belong to the site.
        WriteFile(installDir / "ardvion", "#!/bin/sh\necho old > '" + started.string() + "'\n", true);
        WriteFile(installDir / "ardvion.ini", "[PathLoader]\nMenuID=site\n");
        WriteFile(installDir / "ardvion.loc", "local installation");
        WriteFile(installDir / "old-only.txt", "dropped by the new version");
        // The new version: the terminal writes where and as which version it started.
        WriteFile(newVersion / "ardvion", "#!/bin/sh\necho \"new $PWD\" > '" + started.string() + "'\n", true);
        // This file lacks MenuID, so finding MenuID=site after an update shows that the installed
        // settings were kept over the new ones.
        WriteFile(newVersion / "ardvion.ini", "[PathLoader]\n");
        WriteFile(newVersion / "_Renewer" / "ardvion-renewer", "updater");
        WriteFile(newVersion / "readme.txt", "version 9");
        // The updater runs from the user's folder, as the terminal starts it.
        fs::create_directories(renewer.parent_path());
        // copy_file fails if the target exists. The fixture's folder is new for every test, so it
        // never does.
        fs::copy_file(ARDVION_RENEWER_PROGRAM, renewer);
    }

    // The arguments as the terminal passes them.
    std::vector<std::string> TerminalArguments(const std::string& url,
                                               const std::vector<std::string>& proxy = {" ", "0", " ", " "},
                                               const std::vector<std::string>& extra = {}) const
    {
        // Order: program name, current version, new version; four proxy fields (host, port, user,
        // password, where " " and "0" mean no proxy); installation folder with a trailing slash;
        // download address; language; then any extra options.
        std::vector<std::string> args = {"ardvion", "1.0.0.1", "9.0.0.0"};
        args.insert(args.end(), proxy.begin(), proxy.end());
        args.insert(args.end(), {installDir.string() + "/", url, "ru"});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    ProgramRun Renew(const std::string& url, const std::vector<std::string>& proxy = {" ", "0", " ", " "},
                     const std::vector<std::string>& extra = {})
    {
        // Every run truncates and rewrites the same output file, so a run never sees an earlier
        // run's output.
        return RunProgram(renewer, TerminalArguments(url, proxy, extra), temp.Path() / "renewer-output.txt");
    }

    void ExpectUpdated(const ProgramRun& run)
    {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReadFile(started), "new " + installDir.string() + "\n") << run.output;
        EXPECT_EQ(ReadFile(installDir / "readme.txt"), "version 9");
        EXPECT_FALSE(fs::exists(installDir / "old-only.txt"));
        EXPECT_EQ(ReadFile(installDir / "ardvion.ini"), "[PathLoader]\nMenuID=site\n") << "the site's settings stay";
        EXPECT_EQ(ReadFile(installDir / "ardvion.loc"), "local installation") << "still a local installation";
        // A single entry beside the installation means no folder set aside and no download was
        // left next to it.
        EXPECT_EQ(Entries(installDir.parent_path()), std::vector<std::string>{"ardvion"}) << "nothing left beside";
    }

    // Declared first, so the paths below can be built from it and it is destroyed after them.
    TempDir temp;
    fs::path installDir = temp.Path() / "opt" / "ardvion";
    fs::path newVersion = temp.Path() / "build" / "bin";
    fs::path renewer = temp.Path() / "config" / "VELT" / "ardvion" / "Renewer" / "ardvion-renewer";
    fs::path started = temp.Path() / "started";
};

TEST_F(RenewerTest, ReplacesTheInstallationWithTheExchangesDownloadAndStartsIt)
{
    // The training exchange serves the new-version folder as its download and announces version
    // 9.0.0.0.
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo",
                            {"--version", "9.0.0.0", "--package", newVersion.string()});
    ExpectUpdated(Renew(exchange.BaseUrl() + "/download/ardvion.tar.gz"));
}

TEST_F(RenewerTest, DownloadsThroughTheAuthenticatingProxy)
{
    if (SquidProxy::Executable().empty())
        return ardvion::test_support::MissingProgram("squid");
    SquidProxy proxy("trader", "secret word");
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--package", newVersion.string()});
    const std::string address = proxy.Address();
    const auto colon = address.find(':');
    const std::string url = exchange.BaseUrl() + "/download/ardvion.tar.gz";

    // The proxy is given as host and port split at the colon. A wrong password gets a 407 from the
    // proxy, exit code 1, and nothing is started.
    const ProgramRun refused = Renew(url, {address.substr(0, colon), address.substr(colon + 1), "trader", "wrong"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("407"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(started));

    ExpectUpdated(Renew(url, {address.substr(0, colon), address.substr(colon + 1), "trader", "secret word"}));
}

TEST_F(RenewerTest, BrokenDownloadLeavesTheInstallationAsItWas)
{
    const fs::path archives = temp.Path() / "archives";
    fs::create_directories(archives);
    const auto pack = [&](const fs::path& folder, const std::string& name) {
        service::PackFolder(folder, archives / name);
        return ReadFile(archives / name);
    };
    const std::string good = pack(newVersion, "good.tar.gz");
    std::string flipped = good;
    // XOR with 0x55 always changes the byte. The checksum file is the good archive's, so only the
    // checksum check can catch it.
    flipped[flipped.size() / 2] ^= 0x55;
    // The last 40 bytes are dropped, and the file comes with its own matching checksum, so the
    // checksum passes and unpacking must fail.
    const std::string cut = good.substr(0, good.size() - 40);
    WriteFile(temp.Path() / "lacking" / "readme.txt", "no program");
    const std::string lacking = pack(temp.Path() / "lacking", "lacking.tar.gz");
    WriteFile(temp.Path() / "escape" / "inner" / "placeholder", "");
    WriteFile(temp.Path() / "escape" / "evil", "outside");
    // tar -P keeps "../evil" as the member's name, so unpacking it as stored would write outside
    // the target folder.
    ASSERT_EQ(std::system(("cd '" + (temp.Path() / "escape" / "inner").string() + "' && tar -czPf '" +
                           (archives / "escape.tar.gz").string() + "' ../evil placeholder")
                              .c_str()),
              0);
    const std::string escaping = ReadFile(archives / "escape.tar.gz");
    // Writes the bytes to a scratch file and formats its SHA-256 as a checksum file for
    // ardvion.tar.gz.
    const auto sum = [](const std::string& bytes, const fs::path& scratch) {
        WriteFile(scratch, bytes);
        return service::ChecksumFileText(service::Sha256OfFile(scratch), "ardvion.tar.gz");
    };

    struct Case {
        std::string name;
        std::string archive;
        // An absent checksum file means that route is never registered, so the server answers 404.
        std::optional<std::string> checksumFile; // none: 404
        bool sendsLessThanAnnounced = false;
        std::string told;
    };
    const Case cases[] = {
        {"flipped", flipped, sum(good, archives / "s1"), false, "Контрольная сумма"},
        {"cut-with-its-own-sum", cut, sum(cut, archives / "s2"), false, "Архив повреждён"},
        {"connection-dropped", good, sum(good, archives / "s3"), true, "получена не целиком"},
        {"no-checksum-file", good, std::nullopt, false, "404"},
        {"not-a-checksum", good, "<html>moved</html>", false, "не содержит SHA-256"},
        {"without-the-program", lacking, sum(lacking, archives / "s4"), false, "В архиве нет программы ardvion"},
        {"escaping-path", escaping, sum(escaping, archives / "s5"), false, "недопустимый путь: ../evil"},
    };

    // Declared after the cases, so the server stops before the cases its handlers refer to are
    // destroyed.
    LoopbackServer server;
    for (const Case& c : cases) {
        const std::string path = "/" + c.name + "/ardvion.tar.gz";
        server.Routes().Get(path, [&c](const httplib::Request&, httplib::Response& response) {
            if (!c.sendsLessThanAnnounced) {
                response.set_content(c.archive, "application/gzip");
                return;
            }
            // The full size is announced, but only half is written before the provider returns
            // false and the connection ends.
            response.set_content_provider(c.archive.size(), "application/gzip",
                                          [&c](std::size_t, std::size_t, httplib::DataSink& sink) {
                                              sink.write(c.archive.data(), c.archive.size() / 2);
                                              return false; // the connection drops
                                          });
        });
        if (c.checksumFile)
            server.Routes().Get(path + ".sha256", [&c](const httplib::Request&, httplib::Response& response) {
                response.set_content(*c.checksumFile, "text/plain");
            });
    }
    server.Start();

    // For every case, the installation must match this snapshot exactly: nothing beside it, no
    // "evil" file in either place, and no program started.
    const auto before = Snapshot(installDir);
    for (const Case& c : cases) {
        const ProgramRun run = Renew(server.Url("/" + c.name + "/ardvion.tar.gz"));
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.told), std::string::npos) << c.name << ": " << run.output;
        // Every failure must also say that the installed version was not changed, whatever the
        // cause.
        EXPECT_NE(run.output.find("установленная версия не изменена"), std::string::npos) << c.name;
        EXPECT_EQ(Snapshot(installDir), before) << c.name;
        EXPECT_EQ(Entries(installDir.parent_path()), std::vector<std::string>{"ardvion"}) << c.name;
        EXPECT_FALSE(fs::exists(temp.Path() / "evil") || fs::exists(installDir.parent_path() / "evil")) << c.name;
        EXPECT_FALSE(fs::exists(started)) << c.name;
    }
}

// The swap's moves in order: the old folder aside, the new one in, and (only
// when the new one did not go in) the old one back. Whichever fails, there is
// one whole installation, and the trader is told where it is.
TEST_F(RenewerTest, AFailedSwapLeavesTheOldInstallationWhole)
{
    // Packs and serves a correct archive with a correct checksum, so only the injected move
    // failures can stop the install.
    const fs::path archive = temp.Path() / "ardvion.tar.gz";
    service::PackFolder(newVersion, archive);
    const std::string archiveBytes = ReadFile(archive);
    const std::string checksum = service::ChecksumFileText(service::Sha256OfFile(archive), "ardvion.tar.gz");
    LoopbackServer server;
    server.Routes().Get("/ardvion.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(archiveBytes, "application/gzip");
    });
    server.Routes().Get("/ardvion.tar.gz.sha256", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(checksum, "text/plain");
    });
    server.Start();
    // Parsed in-process with the same arguments the terminal would pass, so InstallUpdate can be
    // called directly with a substitute move.
    const renewer::Arguments arguments =
        renewer::ParseArguments(TerminalArguments(server.Url("/ardvion.tar.gz")));

    struct Case {
        const char* name;
        std::set<int> failingMoves;  // counted from 1
        std::string told;
    };
    // One failed move leaves the old folder in place after that single move. A failed second move
    // is undone by a third that puts the old folder back. When the third fails too, the old folder
    // stays where it was set aside.
    const Case cases[] = {
        {"old one not moved aside", {1}, "Не удалось переместить папку"},
        {"new one not moved in", {2}, "Не удалось установить новую версию"},
        {"neither moved in nor back", {2, 3}, "Старая версия осталась в "},
    };
    const auto before = Snapshot(installDir);
    for (const Case& c : cases) {
        int moves = 0;
        fs::path setAside;
        // Counts moves and records where the first one put the old folder. The chosen moves fail
        // with permission_denied; the others do a real rename.
        const renewer::MoveFolder move = [&](const fs::path& from, const fs::path& to,
                                             std::error_code& error) {
            if (++moves == 1)
                setAside = to;
            if (c.failingMoves.contains(moves))
                error = std::make_error_code(std::errc::permission_denied);
            else
                renewer::RenameFolder(from, to, error);
        };
        try {
            renewer::InstallUpdate(
                arguments, [](const std::string&) {}, move);
            // InstallUpdate returned instead of throwing UpdateError, which no case allows.
            ADD_FAILURE() << c.name << ": installed";
        } catch (const renewer::UpdateError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.told)) << c.name;
        }
        if (c.failingMoves.contains(3)) {
            // The old installation stays whole where it was set aside, and nothing removes it.
            EXPECT_FALSE(fs::exists(installDir)) << c.name;
            EXPECT_EQ(Snapshot(setAside), before) << c.name;
            // Puts the installation back and removes the aside folder's parent, so the next case
            // starts from the same state.
            fs::rename(setAside, installDir);
            fs::remove_all(setAside.parent_path());
        } else {
            // If the first move fails, nothing follows it. Otherwise the move in fails and the
            // move back runs, so three moves in all.
            EXPECT_EQ(moves, c.failingMoves.contains(1) ? 1 : 3) << c.name;
            EXPECT_EQ(Snapshot(installDir), before) << c.name;
            EXPECT_EQ(Entries(installDir.parent_path()), std::vector<std::string>{"ardvion"}) << c.name;
        }
    }
}

TEST_F(RenewerTest, WrongCallsChangeNothing)
{
    // Each call is malformed: no arguments, only three, a relative installation folder, a program
    // name with "..", and an unknown option. Each must exit with 2 and leave the installation as
    // it was.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"ardvion", "1.0.0.1", "9.0.0.0"},
        {"ardvion", "1.0.0.1", "9.0.0.0", " ", "0", " ", " ", "opt/ardvion/", "http://127.0.0.1:1/a.tar.gz", "ru"},
        {"../ardvion", "1.0.0.1", "9.0.0.0", " ", "0", " ", " ", installDir.string(), "http://127.0.0.1:1/a", "ru"},
        {"ardvion", "1.0.0.1", "9.0.0.0", " ", "0", " ", " ", installDir.string(), "http://127.0.0.1:1/a", "ru",
         "--unknown", "x"},
    };
    const auto before = Snapshot(installDir);
    for (const auto& args : calls) {
        const ProgramRun run = RunProgram(renewer, args, temp.Path() / "renewer-output.txt");
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(Snapshot(installDir), before);
    }
}

TEST_F(RenewerTest, StartsTheProgramItIsTold)
{
    // --start names another program to run after the update. The script records "other" and its
    // working folder, which must be the installation.
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--package", newVersion.string()});
    const fs::path other = temp.Path() / "other.sh";
    WriteFile(other, "#!/bin/sh\necho \"other $PWD\" > '" + started.string() + "'\n", true);

    const ProgramRun run = Renew(exchange.BaseUrl() + "/download/ardvion.tar.gz", {" ", "0", " ", " "}, {"--start", other.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(started), "other " + installDir.string() + "\n");
    EXPECT_EQ(ReadFile(installDir / "readme.txt"), "version 9");
}

// The window the updater shows on a desktop, following a real update from the
// training exchange: shown while it works, the download's share rising to the
// whole, every step in Russian, the last one the installed version.
TEST_F(RenewerTest, ProgressWindowFollowsTheUpdate)
{
    // Enough that the download comes in several parts.
    std::string noise(8 << 20, '\0');
    // Random bytes barely compress, so the archive stays near 8 MiB. The fixed seed makes every
    // run send the same bytes.
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    WriteFile(newVersion / "data.bin", noise);
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo",
                            {"--version", "9.0.0.0", "--package", newVersion.string()});
    // --start /bin/true means the updated program is never really run. The install returns this
    // path instead.
    const renewer::Arguments arguments = renewer::ParseArguments(
        TerminalArguments(exchange.BaseUrl() + "/download/ardvion.tar.gz", {" ", "0", " ", " "}, {"--start", "/bin/true"}));

    int argc = 1;
    char name[] = "renewer";
    char* argv[] = {name};
    // This fixture isn't a widget test, so the window needs its own application object, created
    // here before it.
    QApplication application(argc, argv);
    renewer::UpdateProgressWindow window(arguments);
    // Found by object name. If either name changes, the assertion below stops the test.
    auto* bar = window.findChild<QProgressBar*>("progress");
    auto* step = window.findChild<QLabel*>("step");
    ASSERT_TRUE(bar && step);
    std::vector<int> shares;
    bool hiddenWhileWorking = false;
    bool pictured = false;
    // Records every share and notes if the window was hidden when it changed. std::exchange
    // returns the old flag, so the screenshot is taken only at the first share above 0.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        shares.push_back(value);
        hiddenWhileWorking |= !window.isVisible();
        if (value > 0 && !std::exchange(pictured, true))
            test_support::Screenshot(window, "renewer-progress");
    });
    std::vector<std::string> logged;

    const fs::path program = renewer::InstallShowingProgress(
        arguments, [&](const std::string& line) { logged.push_back(line); }, window);

    EXPECT_EQ(program, "/bin/true");
    EXPECT_EQ(ReadFile(installDir / "data.bin").size(), noise.size());
    EXPECT_EQ(window.windowTitle().toStdString(), "Обновление программы");
    ASSERT_FALSE(shares.empty());
    EXPECT_FALSE(hiddenWhileWorking);
    // Shares must never go back, and must end at the whole download, 100.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 100);
    ASSERT_FALSE(logged.empty());
    // The step label's tooltip holds the last logged line, the installed version.
    EXPECT_EQ(step->toolTip().toStdString(), logged.back());
    EXPECT_THAT(logged.back(), ::testing::StartsWith("Установлена версия 9.0.0.0"));
    EXPECT_THAT(logged, ::testing::Contains(::testing::StartsWith("Загрузка ")));
    EXPECT_THAT(logged, ::testing::Contains(::testing::StartsWith("Замена установленной версии")));
}

} // namespace
} // namespace ardvion
