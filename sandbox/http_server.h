#pragma once

#include "serving/http_server.h"

#include <filesystem>
#include <memory>

namespace ardvion::sandbox {

class Engine;

// The exchange's HTTP server on 127.0.0.1: every SOAP service of the exchange.
// A request with a body larger than the limit is refused with 413 (a SOAP
// fault) before its body is read.
class HttpServer {
public:
    explicit HttpServer(Engine& engine, serving::ServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves the folder as the new version's download (GET, packed at the first
    // request); call before Bind.
    void ServePackage(std::filesystem::path folder);
    // Serves the file as the same version's Debian package beside the archive
    // (read at every request); call before Bind.
    void ServeDeb(std::filesystem::path file);
    // Binds the port (0: one the system chooses) and returns it; throws
    // std::runtime_error when the port cannot be had.
    int Bind(int port);
    // Serving starts at Bind; Run waits until Stop and returns at once when
    // Bind was not called.
    void Run();
    // May be called from any thread, also before Run.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ardvion::sandbox
