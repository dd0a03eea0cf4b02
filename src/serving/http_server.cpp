/*
 * Wraps libmicrohttpd in an Impl that receives each request in stages and hands it whole to the
 * handler. MHD calls Access repeatedly for one request: first with headers only, when framing is
 * checked, then once per body chunk, then once with no data, when the handler runs. The
 * connection-notify and completion callbacks keep a map of live connections with the time each
 * became ready for a request. A watch thread scans that map under the same mutex and shuts down
 * sockets whose request is late. Stop ends the watch thread before stopping the daemon.
 */
#include "serving/http_server.h"

#include "core/ignore_case.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace ardvion::serving {
namespace {

using Clock = std::chrono::steady_clock;

// How often connections are checked against the request deadline.
constexpr auto DeadlineCheckPeriod = std::chrono::milliseconds(250);

// One request being received or answered; MHD keeps it as the request's context.
struct Exchange {
    HttpRequest request;
    // Once a refusal is queued from the headers, later body chunks are dropped and the handler
    // never runs.
    bool refused = false;  // answered before its body was read
};

// A connection as the deadline watch sees it.
struct WatchedConnection {
    int fd = -1;
    Clock::time_point readySince;  // accepted, or its last answer sent
    bool answering = false;        // the request is whole; no deadline runs
    // Set when the socket is shut down, so each connection is shut down at most once.
    bool cut = false;
};

MHD_Result CollectHeader(void* headers, MHD_ValueKind, const char* name, const char* value)
{
    // Copies every header in arrival order, keeping duplicates, so FramingRefusal can see repeated
    // Content-Length or Transfer-Encoding headers; a null value becomes empty text.
    static_cast<std::vector<std::pair<std::string, std::string>>*>(headers)->emplace_back(name, value ? value : "");
    return MHD_YES;
}

bool IsDecimal(std::string_view text)
{
    // At most 19 digits keeps the value below 2^64 (19 nines is about 1e19), so std::stoull in
    // FramingRefusal cannot overflow. Signs and empty text are rejected.
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HttpReply BadRequest(std::string text)
{
    return {400, "text/plain; charset=utf-8", std::move(text)};
}

MHD_Result Send(MHD_Connection* connection, const HttpReply& reply)
{
    // MUST_COPY makes MHD copy the body, so the reply may go away once this returns.
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    if (!reply.contentType.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    // Destroying the response right after queuing drops only this reference; MHD keeps the queued
    // response until it is sent.
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (core::EqualsIgnoreCase(key, name))
            return value;
    return {};
}

class HttpServer::Impl {
public:
    Impl(ServerLimits limits, Handler handler, HttpReply tooLarge)
        : m_limits(limits), m_handler(std::move(handler)), m_tooLarge(std::move(tooLarge))
    {
    }

    ~Impl() { Stop(); }

    int Start(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // Binds to the loopback address only.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Epoll with internal polling and a thread pool serves many connections on a few threads.
        // Every callback receives this Impl as its context.
        m_daemon = MHD_start_daemon(
            MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, static_cast<std::uint16_t>(port), nullptr, nullptr,
            &Impl::Access, this, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_THREAD_POOL_SIZE,
            m_limits.threads, MHD_OPTION_CONNECTION_LIMIT, m_limits.maxConnections, MHD_OPTION_CONNECTION_TIMEOUT,
            static_cast<unsigned>(m_limits.idleTimeout.count()), MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection,
            this, MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, this, MHD_OPTION_END);
        if (m_daemon == nullptr)
            throw std::runtime_error("Не удалось занять порт " + std::to_string(port) + " на 127.0.0.1");
        // The watch thread starts only after the daemon is up, so a failed start leaves no thread
        // to join.
        m_watch = std::thread([this] { WatchDeadlines(); });
        // Reads back the bound port, which differs from the argument when 0 asked the system to
        // choose one.
        return MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    }

    // Stops and joins the watch thread first, then the daemon. A second call, as the destructor
    // makes after an explicit Stop, finds nothing left to do.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_watch.joinable())
            m_watch.join();
        if (m_daemon != nullptr)
            MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }

private:
    static MHD_Result Access(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* upload, std::size_t* uploadSize, void** context)
    {
        return static_cast<Impl*>(self)->Receive(connection, url, method, upload, uploadSize, context);
    }

    MHD_Result Receive(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                       std::size_t* uploadSize, void** context)
    {
        // A null context means this is the first call for the request, carrying the headers only.
        auto* exchange = static_cast<Exchange*>(*context);
        if (exchange == nullptr) {  // the headers are in
            exchange = new Exchange;  // freed when MHD reports the request ended
            *context = exchange;
            exchange->request.method = method;
            exchange->request.path = url;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &exchange->request.headers);
            if (std::optional<HttpReply> refusal = FramingRefusal(exchange->request)) {
                exchange->refused = true;
                return Send(connection, *refusal);
            }
            return MHD_YES;
        }
        // Setting *uploadSize to 0 tells MHD the chunk was consumed.
        if (*uploadSize > 0) {
            if (exchange->refused) {
                *uploadSize = 0;
                return MHD_YES;
            }
            // With the 8 MiB default and exactly 8 MiB already held, any further byte closes the
            // connection.
            if (exchange->request.body.size() + *uploadSize > m_limits.maxBodyBytes)
                return MHD_NO;  // a chunked body past the limit: the connection is closed
            exchange->request.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        // The final call for a refused request does nothing, because its reply was queued at the
        // headers.
        if (exchange->refused)
            return MHD_YES;
        // The request is now whole, so the watch thread stops timing it while the handler runs.
        SetAnswering(connection);
        HttpReply reply;
        try {
            reply = m_handler(exchange->request);
        } catch (const std::exception& failure) {
            // A handler exception becomes a 500 reply with the exception's message as the body.
            reply = {500, "text/plain; charset=utf-8", failure.what()};
        }
        return Send(connection, reply);
    }

    // A request whose body cannot be delimited without guessing is refused, since
    // a server and a proxy guessing differently is how requests get smuggled.
    std::optional<HttpReply> FramingRefusal(const HttpRequest& request) const
    {
        std::optional<std::string> length;
        bool chunked = false;
        for (const auto& [name, value] : request.headers) {
            if (core::EqualsIgnoreCase(name, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
                // Repeated Content-Length headers pass only with identical text: "5" and "5" pass,
                // while "5" and "05" are refused.
                if (!IsDecimal(value) || (length && *length != value))
                    return BadRequest("Неверная или противоречивая длина тела запроса");
                length = value;
            } else if (core::EqualsIgnoreCase(name, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
                // A second Transfer-Encoding header, or any value other than "chunked", is
                // refused.
                if (chunked || !core::EqualsIgnoreCase(value, "chunked"))
                    return BadRequest("Неизвестная кодировка передачи: " + value);
                chunked = true;
            }
        }
        if (chunked && length)
            return BadRequest("Длина тела запроса задана дважды");
        // A declared length over the limit gets the configured tooLarge reply before any body is
        // read.
        if (length && std::stoull(*length) > m_limits.maxBodyBytes)
            return m_tooLarge;
        return std::nullopt;
    }

    static void OnConnection(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
    {
        auto& impl = *static_cast<Impl*>(self);
        std::lock_guard lock(impl.m_mutex);
        // A start records the socket and the time it was accepted. Any other notification code
        // removes the entry.
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            impl.m_connections[connection] = {info->connect_fd, Clock::now()};
        } else {
            // MHD reports the close before it closes the socket, so the watch,
            // holding the same lock, never touches a descriptor reused by another.
            impl.m_connections.erase(connection);
        }
    }

    static void OnCompleted(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode)
    {
        // Frees the Exchange made in Receive and clears the context, so the next request on a
        // kept-alive connection starts again with its headers.
        delete static_cast<Exchange*>(*context);
        *context = nullptr;
        auto& impl = *static_cast<Impl*>(self);
        std::lock_guard lock(impl.m_mutex);
        const auto found = impl.m_connections.find(connection);
        if (found != impl.m_connections.end()) {
            // Restarts the deadline for the next request on this connection.
            found->second.readySince = Clock::now();
            found->second.answering = false;
        }
    }

    void SetAnswering(MHD_Connection* connection)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_connections.find(connection);
        if (found != m_connections.end())
            found->second.answering = true;
    }

    // Cuts connections whose request has not arrived whole in time: shutting the
    // socket down makes MHD see its end and close it in its own thread.
    void WatchDeadlines()
    {
        std::unique_lock lock(m_mutex);
        // Wakes every 250 ms, or at once when Stop notifies. The predicate catches a stop that was
        // set before the wait began.
        while (!m_wake.wait_for(lock, DeadlineCheckPeriod, [this] { return m_stopping; })) {
            // With a 30 s deadline, a connection ready for 31 s and not answering is cut at the
            // next check. A cut lands up to 250 ms after the deadline.
            const auto late = Clock::now() - m_limits.requestDeadline;
            for (auto& [connection, watched] : m_connections)
                if (!watched.answering && !watched.cut && watched.readySince < late) {
                    ::shutdown(watched.fd, SHUT_RDWR);
                    watched.cut = true;
                }
        }
    }

    const ServerLimits m_limits;
    const Handler m_handler;
    const HttpReply m_tooLarge;
    MHD_Daemon* m_daemon = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Keyed by MHD's connection pointer; guarded by m_mutex together with m_stopping.
    std::map<MHD_Connection*, WatchedConnection> m_connections;
    std::thread m_watch;
};

HttpServer::HttpServer(ServerLimits limits, Handler handler, HttpReply tooLarge)
    : m_impl(std::make_unique<Impl>(limits, std::move(handler), std::move(tooLarge)))
{
}

HttpServer::~HttpServer() = default;

int HttpServer::Start(int port)
{
    return m_impl->Start(port);
}

void HttpServer::Stop()
{
    m_impl->Stop();
}

}  // namespace ardvion::serving
