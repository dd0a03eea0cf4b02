#pragma once

// The HTTP/1.1 server of the local programs (the training exchange and the
// identity-card stand-in) on 127.0.0.1, built to hold under hostile clients:
// connections are served by a few event-driven threads, so slow ones cost a
// socket and not a thread; a request must arrive whole within a deadline; idle
// kept-alive connections are closed; a body, chunked or not, is held to a limit;
// ambiguous framing is refused; pipelined requests are answered in order.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardvion::serving {

struct HttpRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (letter case ignored); empty when none.
    std::string Header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string contentType;
    std::string body;
};

struct ServerLimits {
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
    // From the moment a connection is ready for a request (accepted, or the
    // previous answer sent) to the last byte of that request's body.
    std::chrono::seconds requestDeadline{30};
    // A connection that sends nothing for this long is closed.
    std::chrono::seconds idleTimeout{10};
    unsigned threads = 4;
    unsigned maxConnections = 512;
};

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // `tooLarge` answers a request whose declared body exceeds the limit; a
    // chunked body that grows beyond it has its connection closed, since no
    // answer can be sent before the body is read.
    HttpServer(ServerLimits limits, Handler handler, HttpReply tooLarge);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1:port (0: a port the system chooses), starts serving and
    // returns the port; throws std::runtime_error when the port cannot be had.
    int Start(int port);
    // Closes the port and every connection; waits for handlers that run.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ardvion::serving
