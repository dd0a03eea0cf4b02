// ardvion-renewer: the updater the terminal starts when its version is outdated.
// It downloads the new version, checks it, puts it in place of the terminal's
// folder (the old one stays if anything fails) and starts the terminal again.

#include "core/version.h"
#include "renewer/progress_window.h"
#include "renewer/renewer.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>

#include <unistd.h>

namespace {

using namespace ardvion::renewer;
namespace fs = std::filesystem;

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Started detached, the updater has no one reading its output: every line also
// goes to renewer.log beside the program.
class Log {
public:
    Log()
    {
        std::error_code ignored;
        const fs::path self = fs::read_symlink("/proc/self/exe", ignored);
        if (!self.empty())
            m_file.open(self.parent_path() / "renewer.log", std::ios::app);
    }
    void operator()(const std::string& line)
    {
        std::cerr << line << std::endl;
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&now, &local);
        m_file << std::put_time(&local, "%Y-%m-%d %H:%M:%S ") << line << std::endl;
    }

private:
    std::ofstream m_file;
};

// Whether the user can be shown a window: a desktop display, and not the
// offscreen platform of the tests. Otherwise the log is all there is.
bool OnDesktop()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!(display && *display) && !(wayland && *wayland))
        return false;
    return !(platform && std::string_view(platform) == "offscreen");
}

// The terminal has ended when the updater runs, so a failure would otherwise
// go unseen: on a desktop the user is told in a message box as well.
void TellUser(int argc, char** argv, const std::string& text)
{
    if (!OnDesktop())
        return;
    QApplication application(argc, argv);
    QMessageBox::critical(nullptr, "Ardvion", QString::fromStdString(text));
}

// Installs the update; on a desktop the progress window shows meanwhile.
fs::path Install(int argc, char** argv, const Arguments& arguments, Log& log)
{
    const auto logLine = [&log](const std::string& line) { log(line); };
    if (!OnDesktop())
        return InstallUpdate(arguments, logLine);
    QApplication application(argc, argv);
    UpdateProgressWindow window(arguments);
    return InstallShowingProgress(arguments, logLine, window);
}

}  // namespace

int main(int argc, char** argv)
{
    if (ardvion::core::AnswerVersionOrHelp(argc, argv, "ardvion-renewer", Usage))
        return 0;
    Log log;
    Arguments arguments;
    try {
        arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        log(error.what());
        return ExitUsage;
    }
    const Wording say(arguments.Russian);
    log(say("Обновление ", "Update of ") + arguments.ModuleName + " " + arguments.CurVersion + " → " +
        arguments.ActVersion);

    fs::path program;
    try {
        program = Install(argc, argv, arguments, log);
    } catch (const std::exception& error) {
        const std::string text = say("Обновление не выполнено, установленная версия не изменена: ",
                                     "The update failed; the installed version is unchanged: ") +
                                 error.what();
        log(text);
        TellUser(argc, argv, text);
        return ExitFailure;
    }

    std::error_code ignored;
    fs::current_path(arguments.InstallDir, ignored);
    const std::string path = program.string();
    char* const startArgv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), startArgv);
    const std::string text = say("Новая версия установлена, но программу не удалось запустить: ",
                                 "The new version is installed, but the program could not be started: ") +
                             path + ": " + std::strerror(errno);
    log(text);
    TellUser(argc, argv, text);
    return ExitFailure;
}
