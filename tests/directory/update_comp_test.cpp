/*
 * Drives TUpdateComp through its update check against a sandboxed training exchange, while
 * RecordedMessages captures the user's answers and every message box. Each test builds a component
 * on an UpdateEnvironment whose Launch only records what would be started. It then calls
 * PrepareFiles before Execute, because PrepareFiles puts the updater copy in the user's folder
 * that Execute later starts. The tests expect Execute to return 0 for a current version, 1 once
 * the updater is started, and 2 when the user declines or the check cannot go on. One test uses
 * the real launcher and updater to see the terminal replaced and restarted.
 */
#include "directory/update_comp.h"

#include "core/version.h"
#include "http_test_support.h"
#include "recorded_messages.h"
#include "sandbox_test_support.h"
#include "service/soap_envelope.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace ardvion::directory {
namespace {

namespace fs = std::filesystem;
using sandbox::test_support::SandboxProcess;
using service::test_support::LoopbackServer;
using service::test_support::SquidProxy;
using service::test_support::TempDir;

using core::SoftwareID;

// One start request made by the component, kept so that tests can compare the program path and its
// command line.
struct Launch {
    fs::path program;
    std::vector<std::string> arguments;
};

// A terminal installed in a temporary folder with its updater beside it, the
// user's folder in the same place, and a launcher that records what it starts.
class UpdateCompTest : public ::testing::Test {
protected:
    // Writes the terminal and the updater under _Renewer that PrepareFiles copies to the user's
    // folder. The test that runs the real updater overwrites this updater file with the built
    // program.
    UpdateCompTest()
    {
        fs::create_directories(installDir / "_Renewer");
        std::ofstream(installDir / "ardvion") << "terminal";
        std::ofstream(installDir / "_Renewer" / "ardvion-renewer") << "updater";
    }

    // Defaults to this build's FileVersion, which the first test expects the demo exchange to
    // treat as current. Launch records the call and reports success, so no process is started.
    TUpdateComp Component(std::string fileVersion = std::string(core::FileVersion()),
                          std::string internalName = "ardvion")
    {
        UpdateEnvironment environment;
        environment.Executable = installDir / "ardvion";
        environment.FileVersion = std::move(fileVersion);
        environment.InternalName = std::move(internalName);
        environment.ApplicationData = appData;
        environment.Launch = [this](const fs::path& program, const std::vector<std::string>& arguments) {
            launches.push_back({program, arguments});
            return true;
        };
        return TUpdateComp(std::move(environment));
    }

    // Keeps the order the component needs: the updater copy must exist before Execute may start
    // it. The local-install test shows the error box that appears when nothing was copied.
    int PrepareAndExecute(TUpdateComp& component, const startup::UpdateProperties& properties)
    {
        component.PrepareFiles(installDir / "ardvion");
        return component.Execute(properties);
    }

    // The place where the tests expect PrepareFiles to put the updater copy: the user's folder,
    // then VELT, the internal name, and Renewer.
    fs::path RenewerCopyPath() const { return appData / "VELT" / "ardvion" / "Renewer" / "ardvion-renewer"; }

    // argc and argv are declared before app because members are built in declaration order, and
    // QApplication keeps referring to argc and argv for its whole life.
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QApplication app{argc, argv};
    test_support::RecordedMessages messages;
    TempDir temp;
    fs::path installDir = temp.Path() / "opt" / "ardvion";
    fs::path appData = temp.Path() / "config";
    std::vector<Launch> launches;
};

TEST_F(UpdateCompTest, CurrentVersionContinuesBehindTheSplash)
{
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo");
    TUpdateComp component = Component();
    QString shownWhileAsking;
    // A zero timer fires once an event loop runs, which here first happens inside Execute while
    // its modal window is up. So it records which window was showing during the check.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            shownWhileAsking = modal->objectName();
    });

    EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {}, {}}), 0);
    EXPECT_EQ(shownWhileAsking, "fmUpdateSplash");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(fs::exists(RenewerCopyPath())) << "the updater is copied before the check";
}

TEST_F(UpdateCompTest, OutdatedAndYesStartsTheUpdaterWithItsCommandLine)
{
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--version", "9.0.0.0"});
    TUpdateComp component = Component("1.0.0.1");
    messages.answers = {true};

    EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {}, {}}), 1);

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, "confirm");
    EXPECT_EQ(messages.boxes[0].text, "Версия программы устарела. Обновить программу?");
    EXPECT_EQ(messages.boxes[0].caption, "ardvion") << "the question is captioned with the module's name";
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, RenewerCopyPath());
    // With no proxy, the host, port, user and password come out as " ", "0", " ", " ". The install
    // folder ends in a slash, the archive link sits on the exchange's download path, and the
    // language is ru.
    const std::vector<std::string> expected = {
        "ardvion", "1.0.0.1", "9.0.0.0", " ", "0", " ", " ", installDir.string() + "/",
        exchange.BaseUrl() + "/download/ardvion.tar.gz", "ru"};
    EXPECT_EQ(launches[0].arguments, expected);
}

TEST_F(UpdateCompTest, OutdatedThroughAnAuthenticatingProxyHandsTheProxyOn)
{
    // Skipped when squid is not installed, because the proxy needs that program.
    if (SquidProxy::Executable().empty())
        return ardvion::test_support::MissingProgram("squid");
    SquidProxy proxy("trader", "secret word");
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--version", "9.0.0.0"});
    TUpdateComp component = Component("1.0.0.1");
    messages.answers = {true};

    ASSERT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {proxy.Address(), "trader", "secret word"}, {}}),
              1);
    ASSERT_EQ(launches.size(), 1u);
    const auto& arguments = launches[0].arguments;
    // The proxy address is host:port, split at the first colon, as RenewerArguments does.
    const auto colon = proxy.Address().find(':');
    EXPECT_EQ(arguments[3], proxy.Address().substr(0, colon));
    EXPECT_EQ(arguments[4], proxy.Address().substr(colon + 1));
    EXPECT_EQ(arguments[5], "trader");
    EXPECT_EQ(arguments[6], "secret word");
}

TEST_F(UpdateCompTest, OutdatedAndNoEnds)
{
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--version", "9.0.0.0"});
    TUpdateComp component = Component("1.0.0.1");
    messages.answers = {false};

    EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {}, {}}), 2);
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCompTest, LocalInstallationCopiesNothingAndNeedsTheUpdaterInPlace)
{
    // An ardvion.loc file beside the executable marks a local installation, so nothing is copied.
    // After the user agrees, Execute finds no updater copy, shows a second box of kind error, and
    // returns 2.
    std::ofstream(installDir / "ardvion.loc") << "";
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--version", "9.0.0.0"});
    TUpdateComp component = Component("1.0.0.1");
    messages.answers = {true};

    EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {}, {}}), 2);
    EXPECT_FALSE(fs::exists(RenewerCopyPath()));
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[1].kind, "error");
    EXPECT_EQ(messages.boxes[1].text, "Невозможно найти файл: " + RenewerCopyPath().string());
    EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCompTest, SystemPackageIsSentToTheNewPackageInsteadOfAnUpdater)
{
    // An ardvion.pkg file marks an installation from a system package. No question is asked;
    // instead a warning names both versions and the .deb link beside the archive, and nothing is
    // launched.
    std::ofstream(installDir / "ardvion.pkg") << "ardvion";
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo", {"--version", "9.0.0.0"});
    TUpdateComp component = Component("1.0.0.1");
    messages.answers = {true};

    EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {}, {}}), 2);
    ASSERT_EQ(messages.boxes.size(), 1u) << "no question: the answer could not be carried out";
    EXPECT_EQ(messages.boxes[0].kind, "warn");
    EXPECT_EQ(messages.boxes[0].caption, "ardvion");
    const std::string& text = messages.boxes[0].text;
    EXPECT_NE(text.find("установлена 1.0.0.1, текущая 9.0.0.0"), std::string::npos) << text;
    EXPECT_NE(text.find("системным пакетом"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Пакет новой версии: " + exchange.BaseUrl() + "/download/ardvion.deb")) << text;
    EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCompTest, YesHandsOverToTheRealUpdaterWhichInstallsAndRestarts)
{
    // The new version is a shell script that writes "new" and its working folder to started. The
    // exchange serves its folder as the package, and the built updater replaces the one under
    // _Renewer. The real launcher is used, so the test sees the terminal replaced and run from the
    // install folder.
    const fs::path started = temp.Path() / "started";
    const fs::path newVersion = temp.Path() / "build" / "bin";
    fs::create_directories(newVersion);
    std::ofstream(newVersion / "ardvion") << "#!/bin/sh\necho \"new $PWD\" > '" << started.string() << "'\n";
    fs::permissions(newVersion / "ardvion", fs::perms::owner_exec, fs::perm_options::add);
    fs::copy_file(ARDVION_RENEWER_PROGRAM, installDir / "_Renewer" / "ardvion-renewer",
                  fs::copy_options::overwrite_existing);
    SandboxProcess exchange(temp.Path() / "exchange.db", "demo",
                            {"--version", "9.0.0.0", "--package", newVersion.string()});
    UpdateEnvironment environment;
    environment.Executable = installDir / "ardvion";
    environment.FileVersion = "1.0.0.1";
    environment.InternalName = "ardvion";
    environment.ApplicationData = appData;
    environment.Launch = UpdateEnvironment::ForThisProgram().Launch;
    TUpdateComp component(std::move(environment));
    messages.answers = {true};

    ASSERT_EQ(PrepareAndExecute(component, {SoftwareID, exchange.BaseUrl(), {}, {}}), 1);

    // The restarted program writes one line; it is read once its newline is there.
    std::string startedLine;
    // Polls every 20 ms for up to 30 s. The file can exist before its line is complete, so the
    // loop stops only at the newline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!startedLine.ends_with('\n') && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream file(started);
        startedLine.assign(std::istreambuf_iterator<char>(file), {});
    }
    EXPECT_EQ(startedLine, "new " + installDir.string() + "\n");
    EXPECT_FALSE(fs::exists(installDir / "_Renewer")) << "the old installation was replaced";
}

// A stand-in update service that answers every call with the given status and body.
std::unique_ptr<LoopbackServer> StandIn(int status, std::string body)
{
    // Answers every POST to the update endpoint with the same status and body. The lambda captures
    // both by value because it runs after StandIn returns.
    auto server = std::make_unique<LoopbackServer>();
    server->Routes().Post("/soap/IUpdateSrv", [status, body](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, "text/xml");
    });
    server->Start();
    return server;
}

// Builds a CheckVersionNew reply whose return and iErrCode both carry errCode and whose strErrMsg
// carries the text.
std::string VersionAnswer(int errCode, const std::string& text)
{
    service::RpcMessage answer;
    answer.ns = "urn:UpdateSrvIntf-IUpdateSrv";
    answer.operation = "CheckVersionNew";
    answer.parts = {{"return", service::Value::Int(errCode)},
                    {"strErrMsg", service::Value::String(text)},
                    {"iErrCode", service::Value::Int(errCode)}};
    return service::WriteResponse(answer);
}

TEST_F(UpdateCompTest, FailedCheckEndsWithTheTranslatedMessage)
{
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // Gateway and bad-request failures become fixed texts, and a service error shows its own
    // message. A body that is not SOAP gives some non-empty text. Every case expects exactly one
    // error box and a result of 2.
    const Case cases[] = {
        {502, "", "Некорректный шлюз"},
        {400, "", "Некорректный запрос"},
        {200, VersionAnswer(1, "Программа не зарегистрирована"), "Программа не зарегистрирована"},
        {200, "<html>not soap</html>", ""},
    };
    for (const Case& c : cases) {
        auto server = StandIn(c.status, c.body);
        messages.boxes.clear();
        TUpdateComp component = Component();
        EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, server->Url(""), {}, {}}), 2) << c.status << c.body;
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].kind, "error");
        if (!c.message.empty())
            EXPECT_EQ(messages.boxes[0].text, c.message);
        else
            EXPECT_FALSE(messages.boxes[0].text.empty());
    }

    messages.boxes.clear();
    TUpdateComp component = Component();
    // A loopback port with nobody listening, so the connection is refused and the connection
    // message is expected.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(service::test_support::UnusedLoopbackPort());
    EXPECT_EQ(PrepareAndExecute(component, {SoftwareID, unreachable, {}, {}}), 2);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Невозможно установить соединение с сервером");
    EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCompTest, RefusedDownloadLinkReachesTheDefaultErrorReport)
{
    LoopbackServer server;
    server.Routes().Post("/soap/IUpdateSrv", [](const httplib::Request& request, httplib::Response& response) {
        service::RpcMessage answer = service::ReadRequest(request.body);
        answer.parts = {{"return", service::Value::String("")}, {"strErrMsg", service::Value::String("2.0.0.0")},
                        {"iErrCode", service::Value::Int(2)}};
        if (answer.operation == "GetDownloadLinkNew")
            answer.parts[1].value = service::Value::String("Ссылка на загрузку не задана");
        else
            answer.parts[0].value = service::Value::Int(2);
        response.set_content(service::WriteResponse(answer), "text/xml");
    });
    server.Start();
    TUpdateComp component = Component("1.0.0.1");
    messages.answers = {true};

    // The refusal is expected to leave Execute as an exception carrying the service text, not as a
    // message box.
    try {
        PrepareAndExecute(component, {SoftwareID, server.Url(""), {}, {}});
        ADD_FAILURE() << "the refusal must reach the caller";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Ссылка на загрузку не задана");
    }
    EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCompTest, MissingParameterIsNamedBeforeAnyExchange)
{
    struct Case {
        std::string fileVersion, internalName, softwareID, serverPath;
        std::string message;
    };
    // Parameters are checked in the order InternalName, CurVersion, SoftwareID, ServerPath, so
    // with all of them empty only the first is named. Execute runs without PrepareFiles, and the
    // server path points at port 1.
    const Case cases[] = {
        {"1.0.0.1", "", SoftwareID, "http://127.0.0.1:1", "Не задан параметр \"InternalName\""},
        {"", "ardvion", SoftwareID, "http://127.0.0.1:1", "Не задан параметр \"CurVersion\""},
        {"1.0.0.1", "ardvion", "", "http://127.0.0.1:1", "Не задан параметр \"SoftwareID\""},
        {"1.0.0.1", "ardvion", SoftwareID, "", "Не задан параметр \"ServerPath\""},
        {"", "", "", "", "Не задан параметр \"InternalName\""},
    };
    for (const Case& c : cases) {
        messages.boxes.clear();
        TUpdateComp component = Component(c.fileVersion, c.internalName);
        EXPECT_EQ(component.Execute({c.softwareID, c.serverPath, {}, {}}), 2);
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].text, c.message);
    }
}

} // namespace
} // namespace ardvion::directory
