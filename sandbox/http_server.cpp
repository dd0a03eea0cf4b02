/*
 * Serves the exchange's SOAP services and its download files over HTTP by wrapping a generic
 * serving::HttpServer whose request callback is Answer. ServePackage and ServeDeb must be called
 * before Bind. Bind starts the server and then builds the SOAP dispatcher, whose base address
 * contains the port that was actually bound. Answer blocks until that dispatcher exists. It then
 * sends POSTs to a known SOAP path to the dispatcher, and GETs of the archive, the Debian package
 * or their checksums to the download helpers; anything else gets 404. One mutex and one condition
 * variable coordinate Bind, Run, Stop and any requests that arrive early.
 */
#include "sandbox/http_server.h"

#include "sandbox/download_package.h"
#include "sandbox/engine.h"
#include "sandbox/exchange_services.h"
#include "sandbox/soap_dispatcher.h"
#include "service/update_package.h"

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

namespace ardvion::sandbox {

class HttpServer::Impl {
public:
    // The 413 reply for oversized bodies is built once here as a SOAP dispatch fault with the SOAP
    // content type, so it looks like any other service error.
    Impl(Engine& engine, serving::ServerLimits limits)
        : m_engine(engine),
          m_server(limits, [this](const serving::HttpRequest& request) { return Answer(request); },
                   {413, std::string(service::kSoapResponseContentType),
                    service::WriteDispatchFault("Запрос превышает допустимый размер")})
    {
    }

    void ServePackage(std::filesystem::path folder) { m_package.emplace(std::move(folder)); }
    void ServeDeb(std::filesystem::path file) { m_deb = std::move(file); }

    int Bind(int port)
    {
        // The services learn their own address from the port, so the dispatcher
        // is made before the first request can arrive and the port is reserved
        // first; a request arriving in between waits for the dispatcher.
        std::unique_lock lock(m_mutex);
        // If Start throws, the dispatcher stays empty and m_bound stays false, so a later Run
        // returns at once.
        const int bound = m_server.Start(port);
        m_dispatcher.emplace(ExchangeInterfaces(m_engine, "http://127.0.0.1:" + std::to_string(bound)));
        m_bound = true;
        m_changed.notify_all();
        return bound;
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        // Returns immediately when Bind never succeeded; otherwise sleeps until Stop sets
        // m_stopped.
        m_changed.wait(lock, [this] { return !m_bound || m_stopped; });
    }

    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the lock so Run's predicate cannot miss the wakeup; the lock
            // is released before notifying and before the inner server is stopped.
            m_stopped = true;
        }
        m_changed.notify_all();
        m_server.Stop();
    }

private:
    serving::HttpReply Answer(const serving::HttpRequest& request)
    {
        {
            std::unique_lock lock(m_mutex);
            // The lock is dropped before dispatching, so once the dispatcher exists requests are
            // handled without holding m_mutex.
            m_changed.wait(lock, [this] { return m_dispatcher.has_value(); });
        }
        // A POST to a path that no interface serves falls through to 404.
        if (request.method == "POST" && m_dispatcher->InterfaceAt(request.path) != nullptr) {
            HttpAnswer answer = m_dispatcher->Handle(request.path, request.Header("SOAPAction"), request.body);
            return {answer.status, std::move(answer.contentType), std::move(answer.body)};
        }
        if (request.method == "GET") {
            // Both the Debian package path and the checksum paths are derived from the archive
            // path by the service helpers; the bool passed on is true only for a checksum path.
            const std::string archivePath = std::string(DownloadFolderPath) + std::string(DownloadArchiveName);
            const std::string debPath = service::SystemPackageURL(archivePath);
            // A download that was not configured answers 404, the same as an unknown path.
            if (m_package && (request.path == archivePath || request.path == service::ChecksumURL(archivePath)))
                return Download(request.path != archivePath);
            if (m_deb && (request.path == debPath || request.path == service::ChecksumURL(debPath)))
                return DownloadDeb(request.path != debPath);
        }
        return {404, "text/plain; charset=utf-8", "Ресурс не найден"};
    }

    serving::HttpReply Download(bool checksum)
    {
        try {
            // The package is asked for the engine's current version at every request, and any
            // failure while building it becomes a 500 carrying the error text.
            const auto files = m_package->Get(m_engine.GetCurrentVersion().Version);
            return checksum ? serving::HttpReply{200, "text/plain", files->checksumFile}
                            : serving::HttpReply{200, "application/gzip", files->archive};
        } catch (const std::exception& error) {
            return {500, "text/plain; charset=utf-8", error.what()};
        }
    }

    serving::HttpReply DownloadDeb(bool checksum)
    {
        // The file is opened even for a checksum request, so a missing file gives 500 in both
        // cases; the checksum is computed from the file on disk at each request.
        std::ifstream in(*m_deb, std::ios::binary);
        if (!in)
            return {500, "text/plain; charset=utf-8", "Пакет не найден: " + m_deb->string()};
        if (checksum)
            return {200, "text/plain",
                    service::ChecksumFileText(service::Sha256OfFile(*m_deb),
                                               service::SystemPackageURL(std::string(DownloadArchiveName)))};
        return {200, "application/vnd.debian.binary-package",
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }

    Engine& m_engine;
    // Each of these three stays empty until configured; only Bind sets m_dispatcher.
    std::optional<DownloadPackage> m_package;
    std::optional<std::filesystem::path> m_deb;
    std::optional<SoapDispatcher> m_dispatcher;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bound = false;
    bool m_stopped = false;
    serving::HttpServer m_server;  // last: stopped first, while what it calls still exists
};

// Every public method forwards to Impl, whose address is captured by the callback handed to the
// inner server.
HttpServer::HttpServer(Engine& engine, serving::ServerLimits limits)
    : m_impl(std::make_unique<Impl>(engine, limits))
{
}
HttpServer::~HttpServer() = default;

void HttpServer::ServePackage(std::filesystem::path folder)
{
    m_impl->ServePackage(std::move(folder));
}

void HttpServer::ServeDeb(std::filesystem::path file)
{
    m_impl->ServeDeb(std::move(file));
}

int HttpServer::Bind(int port)
{
    return m_impl->Bind(port);
}

void HttpServer::Run()
{
    m_impl->Run();
}

void HttpServer::Stop()
{
    m_impl->Stop();
}

}  // namespace ardvion::sandbox
