// ardvion-renewer: the updater the terminal starts when its version is outdated.
// It downloads the new version, checks it, puts it in place of the terminal's
// folder (the old one stays if anything fails) and starts the terminal again.

#include "renewer/renewer.h"

#include <cerrno>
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

} // namespace

int main(int argc, char** argv)
{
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
        program = InstallUpdate(arguments, [&log](const std::string& line) { log(line); });
    } catch (const std::exception& error) {
        log(say("Обновление не выполнено, установленная версия не изменена: ",
                "The update failed; the installed version is unchanged: ") +
            error.what());
        return ExitFailure;
    }

    std::error_code ignored;
    fs::current_path(arguments.InstallDir, ignored);
    const std::string path = program.string();
    char* const startArgv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), startArgv);
    log(say("Новая версия установлена, но программу не удалось запустить: ",
            "The new version is installed, but the program could not be started: ") +
        path + ": " + std::strerror(errno));
    return ExitFailure;
}
