/*
 * Exercises HttpTransport against real loopback peers: in-process cpp-httplib servers that log
 * what they receive, a port with no listener, a listener that never answers, TLS servers whose
 * certificates come from a test authority, and an authenticating proxy. Every test builds its own
 * transport from TransportSettings, calls PostSoap or PostJson, and checks the HttpResponse or the
 * TransportError that ErrorRaisedBy captured. Server handlers run on the server's thread and write
 * into a mutex-guarded RequestLog, which the test thread reads after the call returns. A global
 * environment clears the proxy variables before any test runs, so only the proxy tests go through
 * a proxy.
 */
#include "service/http_transport.h"

#include "http_test_support.h"
#include "service/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace ardvion::service {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ::testing::HasSubstr;

// A proxy in the environment of whoever runs the tests must not reroute the
// loopback calls; the tests that want one set it themselves.
class WithoutProxyEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test. Both spellings of each variable are removed because either
    // may be set in the caller's environment.
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "ALL_PROXY", "NO_PROXY"}) {
            ::unsetenv(name);
        }
    }
};
::testing::Environment* const kWithoutProxy = ::testing::AddGlobalTestEnvironment(new WithoutProxyEnvironment);

// One request as the server saw it, copied out of httplib's Request so it can be inspected after
// the handler has returned. A missing header is stored as an empty string, because
// get_header_value returns that by default. remotePort tells the client's connections apart.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string soapAction;
    std::string expect;
    std::string via;
    std::string body;
    int remotePort = -1;
};

// What a loopback server received, read by the test thread.
class RequestLog {
public:
    // Called on the server's thread while the test thread may be calling All, so both take the
    // same lock.
    void Add(const httplib::Request& request) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({request.method, request.path, request.get_header_value("Content-Type"),
                              request.get_header_value("SOAPAction"), request.get_header_value("Expect"),
                              request.get_header_value("Via"), request.body, request.remote_port});
    }
    // Returns a copy, so the caller can iterate without holding the lock while the server keeps
    // adding entries.
    std::vector<SeenRequest> All() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Mutable so that the const All can still lock it.
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_requests;
};


// The TransportError that a call raised; none when it succeeded.
template <typename Call>
std::optional<TransportError> ErrorRaisedBy(Call call) {
    // Only TransportError is caught. Any other exception propagates out and fails the test with
    // its own message.
    try {
        call();
    } catch (const TransportError& error) {
        return error;
    }
    return std::nullopt;
}

// Bounds are short enough that a hanging call fails the test within seconds instead of stalling
// the run. The silent-server test lowers totalTimeout further.
TransportSettings ShortTimeouts() {
    TransportSettings settings;
    settings.connectTimeout = 5s;
    settings.totalTimeout = 10s;
    return settings;
}

// The outcome of a call as a SOAP caller sees it: an answer, or the error
// with its status once everything but a fault's 500 counts as failure.
struct CallOutcome {
    // Set before ThrowOnErrorStatus runs, so it keeps the HTTP code even when error is filled. It
    // stays 0 when PostSoap itself threw, for example because the connection failed.
    long status = 0;
    std::optional<TransportError> error;
};

// Passing {500} to ThrowOnErrorStatus means a 500 answer (a SOAP fault) yields status 500 and no
// error, while a 407 yields status 407 together with an HttpStatus error.
CallOutcome CallExpectingSoap(HttpTransport& transport, const std::string& url) {
    CallOutcome outcome;
    outcome.error = ErrorRaisedBy([&] {
        const HttpResponse response = transport.PostSoap(url, "urn:Test#Ping", "<ping/>");
        outcome.status = response.status;
        response.ThrowOnErrorStatus({500});
    });
    return outcome;
}

class HttpTransportTest : public ::testing::Test {
protected:
    // Routes are registered before Start. /echo and anything below it log the request and answer
    // with a UTF-8 XML body. /status/N answers with status N and the body "body of N", so
    // /status/404 gives 404 and "body of 404".
    void SetUp() override {
        m_server.Routes().Post(R"(/echo.*)", [this](const httplib::Request& request, httplib::Response& response) {
            m_log.Add(request);
            response.set_content("<answer>Ответ</answer>", R"(text/xml; charset="utf-8")");
        });
        m_server.Routes().Post(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // matches[1] is the digit group of the route's pattern.
            response.status = std::stoi(request.matches[1]);
            response.set_content("body of " + request.matches[1].str(), "text/xml");
        });
        m_server.Start();
    }

    // Declared before m_server, so it is constructed first and destroyed last, outliving the
    // server whose handler writes into it.
    RequestLog m_log;
    LoopbackServer m_server;
};

// The body is compared byte for byte with what the server received. The action must arrive wrapped
// in double quotes, and the response's content type must pass through unchanged.
TEST_F(HttpTransportTest, SoapRequestCarriesQuotedActionAndUtf8Body) {
    // Large enough that libcurl would otherwise hold the body back for a "100 Continue".
    const std::string envelope = "<Запрос>" + std::string(2 * 1024 * 1024, 'x') + "</Запрос>";
    HttpTransport transport(ShortTimeouts());

    const HttpResponse response =
        transport.PostSoap(m_server.Url("/echo/soap/ITARN_SERV_WH"), "urn:UServiceWH-ITARN_SERV_WH#GetSessions", envelope);

    const std::vector<SeenRequest> seen = m_log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/echo/soap/ITARN_SERV_WH");
    EXPECT_EQ(seen[0].contentType, R"(text/xml; charset="utf-8")");
    EXPECT_EQ(seen[0].soapAction, R"("urn:UServiceWH-ITARN_SERV_WH#GetSessions")");
    // An empty value means no Expect header was sent, so the large body went out without waiting
    // for an interim reply.
    EXPECT_EQ(seen[0].expect, "");
    EXPECT_EQ(seen[0].body, envelope);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, R"(text/xml; charset="utf-8")");
    EXPECT_EQ(response.body, "<answer>Ответ</answer>");
}

// A CR LF inside the action must be rejected with invalid_argument before anything is sent. The
// empty log shows the server never saw a request.
TEST_F(HttpTransportTest, HeaderWithLineBreakIsNeverSent) {
    HttpTransport transport(ShortTimeouts());
    EXPECT_THROW(transport.PostSoap(m_server.Url("/echo"), "urn:Test#Op\r\nX-Forged: 1", "<a/>"), std::invalid_argument);
    EXPECT_TRUE(m_log.All().empty());
}

TEST_F(HttpTransportTest, ErrorStatusKeepsStatusAndBody) {
    struct Case {
        long status;
        std::initializer_list<long> statusesWithBody;
        bool raises;
        std::string reasonPhrase;
    };
    // Each case gives the status the server returns, the statuses ThrowOnErrorStatus accepts, and
    // whether it must throw. 500 with {500} and 400 with {400} pass; 404 and 503 with {500}, and
    // 400 with {}, throw. The response keeps its status, body and reason phrase in every case.
    for (const Case& c : {Case{404, {500}, true, "Not Found"},
                          Case{500, {500}, false, "Internal Server Error"},
                          Case{503, {500}, true, "Service Unavailable"},
                          Case{400, {400}, false, "Bad Request"},
                          Case{400, {}, true, "Bad Request"}}) {
        SCOPED_TRACE(c.status);
        HttpTransport transport(ShortTimeouts());
        const HttpResponse response = transport.PostJson(m_server.Url("/status/" + std::to_string(c.status)), "{}");
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, "body of " + std::to_string(c.status));
        EXPECT_EQ(response.reasonPhrase, c.reasonPhrase);
        if (!c.raises) {
            EXPECT_NO_THROW(response.ThrowOnErrorStatus(c.statusesWithBody));
            continue;
        }
        const auto error = ErrorRaisedBy([&] { response.ThrowOnErrorStatus(c.statusesWithBody); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Failure(), TransportFailure::HttpStatus);
        EXPECT_EQ(error->HttpStatus(), c.status);
        // The error's message is exactly the reason phrase of the status line.
        EXPECT_EQ(error->what(), c.reasonPhrase);
    }
}

TEST_F(HttpTransportTest, JsonRequestCarriesJsonContentType) {
    HttpTransport transport(ShortTimeouts());
    transport.PostJson(m_server.Url("/echo/sign_kta_cms"), R"({"data":"QUJD"})");
    const std::vector<SeenRequest> seen = m_log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].contentType, "application/json; charset=utf-8");
    EXPECT_EQ(seen[0].body, R"({"data":"QUJD"})");
}

// Three calls that all came from the same client port were carried by a single TCP connection that
// the transport reused.
TEST_F(HttpTransportTest, ConsecutiveCallsShareOneConnection) {
    HttpTransport transport(ShortTimeouts());
    for (int call = 0; call < 3; ++call) transport.PostSoap(m_server.Url("/echo"), "urn:Test#Op", "<a/>");

    std::set<int> clientPorts;
    for (const SeenRequest& request : m_log.All()) clientPorts.insert(request.remotePort);
    EXPECT_EQ(m_log.All().size(), 3u);
    EXPECT_EQ(clientPorts.size(), 1u);
}

// UnusedLoopbackPort supplies a port nothing listens on, so the connection is refused. The test
// expects CouldNotConnect, no HTTP status, and the host named in the message.
TEST(HttpTransportFailureTest, RefusedConnectionCarriesTransportMessageAndNoStatus) {
    HttpTransport transport(ShortTimeouts());
    const std::string url = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
    const auto error = ErrorRaisedBy([&] { transport.PostSoap(url, "urn:Test#Op", "<a/>"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Failure(), TransportFailure::CouldNotConnect);
    EXPECT_FALSE(error->HttpStatus().has_value());
    EXPECT_THAT(error->what(), HasSubstr("127.0.0.1"));
}

// Only HTTP-family URLs may be used; a file URL must fail with TransportError.
TEST(HttpTransportFailureTest, UrlOfAnotherProtocolIsRefused) {
    HttpTransport transport(ShortTimeouts());
    EXPECT_THROW(transport.PostSoap("file:///etc/passwd", "urn:Test#Op", "<a/>"), TransportError);
}

// The listener accepts the connection but never replies, so only the 300 ms total timeout can end
// the call. The 10 s bound leaves a wide margin while still catching a call that ignores the
// limit.
TEST(HttpTransportFailureTest, ServerThatNeverAnswersHitsTheTimeout) {
    SilentListener silent;
    TransportSettings settings = ShortTimeouts();
    settings.totalTimeout = 300ms;
    HttpTransport transport(settings);

    const auto started = std::chrono::steady_clock::now();
    const auto error = ErrorRaisedBy([&] { transport.PostSoap(silent.Url(), "urn:Test#Op", "<a/>"); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Failure(), TransportFailure::TimedOut);
    EXPECT_FALSE(error->HttpStatus().has_value());
}

// The call runs on a worker thread and blocks on the silent listener until the token is cancelled.
// The second half then reuses the same transport against a live server and expects Cancelled
// without any request reaching that server.
TEST(HttpTransportFailureTest, CancellationStopsARunningCallAndEveryLaterOne) {
    SilentListener silent;
    TransportSettings settings;
    settings.totalTimeout = 60s;
    HttpTransport transport(settings);
    auto token = std::make_shared<CancellationToken>();
    transport.SetCancellationToken(token);

    std::optional<TransportError> failure;
    std::thread worker([&] { failure = ErrorRaisedBy([&] { transport.PostSoap(silent.Url(), "urn:Test#Op", "<a/>"); }); });
    // running is asserted only after join, so the worker thread is always joined. A failed ASSERT
    // before join would destroy a joinable std::thread, which calls std::terminate.
    const bool running = silent.WaitForConnection(30s);
    const auto cancelled = std::chrono::steady_clock::now();
    token->Cancel();
    worker.join();

    ASSERT_TRUE(running) << "the call never connected";
    // Five seconds against a 60 s total timeout shows the call ended because of cancellation, not
    // because it timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 5s);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Failure(), TransportFailure::Cancelled);
    EXPECT_STREQ(failure->what(), "Запрос отменён");

    RequestLog log;
    LoopbackServer server;
    server.Routes().Post("/", [&](const httplib::Request& request, httplib::Response&) { log.Add(request); });
    server.Start();
    const auto later = ErrorRaisedBy([&] { transport.PostSoap(server.Url("/"), "urn:Test#Op", "<a/>"); });
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->Failure(), TransportFailure::Cancelled);
    EXPECT_TRUE(log.All().empty());
}

// maxResponseBytes is 4096. A body of exactly 4096 bytes passes and 4097 is refused, whether the
// length is announced or the body is chunked. The chunked 204800-byte case must be stopped while
// it is being read, and the error message must include the limit.
TEST(HttpTransportFailureTest, BodyAboveTheLimitIsRefused) {
    constexpr size_t kLimit = 4096;
    struct Case {
        bool chunked;  // no length announced: the limit must hold while reading
        size_t size;
        bool accepted;
    };
    for (const Case& c : {Case{false, kLimit, true}, Case{false, kLimit + 1, false}, Case{true, kLimit, true},
                          Case{true, 50 * kLimit, false}}) {
        SCOPED_TRACE(::testing::Message() << "chunked " << c.chunked << ", size " << c.size);
        LoopbackServer server;
        server.Routes().Post("/", [&](const httplib::Request&, httplib::Response& response) {
            const std::string body(c.size, 'z');
            if (!c.chunked) {
                response.set_content(body, "text/xml");
                return;
            }
            response.set_chunked_content_provider("text/xml", [body](size_t, httplib::DataSink& sink) {
                // Sends the body in 1000-byte pieces, the last one shorter. For 4096 bytes that is
                // four pieces of 1000 and one of 96.
                for (size_t at = 0; at < body.size(); at += 1000) {
                    sink.write(body.data() + at, std::min<size_t>(1000, body.size() - at));
                }
                sink.done();
                return true;
            });
        });
        server.Start();
        TransportSettings settings = ShortTimeouts();
        settings.maxResponseBytes = kLimit;
        HttpTransport transport(settings);

        // Both branches check c.accepted, so a body that was wrongly refused and one that was
        // wrongly accepted each fail the test.
        try {
            const HttpResponse response = transport.PostSoap(server.Url("/"), "urn:Test#Op", "<a/>");
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(response.body.size(), c.size);
        } catch (const TransportError& error) {
            EXPECT_FALSE(c.accepted) << error.what();
            EXPECT_EQ(error.Failure(), TransportFailure::ResponseTooLarge);
            EXPECT_THAT(error.what(), HasSubstr("4096"));
        }
    }
}

// The text compressed as a server sends it: gzip (windowBits 31) or the zlib
// stream that HTTP calls deflate (windowBits 15).
std::string Compressed(const std::string& text, int windowBits) {
    // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the worst-case output size, so a single deflate call with Z_FINISH can
    // write the whole stream. total_out then gives the length actually used.
    std::string out(deflateBound(&stream, text.size()), '\0');
    // zlib's next_in is non-const, hence the const_cast; deflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The request must offer both gzip and deflate in Accept-Encoding, and the decoded body must equal
// the original text. In the third case a 64 MiB text compresses to a small body but decodes past
// the 64 KiB limit, so it must fail with ResponseTooLarge.
TEST(HttpTransportFailureTest, CompressedAnswersAreAskedForAndDecodedWithinTheLimit) {
    constexpr size_t kLimit = 64 * 1024;
    struct Case {
        const char* encoding;
        int windowBits;
        size_t size;
        bool accepted;  // a small compressed body may unpack beyond the limit
    };
    for (const Case& c : {Case{"gzip", 31, kLimit, true}, Case{"deflate", 15, kLimit, true},
                          Case{"gzip", 31, 1000 * kLimit, false}}) {
        SCOPED_TRACE(::testing::Message() << c.encoding << ", size " << c.size);
        // The tags take 17 bytes ("<answer>" is 8 and "</answer>" is 9), so the text is exactly
        // c.size bytes. For 65536 that is 65519 z's between the tags.
        const std::string text = "<answer>" + std::string(c.size - 17, 'z') + "</answer>";
        std::string acceptEncoding;
        LoopbackServer server;
        server.Routes().Post("/", [&](const httplib::Request& request, httplib::Response& response) {
            acceptEncoding = request.get_header_value("Accept-Encoding");
            response.set_header("Content-Encoding", c.encoding);
            response.set_content(Compressed(text, c.windowBits), "text/xml");
        });
        server.Start();
        TransportSettings settings = ShortTimeouts();
        settings.maxResponseBytes = kLimit;
        HttpTransport transport(settings);

        // The EXPECT runs only if the call returns. If it throws, the error is captured and
        // compared with c.accepted below.
        const auto error = ErrorRaisedBy([&] {
            EXPECT_EQ(transport.PostSoap(server.Url("/"), "urn:Test#Op", "<a/>").body, text);
        });
        EXPECT_THAT(acceptEncoding, HasSubstr("gzip"));
        EXPECT_THAT(acceptEncoding, HasSubstr("deflate"));
        EXPECT_EQ(error.has_value(), !c.accepted);
        if (error) {
            EXPECT_EQ(error->Failure(), TransportFailure::ResponseTooLarge) << error->what();
        }
    }
}

// Returned through the base pointer LoopbackServer takes, which then serves https URLs.
std::unique_ptr<httplib::Server> SslServer(const TestCertificates& certificates) {
    return std::make_unique<httplib::SSLServer>(certificates.serverCertificate.c_str(), certificates.serverKey.c_str());
}

class HttpsTransportTest : public ::testing::Test {
protected:
    // The certificates are made once and shared by the whole suite. They are held by raw pointers
    // because m_server's initializer needs them before any fixture exists, and gtest runs
    // SetUpTestSuite before the first fixture is constructed.
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_certificates = new TestCertificates(s_dir->Path());
    }
    static void TearDownTestSuite() {
        delete s_certificates;
        delete s_dir;
    }

    void SetUp() override {
        m_server.Routes().set_keep_alive_max_count(1);  // every call makes a new TLS connection
        m_server.Routes().Post("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<secure/>", "text/xml");
        });
        m_server.Start();
    }

    static TempDir* s_dir;
    static TestCertificates* s_certificates;
    // Dereferences s_certificates, so it is valid only once SetUpTestSuite has run.
    LoopbackServer m_server{SslServer(*s_certificates)};
};
TempDir* HttpsTransportTest::s_dir = nullptr;
TestCertificates* HttpsTransportTest::s_certificates = nullptr;

// With one request per connection, the second call must verify the server again through the extra
// authority on a fresh TLS handshake.
TEST_F(HttpsTransportTest, ServerIssuedByTheExtraAuthorityIsTrusted) {
    TransportSettings settings = ShortTimeouts();
    settings.extraCaFile = s_certificates->caCertificate.string();
    HttpTransport transport(settings);
    for (int call = 0; call < 2; ++call) {
        const HttpResponse response = transport.PostSoap(m_server.Url("/"), "urn:Test#Op", "<a/>");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "<secure/>");
    }
}

TEST_F(HttpsTransportTest, ServerOfUnknownAuthorityIsRefused) {
    struct Case {
        std::string caFile;
        std::string messagePart;
    };
    const std::string missing = (s_dir->Path() / "missing.pem").string();
    const std::string notCertificate = (s_dir->Path() / "server.key").string();
    // Three cases: no extra authority, where the message mentions the certificate; a path that
    // does not exist; and a file in the folder that is not a certificate. In the last two the
    // message must name the path. Every case must fail as Other with no HTTP status.
    for (const Case& c : {Case{"", "certificate"}, Case{missing, missing}, Case{notCertificate, notCertificate}}) {
        SCOPED_TRACE(c.caFile);
        TransportSettings settings = ShortTimeouts();
        settings.extraCaFile = c.caFile;
        HttpTransport transport(settings);
        const auto error = ErrorRaisedBy([&] { transport.PostSoap(m_server.Url("/"), "urn:Test#Op", "<a/>"); });
        ASSERT_TRUE(error.has_value()) << "an untrusted server was accepted";
        EXPECT_EQ(error->Failure(), TransportFailure::Other);
        EXPECT_FALSE(error->HttpStatus().has_value());
        EXPECT_THAT(error->what(), HasSubstr(c.messagePart));
    }
}

// Through squid with basic authentication, for plain requests and for tunnels.
class ProxyTransportTest : public ::testing::Test {
protected:
    // The password contains '@', ':' and a space, characters that must survive both settings.proxy
    // and the percent-encoded proxy URL set in the environment test.
    static constexpr const char* kUser = "trader";
    static constexpr const char* kPassword = "p@ss:w ord";

    // Without the executable no proxy is started, and SetUp reports the missing program. A start
    // failure is kept as text so each test fails in SetUp with that text instead of the suite
    // setup throwing.
    static void SetUpTestSuite() {
        if (SquidProxy::Executable().empty()) return;
        try {
            s_proxy = new SquidProxy(kUser, kPassword);
        } catch (const std::exception& error) {
            s_startError = new std::string(error.what());
        }
    }
    static void TearDownTestSuite() {
        delete s_proxy;
        delete s_startError;
        s_proxy = nullptr;
        s_startError = nullptr;
    }

    void SetUp() override {
        if (SquidProxy::Executable().empty()) return ardvion::test_support::MissingProgram("squid");
        // The streamed message is evaluated only when the assertion fails, so *s_startError is
        // never read while it is null.
        ASSERT_EQ(s_startError, nullptr) << *s_startError;
        m_http.Routes().Post("/", [this](const httplib::Request& request, httplib::Response& response) {
            m_log.Add(request);
            response.set_content("<plain/>", "text/xml");
        });
        m_http.Start();
    }

    static SquidProxy* s_proxy;
    static std::string* s_startError;
    RequestLog m_log;
    LoopbackServer m_http;
};
SquidProxy* ProxyTransportTest::s_proxy = nullptr;
std::string* ProxyTransportTest::s_startError = nullptr;

// Each of the plain and tunnelled URLs is tried with the right credentials, a wrong password, and
// no credentials. Only the right pair gets through; the others must end as an HttpStatus error
// with 407 and the proxy's reason phrase.
TEST_F(ProxyTransportTest, ProxyAdmitsOnlyTheRightCredentials) {
    TempDir dir;
    TestCertificates certificates(dir.Path());
    LoopbackServer https(SslServer(certificates));
    https.Routes().Post("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<tunnelled/>", "text/xml");
    });
    https.Start();

    struct Case {
        std::string userName;
        std::string password;
        long status;
    };
    for (const std::string& url : {m_http.Url("/"), https.Url("/")}) {
        for (const Case& c : {Case{kUser, kPassword, 200}, Case{kUser, "wrong", 407}, Case{"", "", 407}}) {
            SCOPED_TRACE(url + " as '" + c.userName + "'/'" + c.password + "'");
            TransportSettings settings = ShortTimeouts();
            settings.proxy = {s_proxy->Address(), c.userName, c.password};
            // The tunnelled case reaches the TLS server, so the test authority must be trusted.
            // The plain case ignores it.
            settings.extraCaFile = certificates.caCertificate.string();
            HttpTransport transport(settings);

            const CallOutcome outcome = CallExpectingSoap(transport, url);
            if (c.status == 200) {
                EXPECT_EQ(outcome.status, 200);
                EXPECT_FALSE(outcome.error.has_value()) << outcome.error->what();
                continue;
            }
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->Failure(), TransportFailure::HttpStatus);
            EXPECT_EQ(outcome.error->HttpStatus(), 407);
            EXPECT_STREQ(outcome.error->what(), "Proxy Authentication Required");
        }
    }
    // The plain request that was let through came by way of the proxy.
    const std::vector<SeenRequest> seen = m_log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0].via, HasSubstr("ardvion-test-proxy"));
}

// The first call with a wrong password returns 407, which proves the explicit proxy setting is
// used. SetProxy({}) then clears it, and the transport is expected to take the proxy, with the
// percent-encoded right credentials, from http_proxy instead.
TEST_F(ProxyTransportTest, EmptyProxySettingFollowsTheEnvironment) {
    TransportSettings settings = ShortTimeouts();
    settings.proxy = {s_proxy->Address(), kUser, "wrong"};
    HttpTransport transport(settings);
    EXPECT_EQ(CallExpectingSoap(transport, m_http.Url("/")).status, 407);

    ::setenv("http_proxy", ("http://trader:p%40ss%3Aw%20ord@" + s_proxy->Address()).c_str(), 1);
    // Set after setenv, so the environment already holds the proxy when the transport falls back
    // to it.
    transport.SetProxy({});
    const CallOutcome outcome = CallExpectingSoap(transport, m_http.Url("/"));
    ::unsetenv("http_proxy");

    EXPECT_EQ(outcome.status, 200);
    // The rejected first call never reached the server, so exactly one logged request means the
    // call through the environment's proxy was admitted.
    const std::vector<SeenRequest> seen = m_log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0].via, HasSubstr("ardvion-test-proxy"));
}

}  // namespace
}  // namespace ardvion::service
