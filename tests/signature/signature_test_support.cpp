#include "signature_test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ardvion::signature::test_support {

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int& outFd, int& errFd)
{
    int out[2], err[2];
    // With O_CLOEXEC the original pipe ends close at exec, while the dup2 copies in the child stay
    // open as its stdout and stderr.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // _exit rather than exit, so a child whose exec failed runs none of the parent's atexit
        // handlers and flushes none of its copied stdio buffers.
        _exit(127);
    }
    // The parent drops its write ends, so a read sees end of file once the child's copies close.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    return pid;
}

// Reads what is there until the deadline; false at the end of the output.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline)
{
    // Milliseconds left before the deadline; returns false when they have run out, when poll times
    // out or fails, or when read gives end of file or an error.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd waiting{fd, POLLIN, 0};
    if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) != 1)
        return false;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    int outFd = -1, errFd = -1;
    const pid_t pid = Spawn(program, args, outFd, errFd);
    ProgramRun run;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && Clock::now() < deadline) {
        // poll ignores an entry with a negative descriptor, so a closed stream stops being polled
        // while the other one is still read.
        pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
        // A timeout or an interrupted poll simply loops again and checks the deadline.
        if (poll(fds, 2, 200) <= 0)
            continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            // End of file or a read error marks that stream closed.
            if (got <= 0)
                (i == 0 ? outOpen : errOpen) = false;
            else
                (i == 0 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
        }
    }
    // A stream still open at the deadline means the program is still running, so it is killed
    // before waitpid.
    if (outOpen || errOpen)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(outFd);
    close(errFd);
    // -1 when the child did not exit normally, for example when it was killed.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ListeningProgram::ListeningProgram(const std::string& program, const std::vector<std::string>& args)
{
    int outFd = -1, errFd = -1;
    m_pid = Spawn(program, args, outFd, errFd);
    // stderr is not read, so its read end is closed at once.
    close(errFd);
    std::string output;
    constexpr std::string_view Greeting = "listening on 127.0.0.1:";
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Reads until the greeting and a newline after it have both arrived, so the whole port number
    // is in output.
    while (output.find('\n', output.find(Greeting)) == std::string::npos || output.find(Greeting) == std::string::npos) {
        if (!ReadSome(outFd, output, deadline)) {
            close(outFd);
            Stop();
            throw std::runtime_error(program + " did not start: " + output);
        }
    }
    close(outFd);
    m_port = std::atoi(output.c_str() + output.find(Greeting) + Greeting.size());
}

ListeningProgram::~ListeningProgram()
{
    Stop();
}

void ListeningProgram::Stop()
{
    // m_pid is -1 after the first stop, so later calls, including the destructor's, do nothing.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // Waiting reaps the killed child, so it does not linger as a zombie.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void MakeTestIdentities(const std::filesystem::path& folder)
{
    const ProgramRun run = RunProgram(ARDVION_MAKE_TEST_IDENTITIES, {folder.string()});
    if (run.exitCode != 0)
        throw std::runtime_error("make-test-identities failed: " + run.output + run.errors);
}

const std::filesystem::path& SharedTestIdentities()
{
    static const TempFolder folder;
    // The comma expression runs MakeTestIdentities once, on the first call. Static initialisation
    // is thread-safe, and if it throws, the next call tries again.
    static const bool made = (MakeTestIdentities(folder.Path()), true);
    (void)made;
    return folder.Path();
}

std::filesystem::path SharedKeyStore()
{
    return SharedTestIdentities() / "data" / "ardvion";
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    // Creates the parent folders first; trunc replaces any earlier content.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace ardvion::signature::test_support
