// ardvion-sandbox: the training exchange, and the admin commands that drive it.

#include "sandbox/admin.h"
#include "sandbox/command_line.h"
#include "sandbox/engine.h"
#include "sandbox/http_server.h"
#include "core/version.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

using namespace ardvion::sandbox;

// Exit codes: 0 for success, 1 for runtime failures, 2 for command-line usage errors.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// SIGINT and SIGTERM are taken by one thread that waits for them, so the server
// stops in an orderly way and the store is closed cleanly.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int Serve(const ServeOptions& options)
{
    const sigset_t signals = StopSignals();
    // Threads created afterwards inherit this mask, so the two signals reach only the stopper's
    // sigwait and never interrupt other threads.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    Engine engine(options.dbFile);
    // A database that already holds data keeps its state, and the scenario seeds only an empty
    // one.
    if (engine.IsEmpty())
        engine.Seed(options.scenario);
    else
        std::cerr << "База " << options.dbFile.string() << " уже заполнена: сценарий " << options.scenario
                  << " не применяется, состояние сохранено\n";
    if (options.version)
        engine.SetCurrentVersion(*options.version, engine.GetCurrentVersion().DownloadUrl);

    HttpServer server(engine);
    if (options.package)
        server.ServePackage(*options.package);
    if (options.deb)
        server.ServeDeb(*options.deb);
    // Bind throws when the port is unavailable; main reports this and exits with 1.
    const int port = server.Bind(options.port);
    std::cout << "listening on 127.0.0.1:" << port << '\n'
              << "server directory (the terminal's PathLoaderURL): http://127.0.0.1:" << port
              << "/scripts/PathLoaderSrv.dll" << std::endl;

    std::thread stopper([&server, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.Stop();
    });
    server.Run();
    // The signal is blocked in every thread, so it is taken by the waiting sigwait rather than
    // terminating the process.
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread if the server ended by itself
    stopper.join();
    std::cout << "stopped" << std::endl;
    return 0;
}

int Administer(const AdminOptions& options)
{
    // Admin commands run only against an existing file; a missing one is reported before any
    // Engine is constructed.
    if (!std::filesystem::exists(options.dbFile)) {
        std::cerr << "Файл базы данных не найден: " << options.dbFile.string() << '\n';
        return ExitFailure;
    }
    Engine engine(options.dbFile);
    RunAdminCommand(engine, options.command, std::cout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // argv[0] is skipped. The result is a variant holding help, version, admin or serve
        // options.
        const CommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (std::holds_alternative<HelpRequest>(commandLine)) {
            std::cout << HelpText();
            return 0;
        }
        if (std::holds_alternative<VersionRequest>(commandLine)) {
            std::cout << ardvion::core::VersionLine("ardvion-sandbox") << '\n';
            return 0;
        }
        if (const auto* admin = std::get_if<AdminOptions>(&commandLine))
            return Administer(*admin);
        return Serve(std::get<ServeOptions>(commandLine));
    } catch (const UsageError& error) {
        // Usage errors also point to --help and exit with 2; any other exception exits with 1.
        std::cerr << error.what() << "\nСправка: ardvion-sandbox --help\n";
        return ExitUsage;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return ExitFailure;
    }
}
