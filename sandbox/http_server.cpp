#include "sandbox/http_server.h"

#include "sandbox/download_package.h"
#include "sandbox/exchange_services.h"
#include "sandbox/soap_dispatcher.h"
#include "service/update_package.h"

#include <httplib.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <chrono>

namespace ardvion::sandbox {

class HttpServer::Impl {
public:
    explicit Impl(Engine& engine) : m_engine(engine) {}

    void ServePackage(std::filesystem::path folder) { m_package.emplace(std::move(folder)); }

    int Bind(int port)
    {
        const std::string host = "127.0.0.1";
        // Headers and body leave in two writes: without this the second waits
        // for the client's delayed acknowledgement.
        m_server.set_tcp_nodelay(true);
        const int bound = port == 0 ? m_server.bind_to_any_port(host) : (m_server.bind_to_port(host, port) ? port : -1);
        if (bound <= 0)
            throw std::runtime_error("Не удалось занять порт " + std::to_string(port) + " на " + host);
        m_dispatcher.emplace(ExchangeInterfaces(m_engine, "http://" + host + ":" + std::to_string(bound)));

        m_server.set_payload_max_length(MaxRequestBodyBytes);
        // A terminal calls every few seconds over one kept-alive connection.
        m_server.set_keep_alive_max_count(1000);
        m_server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            if (m_dispatcher->InterfaceAt(request.path) == nullptr) {
                response.status = 404;
                response.set_content("Ресурс не найден", "text/plain; charset=utf-8");
                return;
            }
            HttpAnswer answer =
                m_dispatcher->Handle(request.path, request.get_header_value("SOAPAction"), request.body);
            response.status = answer.status;
            response.set_content(std::move(answer.body), answer.contentType);
        });
        if (m_package)
            ServeDownloads();
        m_server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.status == 413 && response.body.empty())
                response.set_content(service::WriteDispatchFault("Запрос превышает допустимый размер"),
                                     std::string(service::kSoapResponseContentType));
        });
        m_bound = true;
        return bound;
    }

    void Run()
    {
        m_running = true;
        if (m_bound && !m_stopRequested)
            m_server.listen_after_bind();
        m_running = false;
    }

    void Stop()
    {
        m_stopRequested = true;
        // The server ignores stop() until its loop has started; Run may be just
        // about to start it.
        while (m_running && !m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_server.stop();
    }

private:
    void ServeDownloads()
    {
        const std::string archivePath = std::string(DownloadFolderPath) + std::string(DownloadArchiveName);
        const auto serve = [this](httplib::Response& response, bool checksum) {
            try {
                const DownloadPackage::Files& files = m_package->Get();
                if (checksum)
                    response.set_content(files.checksumFile, "text/plain");
                else
                    response.set_content(files.archive, "application/gzip");
            } catch (const std::exception& error) {
                response.status = 500;
                response.set_content(error.what(), "text/plain; charset=utf-8");
            }
        };
        m_server.Get(archivePath, [serve](const httplib::Request&, httplib::Response& response) { serve(response, false); });
        m_server.Get(service::ChecksumURL(archivePath),
                     [serve](const httplib::Request&, httplib::Response& response) { serve(response, true); });
    }

    Engine& m_engine;
    std::optional<DownloadPackage> m_package;
    httplib::Server m_server;
    std::optional<SoapDispatcher> m_dispatcher;
    bool m_bound = false;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<bool> m_running = false;
};

HttpServer::HttpServer(Engine& engine) : m_impl(std::make_unique<Impl>(engine)) {}
HttpServer::~HttpServer() = default;

void HttpServer::ServePackage(std::filesystem::path folder)
{
    m_impl->ServePackage(std::move(folder));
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
