#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace ardvion::sandbox {

class Engine;

// Requests with a larger body are refused with 413 before they are read whole.
inline constexpr std::size_t MaxRequestBodyBytes = 8 * 1024 * 1024;

// The exchange's HTTP server on 127.0.0.1: every SOAP service of the exchange.
class HttpServer {
public:
    explicit HttpServer(Engine& engine);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves the folder as the new version's download (GET, packed at the first
    // request); call before Bind.
    void ServePackage(std::filesystem::path folder);
    // Binds the port (0: one the system chooses) and returns it; throws
    // std::runtime_error when the port cannot be had.
    int Bind(int port);
    // Serves until Stop; returns at once when Bind was not called.
    void Run();
    // May be called from any thread, also before Run.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ardvion::sandbox
