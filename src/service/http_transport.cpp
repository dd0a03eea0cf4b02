/*
 * Sends HTTP POST requests through libcurl and returns the status, the content type, the reason
 * phrase and the body. HttpTransport builds the header list and hands it to Impl, which keeps one
 * easy handle and one multi handle for its whole life, so the connection can be reused between
 * calls. Each Post drives the multi handle in a loop that wakes every kCancelCheckIntervalMs to
 * check the cancellation token, collects the body and the status line through callbacks, and turns
 * libcurl failures into TransportError. Calls on one transport share the handles and the per-call
 * fields, so they must not overlap.
 */
#include "service/http_transport.h"

#include "core/version.h"
#include "service/errors.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace ardvion::service {
namespace {

// How often a waiting transfer looks at its cancellation token.
constexpr int kCancelCheckIntervalMs = 50;

// curl_global_init must run only once per process. If it throws, call_once leaves the flag unset,
// so a later transport tries again.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw TransportError("Не удалось инициализировать библиотеку HTTP", TransportFailure::Other);
        }
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// curl_slist_append returns the list's head. The old pointer is released without being freed and
// the returned head is adopted, so no node is freed twice. A null return means allocation failed,
// and the old list stays owned.
void Append(SlistPtr& list, const std::string& header) {
    // A line break inside a header would let its value forge further headers.
    if (header.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("HTTP header with a line break: " + header);
    }
    curl_slist* extended = curl_slist_append(list.get(), header.c_str());
    if (!extended) throw std::bad_alloc();
    list.release();
    list.reset(extended);
}

// Groups libcurl result codes into the kinds that callers word differently; any code not listed
// here, TLS errors included, is Other.
TransportFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return TransportFailure::CouldNotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return TransportFailure::ConnectionReset;
    case CURLE_OPERATION_TIMEDOUT:
        return TransportFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return TransportFailure::ResponseTooLarge;
    default:
        return TransportFailure::Other;
    }
}

std::vector<X509Ptr> ReadCertificates(const std::string& path) {
    std::vector<X509Ptr> certificates;
    // A missing or unreadable file yields an empty list, which OnSslContext treats as an error.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return certificates;
    // Reads PEM blocks until the first one that fails to parse or the end of the file; any blocks
    // after an unparsable one are ignored.
    while (X509* cert = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(cert);
    }
    return certificates;
}

}  // namespace

// Statuses below 300 pass, as do those the caller lists as carrying a body worth reading, e.g. 500
// when a SOAP fault is expected with it. Anything else throws, with the message "HTTP 503" or the
// like when there is no reason phrase.
void HttpResponse::ThrowOnErrorStatus(std::initializer_list<long> statusesWithBody) const {
    if (status < 300 || std::find(statusesWithBody.begin(), statusesWithBody.end(), status) != statusesWithBody.end()) {
        return;
    }
    const std::string message = reasonPhrase.empty() ? "HTTP " + std::to_string(status) : reasonPhrase;
    throw TransportError(message, TransportFailure::HttpStatus, status);
}

class HttpTransport::Impl {
public:
    explicit Impl(TransportSettings settings) : m_settings(std::move(settings)) {
        InitCurlOnce();
        m_easy.reset(curl_easy_init());
        m_multi.reset(curl_multi_init());
        if (!m_easy || !m_multi) {
            throw TransportError("Не удалось инициализировать библиотеку HTTP", TransportFailure::Other);
        }
        SetFixedOptions();
    }

    ~Impl() {
        // The multi handle holds the kept-alive connections; the easy handle must
        // be detached from it before either goes.
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
    }

    TransportSettings m_settings;
    // Checked between polls of the transfer; when it is null, calls cannot be cancelled.
    std::shared_ptr<const CancellationToken> m_token;

    // m_response points at the local response while the transfer runs, and OnBody and OnHeader
    // write into it.
    HttpResponse Post(const std::string& url, std::string_view body, const SlistPtr& headers) {
        if (IsCancelled()) throw Cancelled();
        HttpResponse response;
        m_response = &response;
        m_responseTooLarge = false;
        m_caFileError.clear();
        m_errorBuffer[0] = '\0';
        CURL* easy = m_easy.get();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // The size is set explicitly so that a body holding zero bytes is sent in full. libcurl
        // does not copy POSTFIELDS, so body must live until the transfer ends, which it does
        // because the call waits for it.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
        ApplyProxy();

        const Outcome outcome = Perform();
        // The header list belongs to the caller and is freed after this call returns, so the
        // handle must stop pointing at it.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        m_response = nullptr;
        if (outcome.cancelled) throw Cancelled();
        // Passes the reason phrase collected so far, which a proxy's refusal may have set.
        if (outcome.code != CURLE_OK) throw ErrorOf(outcome.code, response.reasonPhrase);

        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        const char* contentType = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
        if (contentType) response.contentType = contentType;
        return response;
    }

private:
    struct Outcome {
        CURLcode code = CURLE_OK;
        bool cancelled = false;
    };

    void SetFixedOptions() {
        CURL* easy = m_easy.get();
        // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when transfers
        // run on threads other than the main one.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // The exchange's servers speak HTTP/1.1; nothing is gained by negotiating more.
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.totalTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_settings.maxResponseBytes));
        // Compressed answers are asked for as browsers ask; the body limit
        // holds for the decoded bytes, so a small bomb cannot unpack without end.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        const std::string userAgent = "Ardvion/" + std::string(core::FileVersion());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());  // libcurl keeps a copy
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // The context callback is set only when a file of extra authorities is configured;
        // otherwise only the default authorities are trusted.
        if (!m_settings.extraCaFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Impl::OnSslContext);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        }
    }

    // Applied at every Post rather than once, so a SetProxy between calls takes effect on the next
    // call.
    void ApplyProxy() {
        // Leaving an option unset (null) lets libcurl take the proxy from the
        // environment; an empty string would switch proxies off altogether.
        const ProxySettings& proxy = m_settings.proxy;
        CURL* easy = m_easy.get();
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.host.empty() ? nullptr : proxy.host.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.userName.empty() ? nullptr : proxy.userName.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.empty() ? nullptr : proxy.password.c_str());
    }

    // Runs the transfer on the transport's own multi handle, which keeps the
    // connection open for the next call, waking regularly to honour the token.
    Outcome Perform() {
        CURLM* multi = m_multi.get();
        if (CURLMcode added = curl_multi_add_handle(multi, m_easy.get()); added != CURLM_OK) {
            throw TransportError(curl_multi_strerror(added), TransportFailure::Other);
        }
        Outcome outcome;
        CURLMcode multiCode = CURLM_OK;
        for (;;) {
            int running = 0;
            multiCode = curl_multi_perform(multi, &running);
            // running drops to 0 once the transfer has ended, whatever its result; the result
            // itself is read from the info queue below.
            if (multiCode != CURLM_OK || running == 0) break;
            if (IsCancelled()) {
                outcome.cancelled = true;
                break;
            }
            // Waits up to kCancelCheckIntervalMs for activity, so a cancellation is noticed within
            // about 50 ms plus one perform step.
            multiCode = curl_multi_poll(multi, nullptr, 0, kCancelCheckIntervalMs, nullptr);
            if (multiCode != CURLM_OK) break;
        }
        int pending = 0;
        // Only a finished transfer leaves a DONE message. After a cancellation there is none and
        // code stays CURLE_OK, which is why Post checks cancelled first.
        while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
            if (message->msg == CURLMSG_DONE) outcome.code = message->data.result;
        }
        // Detaching an unfinished transfer closes its connection.
        curl_multi_remove_handle(multi, m_easy.get());
        if (multiCode != CURLM_OK) throw TransportError(curl_multi_strerror(multiCode), TransportFailure::Other);
        return outcome;
    }

    bool IsCancelled() const { return m_token && m_token->IsCancelled(); }

    static TransportError Cancelled() {
        return TransportError("Запрос отменён", TransportFailure::Cancelled);
    }

    // Picks the most specific error in a fixed order: a proxy's CONNECT refusal, then the body
    // limit, then an unreadable authority file, then libcurl's own message. A proxy answering
    // CONNECT with 407, for example, gives HttpStatus with 407.
    TransportError ErrorOf(CURLcode code, const std::string& reasonPhrase) const {
        // A proxy refusing the tunnel for HTTPS answers with a status of its own.
        long connectStatus = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        if (connectStatus >= 300) {
            return TransportError(reasonPhrase.empty() ? m_errorBuffer : reasonPhrase,
                                  TransportFailure::HttpStatus, connectStatus);
        }
        // OnBody's refusal reaches libcurl as a write error, so the flag, not the code, identifies
        // it.
        if (m_responseTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            return TransportError("Ответ сервера больше допустимых " + std::to_string(m_settings.maxResponseBytes) +
                                      " байт",
                                  TransportFailure::ResponseTooLarge);
        }
        if (!m_caFileError.empty()) return TransportError(m_caFileError, TransportFailure::Other);
        const std::string message = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(code);
        return TransportError(message, FailureOf(code));
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t length = size * count;
        std::string& body = self->m_response->body;
        // Written as a subtraction so that the check cannot overflow; the body never exceeds the
        // limit, so the difference never goes below zero. With a limit of 1000 and 900 bytes held,
        // a 200-byte chunk is refused.
        if (length > self->m_settings.maxResponseBytes - body.size()) {
            self->m_responseTooLarge = true;
            return 0;  // stops the transfer
        }
        body.append(data, length);
        return length;
    }

    // Keeps the reason phrase of the latest status line: a proxy's or an
    // interim answer comes before the final one.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t length = size * count;
        std::string_view line(data, length);
        // For "HTTP/1.1 407 Proxy Authentication Required\r\n", rest starts at the space before
        // 407. The next space is found from index 1, and what follows is kept without the line
        // end. A status line with no phrase, such as "HTTP/2 200", leaves the phrase empty.
        if (line.starts_with("HTTP/")) {
            // min guards a line with no space: substr at the line's size yields an empty view
            // instead of throwing.
            std::string_view rest = line.substr(std::min(line.find(' '), line.size()));
            const size_t afterCode = rest.find(' ', 1);
            rest = afterCode == std::string_view::npos ? std::string_view() : rest.substr(afterCode + 1);
            while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
            self->m_response->reasonPhrase.assign(rest);
        }
        return length;
    }

    // Puts the extra authorities into the context's store; libcurl loads the
    // system's authorities into the same store, so both are trusted.
    static CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
        auto* self = static_cast<Impl*>(user);
        // The file is read only once per transport and its certificates reused at later
        // handshakes; after a failed read the list stays empty, so the next handshake reads the
        // file again.
        if (self->m_extraCas.empty()) {
            self->m_extraCas = ReadCertificates(self->m_settings.extraCaFile);
            if (self->m_extraCas.empty()) {
                // Kept for ErrorOf, which reports this text instead of libcurl's generic
                // certificate-file message.
                self->m_caFileError = "Не удалось прочитать сертификаты из файла «" + self->m_settings.extraCaFile + "»";
                return CURLE_SSL_CACERT_BADFILE;
            }
        }
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
        for (const X509Ptr& cert : self->m_extraCas) {
            // Adding a certificate the store already holds is not an error.
            X509_STORE_add_cert(store, cert.get());
        }
        return CURLE_OK;
    }

    std::unique_ptr<CURL, EasyDeleter> m_easy;
    std::unique_ptr<CURLM, MultiDeleter> m_multi;
    // libcurl writes its detailed error text here; Post clears it before each transfer so that a
    // stale message is not reported.
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    // Non-null only while a Post runs.
    HttpResponse* m_response = nullptr;
    bool m_responseTooLarge = false;
    std::vector<X509Ptr> m_extraCas;
    std::string m_caFileError;
};

HttpTransport::HttpTransport(TransportSettings settings) : m_impl(std::make_unique<Impl>(std::move(settings))) {}

HttpTransport::~HttpTransport() = default;

void HttpTransport::SetProxy(ProxySettings proxy) { m_impl->m_settings.proxy = std::move(proxy); }

// The token holds for all later calls until it is replaced; a null token makes calls
// uncancellable.
void HttpTransport::SetCancellationToken(std::shared_ptr<const CancellationToken> token) {
    m_impl->m_token = std::move(token);
}

HttpResponse HttpTransport::PostSoap(const std::string& url, std::string_view soapAction, std::string_view envelope) {
    return Post(url, envelope, R"(text/xml; charset="utf-8")",
                {"SOAPAction: \"" + std::string(soapAction) + "\""});
}

HttpResponse HttpTransport::PostJson(const std::string& url, std::string_view json) {
    return Post(url, json, "application/json; charset=utf-8");
}

// Builds a fresh header list for each call, freed when this returns, after Impl::Post has cleared
// the handle's pointer to it. A header with a line break throws before anything is sent.
HttpResponse HttpTransport::Post(const std::string& url, std::string_view body, std::string_view contentType,
                                 const std::vector<std::string>& extraHeaders) {
    SlistPtr headers;
    Append(headers, "Content-Type: " + std::string(contentType));
    for (const std::string& header : extraHeaders) Append(headers, header);
    // Without this libcurl asks large bodies to wait for "100 Continue", which
    // not every server sends.
    Append(headers, "Expect:");
    return m_impl->Post(url, body, headers);
}

}  // namespace ardvion::service
