#pragma once

// Real peers on loopback for the HTTP tests: servers, a port nobody listens
// on, a server that never answers, certificates and an authenticating proxy.

#include "../support/missing_program.h"
#include "../support/temp_dir.h"
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/types.h>

namespace ardvion::service::test_support {

using ardvion::test_support::TempDir;

// A cpp-httplib server on 127.0.0.1 and a port of its choosing, served from a
// thread of its own; routes go in before Start().
class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
    ~LoopbackServer();
    httplib::Server& Routes() { return *m_server; }
    void Start();
    int Port() const { return m_port; }
    // "http://127.0.0.1:port/path", or https for an SSL server.
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_https;
    int m_port = -1;
    std::thread m_thread;
};

// Accepts TCP connections (the kernel completes them) and never answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    std::string Url() const;
    // Waits (at most `limit`) until a client has connected: its call is then
    // under way, waiting for an answer.
    bool WaitForConnection(std::chrono::milliseconds limit) const;

private:
    int m_port = -1;  // set while the socket is made
    int m_socket = -1;
};

// A loopback port that nothing listens on at the moment of the call.
int UnusedLoopbackPort();

// A certificate authority and a server certificate it issued for 127.0.0.1,
// made with the openssl command in a temporary folder.
struct TestCertificates {
    explicit TestCertificates(const std::filesystem::path& folder);
    std::filesystem::path caCertificate;
    std::filesystem::path serverCertificate;
    std::filesystem::path serverKey;
};

// Squid on a loopback port, admitting one user by basic authentication; its
// configuration, logs and password file live in a temporary folder.
class SquidProxy {
public:
    // Empty when squid is not installed (the test then ends by MissingProgram).
    static std::filesystem::path Executable();

    SquidProxy(const std::string& userName, const std::string& password);
    ~SquidProxy();
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;
    // "127.0.0.1:port"
    std::string Address() const;

private:
    void Kill();

    TempDir m_dir;
    int m_port = -1;
    std::string m_serviceName;
    pid_t m_pid = -1;
};

}  // namespace ardvion::service::test_support
