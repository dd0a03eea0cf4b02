/*
 * Tests the start-up sequence, TClientDataModule::DataModuleCreate, against one fake that plays
 * every component and records each call as a line in a shared log. Each test sets the fake's
 * knobs, runs the sequence, then checks the log's order, the properties each component was handed,
 * the session values, and the files under a temporary root. The fixture's Run builds a new
 * sequence each time but reuses the same fake, so its log grows across runs. Tests that need a
 * clean log build their own FakeEnvironment, pointed at the fixture's session.
 */
#include "app/startup.h"

#include "core/version.h"
#include "state/session_values.h"

#include "../support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace ardvion::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace startup;
using core::SoftwareID;

// Every component of start-up as a scripted fake writing one shared log.
class FakeEnvironment : public StartupEnvironment,
                        PathLoader,
                        UpdateComp,
                        ClientLogin,
                        MessageBoard,
                        MainWindow {
public:
    // Each override appends one entry, so the tests can check both which steps ran and in what
    // order.
    std::vector<std::string> log;
    // These four hold the properties from the latest call to each component, so after several runs
    // they show the last run's.
    PathLoaderProperties directoryIn;
    LoginProperties loginIn;
    UpdateProperties updateIn;
    MessageBoardProperties noticesIn;

    bool directoryOk = true;
    // By the first test, the update, login and notices URLs come from positions 1, 2 and 3, and
    // the base path from position 0; with only two entries the sequence stops with an error.
    std::vector<std::string> paths{"http://base", "http://update", "http://login", "http://notices"};
    // When set, a successful directory step returns this proxy, as if the user had changed it in
    // the directory dialog.
    std::optional<ProxyValues> proxyChangedInDialog;
    int updateResult = 0;
    bool loginOk = true;
    int role = 2;
    // With 1, Init fills in session 42 and no dialog is shown; with 0 the program ends; with more,
    // the choice dialog is shown.
    int sessionsOffered = 1;
    bool sessionDialogConfirmed = true;
    bool throwAtSessionChoice = false;
    // Must be set before a run, because the session-choice fake writes through it.
    state::SessionValues* session = nullptr;

    // Every component accessor returns the fake itself, so all calls land in the same log.
    PathLoader& Directory() override { return *this; }
    UpdateComp& Update() override { return *this; }
    ClientLogin& Login() override { return *this; }
    MessageBoard& Notices() override { return *this; }

    bool Execute(PathLoaderProperties& properties) override
    {
        log.push_back("directory");
        directoryIn = properties;
        // On failure the properties are left as they came in, and the sequence is expected to end
        // the program.
        if (!directoryOk)
            return false;
        properties.Paths = paths;
        properties.BasePath = paths.empty() ? "" : paths[0];
        // This caption reappears in the login caption and in the main window caption.
        properties.MenuCaption = "Учебная биржа";
        if (proxyChangedInDialog)
            properties.Proxy = *proxyChangedInDialog;
        return true;
    }
    void PrepareFiles(const fs::path&) override { log.push_back("prepare update"); }
    int Execute(const UpdateProperties& properties) override
    {
        log.push_back("update");
        updateIn = properties;
        // Any nonzero result ends the program, as the failing-step test expects for 1.
        return updateResult;
    }
    bool Execute(LoginProperties& properties) override
    {
        log.push_back("login");
        loginIn = properties;
        if (!loginOk)
            return false;
        // The sequence copies these values into the session, where SessionKey and TraderRole are
        // checked.
        properties.SessionKey = "KEY";
        properties.Role = role;
        properties.TraderID = 11;
        properties.FirmID = 3;
        return true;
    }
    void Execute(const MessageBoardProperties& properties) override
    {
        log.push_back("notices");
        noticesIn = properties;
    }

    MainWindow& CreateMainWindow() override
    {
        log.push_back("main window");
        return *this;
    }
    std::unique_ptr<SessionChoice> CreateSessionChoice() override
    {
        // The dialog keeps a reference to the fake, so it must not outlive it.
        struct Dialog : SessionChoice {
            FakeEnvironment& env;
            explicit Dialog(FakeEnvironment& e) : env(e) {}
            int Init() override
            {
                env.log.push_back("sessions");
                if (env.throwAtSessionChoice)
                    throw std::runtime_error("Невозможно установить соединение с сервером");
                // The id and name set here make up the "Сессия №42 - Металл 12.12" part of the
                // first test's caption.
                if (env.sessionsOffered == 1) {
                    env.session->SessionId = 42;
                    env.session->SessionName = "Металл 12.12";
                }
                return env.sessionsOffered;
            }
            bool ShowModal() override
            {
                env.log.push_back("session dialog");
                return env.sessionDialogConfirmed;
            }
        };
        return std::make_unique<Dialog>(*this);
    }

    void SetSessionForTrader() override { log.push_back("bind"); }
    void LoadReferenceData() override { log.push_back("dictionaries"); }
    void GetSalerBuyer() override { log.push_back("side"); }
    void GetCurDeposit() override { log.push_back("deposits"); }
    void StartRefreshTimer() override { log.push_back("timer"); }
    void SetCaption(const std::string& caption) override { log.push_back("caption " + caption); }
    void Show() override { log.push_back("show"); }

    // The prefixes let tests tell messages from errors and match reported errors by their start.
    void ShowMessage(const std::string& text) override { log.push_back("message: " + text); }
    void ShowError(const std::string& text) override { log.push_back("error: " + text); }
    void Terminate() override { log.push_back("terminate"); }
};

class Startup : public ::testing::Test {
protected:
    // Members initialise in declaration order: root needs scratch, and files and userFile need
    // root.
    test_support::TempDir scratch;
    fs::path root = scratch.Path();
    // Only the program settings path and the config folder are exercised here: the per-user file
    // lands under config/VELT/ardvion.
    StartupFiles files{root / "bin" / "ardvion", root / "bin" / "ardvion.ini", root / "config"};
    fs::path userFile = root / "config" / "VELT" / "ardvion" / "ardvion.ini";
    FakeEnvironment env;
    state::SessionValues session;

    void SetUp() override
    {
        // The config folder is left absent so that tests can see whether start-up creates it.
        fs::create_directories(root / "bin");
        env.session = &session;
    }

    // Opening the stream truncates the file, so each call replaces the whole settings text.
    void WriteProgramSettings(const std::string& text) { std::ofstream(files.ProgramSettings) << text; }

    // A new sequence per call, over the same fake, session and files.
    bool Run()
    {
        TClientDataModule sequence(env, session, files);
        return sequence.DataModuleCreate();
    }
};

TEST_F(Startup, RunsEveryStepInOrderWithoutASettingsFile)
{
    ASSERT_TRUE(Run());

    const std::string version = core::ProgramVersion();
    EXPECT_THAT(env.log,
                ElementsAre("directory", "prepare update", "update", "login", "main window", "sessions",
                            "bind", "dictionaries", "side", "deposits", "timer",
                            "caption ardvion " + version + " - Учебная биржа - Сессия №42 - Металл 12.12",
                            "show"));
    EXPECT_EQ(env.directoryIn.SoftwareID, SoftwareID);
    EXPECT_EQ(env.directoryIn.Caption, "ardvion " + version);
    EXPECT_EQ(env.directoryIn.MenuID, "");
    EXPECT_TRUE(env.directoryIn.AllowSetProxy);
    EXPECT_EQ(env.directoryIn.URLType, PathLoaderURLType::plDefault);
    EXPECT_EQ(env.updateIn.ServerPath, "http://update");
    EXPECT_EQ(env.loginIn.LoginURL, "http://login");
    EXPECT_EQ(env.loginIn.Caption, "ardvion " + version + " - Учебная биржа");
    EXPECT_EQ(session.SessionKey, "KEY");
    EXPECT_EQ(session.TraderRole, 2);
    EXPECT_EQ(session.ProgramVersion, version);
    // Login time must have been set to something other than the clock's epoch.
    EXPECT_NE(session.LoginTime, std::chrono::system_clock::time_point());
    // Proxy settings are per user by default, so the per-user file now exists, for its owner only.
    struct stat status {};
    // With no settings file, the proxy is kept per user, and the new file must be readable by its
    // owner only.
    ASSERT_EQ(::stat(userFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(Startup, ReadsTheProgramSettingsFile)
{
    // The cases show that section and key names match in any case, that endpoints split at ';'
    // with quotes removed, that type 1 ignores the URL list, and that an unknown type falls back
    // to the default.
    const struct {
        std::string text;
        PathLoaderURLType type;
        std::vector<std::string> endpoints;
    } cases[] = {
        {"[PathLoader]\nPathLoaderURLType=2\nPathLoaderURL=\n", PathLoaderURLType::plCustom, {}},
        {"[pathloader]\npathloaderurltype=2\nPathLoaderURL=http://a/x.dll;\"http://b/y.dll\"\n",
         PathLoaderURLType::plCustom,
         {"http://a/x.dll", "http://b/y.dll"}},
        {"[PathLoader]\nPathLoaderURLType=1\nPathLoaderURL=http://ignored\n", PathLoaderURLType::plLocal, {}},
        {"[PathLoader]\nPathLoaderURLType=7\n", PathLoaderURLType::plDefault, {}},
    };
    // Runs reuse the fixture's fake; directoryIn is overwritten each time, so only the latest run
    // is checked.
    for (const auto& c : cases) {
        WriteProgramSettings(c.text);
        ASSERT_TRUE(Run()) << c.text;
        EXPECT_EQ(env.directoryIn.URLType, c.type) << c.text;
        EXPECT_EQ(env.directoryIn.PathLoaderURL, c.endpoints) << c.text;
    }
}

TEST_F(Startup, ProxyFromProgramFileTouchesNoPerUserFile)
{
    WriteProgramSettings("[PathLoader]\nMenuID=metal\nAllowSetProxy=0\nCAFile=/etc/ardvion/exchange-ca.pem\n"
                         "[Proxy]\nProxyServer=proxy:3128\nProxyUser=ivanov\nProxyPassword=secret\n");
    // The dialog's proxy overrides the program file's for later services, yet is not saved per
    // user.
    env.proxyChangedInDialog = ProxyValues{"other:8080", "", ""};
    ASSERT_TRUE(Run());

    EXPECT_EQ(env.directoryIn.MenuID, "metal");
    EXPECT_EQ(env.directoryIn.CAFile, "/etc/ardvion/exchange-ca.pem");
    EXPECT_FALSE(env.directoryIn.AllowSetProxy);
    EXPECT_EQ(env.directoryIn.Proxy, (ProxyValues{"proxy:3128", "ivanov", "secret"}));
    EXPECT_FALSE(fs::exists(root / "config")) << "the per-user folder must not be created";
    EXPECT_EQ(env.updateIn.Proxy.Server, "other:8080") << "what worked is used for the rest of the run";
}

TEST_F(Startup, ProxyChangedInTheDialogIsFoundAtTheNextStart)
{
    // The first run saves the dialog's proxy to the per-user file; the second run, with no change
    // in the dialog, must read it back.
    env.proxyChangedInDialog = ProxyValues{"proxy.local:3128", "petrov", "p@ss"};
    ASSERT_TRUE(Run());

    env.proxyChangedInDialog.reset();
    ASSERT_TRUE(Run());
    EXPECT_EQ(env.directoryIn.Proxy, (ProxyValues{"proxy.local:3128", "petrov", "p@ss"}));
    EXPECT_EQ(env.loginIn.Proxy, env.directoryIn.Proxy);
}

TEST_F(Startup, EveryServiceTrustsTheCAFileOfTheProgramSettings)
{
    WriteProgramSettings("[PathLoader]\nCAFile=/etc/ardvion/exchange-ca.pem\n");
    // Role 5 makes the notices step run, so its CA file can be checked too.
    env.role = 5;
    ASSERT_TRUE(Run());
    EXPECT_EQ(env.directoryIn.CAFile, "/etc/ardvion/exchange-ca.pem");
    EXPECT_EQ(env.updateIn.CAFile, "/etc/ardvion/exchange-ca.pem");
    EXPECT_EQ(env.loginIn.CAFile, "/etc/ardvion/exchange-ca.pem");
    EXPECT_EQ(env.noticesIn.CAFile, "/etc/ardvion/exchange-ca.pem");
}

TEST_F(Startup, FailingPerUserWriteIsReportedAndStartUpGoesOn)
{
    const struct {
        const char* obstacle;
        std::function<void()> place;
        const char* reason;
    } cases[] = {
        // a folder where the file should be: it cannot be written
        {"file", [&] { fs::create_directories(userFile); }, ""},
        // a file where the folder should be: the folder cannot be made
        {"folder",
         [&] {
             // Creates VELT, then writes a regular file where the ardvion folder belongs.
             fs::create_directories(userFile.parent_path().parent_path());
             std::ofstream(userFile.parent_path()) << "not a folder";
         },
         "Не удалось создать папку"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacle);
        // Clears the previous case's obstacle so that each case starts from an absent config
        // folder.
        fs::remove_all(root / "config");
        env.log.clear();
        c.place();
        ASSERT_TRUE(Run());
        const std::string reported =
            std::string("error: При сохранении пользовательских настроек подключения возникла ошибка.\r\n\r\n") +
            c.reason;
        EXPECT_THAT(env.log, ::testing::Contains(::testing::StartsWith(reported)));
        EXPECT_THAT(env.log, ::testing::Contains("login")) << "start-up went on past the write";
        // Ending with "show" means start-up finished despite the failed write.
        EXPECT_EQ(env.log.back(), "show");
    }
}

TEST_F(Startup, EndsTheProgramAtEachFailingStep)
{
    const struct {
        const char* name;
        std::function<void(FakeEnvironment&)> arrange;
        std::string lastBeforeEnd;
    } cases[] = {
        {"directory gives nothing", [](auto& e) { e.directoryOk = false; }, "directory"},
        {"too few paths", [](auto& e) { e.paths.resize(2); },
         "error: Сервер адресов не сообщил адрес нужной службы. Программа будет завершена!"},
        {"update started or declined", [](auto& e) { e.updateResult = 1; }, "update"},
        {"login cancelled", [](auto& e) { e.loginOk = false; }, "login"},
        {"no session", [](auto& e) { e.sessionsOffered = 0; },
         "message: Не найдены торговые сессии. Программа будет завершена!"},
        {"session not chosen",
         [](auto& e) {
             e.sessionsOffered = 3;
             e.sessionDialogConfirmed = false;
         },
         "message: Торговая сессия не выбрана. Программа будет завершена!"},
        {"unexpected error", [](auto& e) { e.throwAtSessionChoice = true; },
         "error: Невозможно установить соединение с сервером"},
    };
    for (const auto& c : cases) {
        // A new fake per case keeps earlier knobs from carrying over; the session is still shared.
        FakeEnvironment fresh;
        fresh.session = &session;
        c.arrange(fresh);
        TClientDataModule sequence(fresh, session, files);
        EXPECT_FALSE(sequence.DataModuleCreate()) << c.name;
        // Guarantees that log.size() - 2 is a valid index below.
        ASSERT_GE(fresh.log.size(), 2u) << c.name;
        EXPECT_EQ(fresh.log.back(), "terminate") << c.name;
        EXPECT_EQ(fresh.log[fresh.log.size() - 2], c.lastBeforeEnd) << c.name;
        EXPECT_THAT(fresh.log, ::testing::Not(::testing::Contains("show"))) << c.name;
    }
}

TEST_F(Startup, NoticesForRoles5And6OnlyAndTheDialogOnlyForSeveralSessions)
{
    for (int role : {2, 3, 4, 5, 6}) {
        FakeEnvironment fresh;
        fresh.session = &session;
        fresh.role = role;
        // Two sessions force the choice dialog on every run, whatever the role.
        fresh.sessionsOffered = 2;
        TClientDataModule sequence(fresh, session, files);
        ASSERT_TRUE(sequence.DataModuleCreate());
        // Counting exactly one "notices" entry also catches the step running twice.
        const bool noticesShown = std::count(fresh.log.begin(), fresh.log.end(), "notices") == 1;
        EXPECT_EQ(noticesShown, role == 5 || role == 6) << role;
        EXPECT_THAT(fresh.log, ::testing::Contains("session dialog"));
        if (noticesShown) {
            EXPECT_EQ(fresh.noticesIn.URL, "http://notices");
        }
    }
    // The loop used only fresh fakes, so the fixture's fake is still untouched; its default of one
    // session must skip the dialog.
    EXPECT_THAT(env.log, IsEmpty());
    ASSERT_TRUE(Run());
    EXPECT_THAT(env.log, ::testing::Not(::testing::Contains("session dialog")));
}

} // namespace
} // namespace ardvion::app
