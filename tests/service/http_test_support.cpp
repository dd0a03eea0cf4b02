/*
 * Fixtures for testing HTTP code: a cpp-httplib server run on a loopback port in its own thread, a
 * listener that never accepts, a free port number, a certificate chain made with the openssl
 * command, and a squid proxy with basic authentication run as a child process. The helpers at the
 * top write files, run shell commands that must succeed, and poll a condition every 20 ms up to a
 * limit. Sockets bind to port 0 and read back the port the system chose, so parallel tests do not
 * clash. SquidProxy keeps its pid and a service name that the destructor and Kill use to stop it
 * and remove its shared memory.
 */
#include "http_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ardvion::service::test_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void Run(const std::string& command) {
    // The output is discarded and any non-zero status throws; the command runs in a shell, so
    // paths go through Quoted.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

// Single quotes keep spaces and other shell characters in a path as they are.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to 127.0.0.1 and a port the system picked.
int BoundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose the port, and getsockname reads back which one it
    // chose.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind a loopback socket");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// True when a TCP connection to the port succeeds, which is how a started proxy is recognised.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested first, so one that already holds returns at once without sleeping;
    // once past the limit, the next failed test returns false.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server)
    : m_server(std::move(server)), m_https(dynamic_cast<httplib::SSLServer*>(m_server.get()) != nullptr) {
    // Stopping waits for idle kept-alive connections (a proxy keeps its own) to time out.
    m_server->set_keep_alive_timeout(1);
    m_server->set_tcp_nodelay(true);  // else every answer waits for a delayed acknowledgement
}

LoopbackServer::~LoopbackServer() {
    // listen_after_bind returns only after stop, so joining first would block forever.
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void LoopbackServer::Start() {
    // Binds before the thread starts, so the port is known as soon as Start returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("cannot bind the loopback server");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits for the listening loop to run, so a test's first request does not come before the
    // server accepts.
    if (!WaitFor([this] { return m_server->is_running(); }, 5s)) {
        throw std::runtime_error("the loopback server did not start");
    }
}

std::string LoopbackServer::Url(const std::string& path) const {
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

SilentListener::SilentListener() : m_socket(BoundLoopbackSocket(m_port)) {
    // The kernel completes connections into this backlog of 16 without accept, so clients connect
    // but never get an answer.
    if (::listen(m_socket, 16) != 0) throw std::runtime_error("cannot listen on loopback");
}

SilentListener::~SilentListener() { ::close(m_socket); }

std::string SilentListener::Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

bool SilentListener::WaitForConnection(std::chrono::milliseconds limit) const {
    // Nothing accepts, so a connection that came stays pending: the socket stays readable.
    pollfd pending{m_socket, POLLIN, 0};
    // True once a connection is pending within the limit, false on timeout.
    return ::poll(&pending, 1, static_cast<int>(limit.count())) == 1;
}

int UnusedLoopbackPort() {
    int port = -1;
    ::close(BoundLoopbackSocket(port));
    return port;
}

TestCertificates::TestCertificates(const fs::path& folder)
    : caCertificate(folder / "ca.pem"), serverCertificate(folder / "server.pem"), serverKey(folder / "server.key") {
    const fs::path caKey = folder / "ca.key";
    const fs::path request = folder / "server.csr";
    const fs::path extensions = folder / "server.ext";
    WriteFile(extensions, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    const std::string newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // A self-signed CA with a P-256 key left unencrypted by -nodes, valid for two days.
    Run("openssl req -x509 " + newKey + " -keyout " + Quoted(caKey) + " -out " + Quoted(caCertificate) +
        " -subj '/CN=Ardvion Test CA' -days 2");
    // The server's key and a signing request, which the next command signs with the CA.
    Run("openssl req " + newKey + " -keyout " + Quoted(serverKey) + " -out " + Quoted(request) +
        " -subj '/CN=127.0.0.1'");
    Run("openssl x509 -req -in " + Quoted(request) + " -CA " + Quoted(caCertificate) + " -CAkey " + Quoted(caKey) +
        " -CAcreateserial -days 2 -extfile " + Quoted(extensions) + " -out " + Quoted(serverCertificate));
}

fs::path SquidProxy::Executable() {
    // Squid is often installed in the sbin folders, which may be missing from PATH; they are tried
    // after it.
    std::string searchPath = "/usr/sbin:/sbin";
    if (const char* path = std::getenv("PATH")) searchPath = std::string(path) + ":" + searchPath;
    std::istringstream folders(searchPath);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / "squid";
        // Empty PATH entries are skipped; an empty result means squid was not found.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The port is chosen first because squid must be given it in squid.conf.
SquidProxy::SquidProxy(const std::string& userName, const std::string& password) : m_port(UnusedLoopbackPort()) {
    const fs::path dir = m_dir.Path();
    const fs::path helper = "/usr/lib/squid/basic_ncsa_auth";

    // The password reaches openssl through a file, so no shell quoting can change it.
    WriteFile(dir / "password", password + "\n");
    std::unique_ptr<FILE, int (*)(FILE*)> hasher(
        ::popen(("openssl passwd -apr1 -in " + Quoted(dir / "password")).c_str(), "r"), &::pclose);
    char hash[256] = {};
    if (!hasher || !std::fgets(hash, sizeof hash, hasher.get())) throw std::runtime_error("openssl passwd failed");
    // fgets keeps the hash's trailing newline, which ends the passwd line.
    WriteFile(dir / "passwd", userName + ":" + hash);

    const std::string folder = dir.string();
    WriteFile(dir / "squid.conf",
              "http_port 127.0.0.1:" + std::to_string(m_port) + "\n" +
              "pid_filename " + folder + "/squid.pid\n" +
              "cache_log " + folder + "/cache.log\n" +
              "coredump_dir " + folder + "\n" +
              "access_log none\n"
              "cache deny all\n"
              "netdb_filename none\n"
              "pinger_enable off\n"
              "shutdown_lifetime 0 seconds\n"
              "visible_hostname ardvion-test-proxy\n"
              // Squid refuses to keep root's rights; started by root it becomes this user.
              "cache_effective_user nobody\n"
              "auth_param basic program " + helper.string() + " " + folder + "/passwd\n"
              "auth_param basic realm ardvion-test-proxy\n"
              "acl authenticated proxy_auth REQUIRED\n"
              "http_access allow authenticated\n"
              "http_access deny all\n");
    // Only when run as root: the folder goes to nobody so that squid, after switching to
    // cache_effective_user, can write its pid file and logs there.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            throw std::runtime_error("cannot hand the proxy's folder to nobody");
        }
    }

    // Squid names its shared memory after the service name: one per instance,
    // so that parallel test programs do not collide.
    static std::atomic<int> instances{0};
    // The second proxy of process 4321 is named "ardviontest4321n2".
    m_serviceName = "ardviontest" + std::to_string(::getpid()) + "n" + std::to_string(++instances);
    const std::string executable = Executable().string();
    const std::string configuration = (dir / "squid.conf").string();
    const std::string output = (dir / "output.txt").string();
    // -N keeps squid in the foreground, so m_pid is squid itself and can be waited on.
    std::vector<const char*> arguments = {executable.c_str(), "-N",    "-n", m_serviceName.c_str(),
                                          "-f",               configuration.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout goes to output.txt and stderr is duplicated onto it; both are read back when startup
    // fails.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawn(&m_pid, executable.c_str(), &actions, nullptr,
                                      const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start squid");

    bool exited = false;
    const bool ready = WaitFor(
        [&] {
            int status = 0;
            // An exit before the port accepts means startup failed; this waitpid also reaps the
            // child.
            exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            return exited || Accepts(m_port);
        },
        20s);
    if (!ready || exited) {
        // Only a squid that is still running needs killing, since one that exited was already
        // reaped above.
        if (!exited) Kill();
        m_pid = -1;
        throw std::runtime_error("squid did not start:\n" + ReadFile(output) + ReadFile(dir / "cache.log"));
    }
}

SquidProxy::~SquidProxy() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // SIGTERM first for an orderly shutdown; Kill follows only if squid has not gone after 10 s.
    if (!WaitFor([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 10s)) Kill();
}

// Killed, squid leaves its shared memory segments behind.
void SquidProxy::Kill() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    std::error_code ignored;
    // The error_code overloads ignore a missing /dev/shm and entries that cannot be removed.
    for (const auto& entry : fs::directory_iterator("/dev/shm", ignored)) {
        // The trailing "-" keeps instance n1 from matching the segments of n10.
        if (entry.path().filename().string().starts_with(m_serviceName + "-")) fs::remove(entry.path(), ignored);
    }
}

// host:port without a scheme, the form a proxy address takes.
std::string SquidProxy::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

}  // namespace ardvion::service::test_support
