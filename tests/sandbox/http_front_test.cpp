// The exchange's HTTP front end under hostile clients: the real program for what
// a peer can do to it, and the server layer with short limits for its deadlines.

#include "../support/raw_connection.h"
#include "sandbox_test_support.h"
#include "serving/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ardvion::sandbox {
namespace {

using namespace test_support;
using ardvion::test_support::RawAnswer;
using ardvion::test_support::RawConnection;
using Clock = std::chrono::steady_clock;

// The clock call's envelope, built once and reused as the body of raw requests below; its byte
// count feeds the Content-Length headers and the hex chunk size.
const std::string ClockEnvelope = service::WriteRequest({std::string(LoginNs), "GetServerDateTime", {}, {}});

// Content-Length is taken from the body's byte count, so several results can be joined and sent in
// one write as pipelined requests. For example, the body "<a/>" gives "Content-Length: 4".
// extraHeaders goes in before Content-Length, so each header in it must end with its own CRLF.
std::string Post(std::string_view path, std::string_view body, std::string_view extraHeaders = "")
{
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

// One sandbox process serves the whole suite, so every test shares its state. A test must leave
// the process serving, which is why several tests end with a well-behaved call.
class HttpFront : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        s_sandbox = std::make_unique<SandboxProcess>(s_dir->Path() / "exchange.db", "demo");
    }
    static void TearDownTestSuite()
    {
        // The sandbox is reset before the directory because the process's database file lives
        // inside that directory.
        s_sandbox.reset();
        s_dir.reset();
    }

    static int Port() { return s_sandbox->Port(); }

    // A well-behaved client's call, as the terminal makes it.
    static long CallClock()
    {
        // This goes through CallSoap, not a raw connection, and keeps only the HTTP status.
        return CallSoap(s_sandbox->BaseUrl() + "/soap/ILoginSRV", {std::string(LoginNs), "GetServerDateTime", {}, {}})
            .status;
    }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::unique_ptr<SandboxProcess> s_sandbox;
};

// Connections that send their headers a byte at a time, never finishing them.
class SlowClients {
public:
    // Each connection sends a request line and one header but never the blank line that ends the
    // headers. The trickle thread then keeps every connection active with one more byte each
    // round.
    SlowClients(int port, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_connections.push_back(std::make_unique<RawConnection>(port));
            m_connections.back()->Send("POST /soap/ILoginSRV HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        // The thread captures this and walks m_connections, so it must be joined, as the
        // destructor does, before those members go away.
        m_trickle = std::thread([this] {
            while (!m_stop) {
                for (auto& connection : m_connections)
                    connection->Send("X");
                // m_rounds counts finished passes over all the connections; WaitForRounds polls
                // it.
                ++m_rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    ~SlowClients()
    {
        // The thread may be in its 500 ms sleep when the flag is set, so destruction can take up
        // to about half a second.
        m_stop = true;
        m_trickle.join();
    }
    void WaitForRounds(int rounds) const
    {
        // This has no time-out: it waits as long as the trickle thread takes to finish the rounds.
        while (m_rounds < rounds)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    std::vector<std::unique_ptr<RawConnection>> m_connections;
    std::thread m_trickle;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_rounds = 0;
};

// The test runs once with 8 slow connections and once with 64. Each pass builds its own
// SlowClients, which is destroyed at the end of that pass.
TEST_F(HttpFront, SlowClientsDoNotKeepOthersWaiting)
{
    for (const int slow : {8, 64}) {
        SCOPED_TRACE(slow);
        SlowClients clients(Port(), slow);
        // Waiting two rounds means every slow connection is open and has trickled at least once
        // before any call is timed.
        clients.WaitForRounds(2);
        for (int call = 0; call < 10; ++call) {
            const auto started = Clock::now();
            EXPECT_EQ(CallClock(), 200);
            // The one bound on time here is the behaviour itself: every answer
            // comes within a second while the slow clients hold their connections.
            EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
        }
    }
}

// Each request frames its body in two conflicting ways: two different Content-Length values, a
// list in one Content-Length, a non-chunked Transfer-Encoding, chunked not given last, or both
// Transfer-Encoding and Content-Length. Every one must get a 400.
TEST_F(HttpFront, AmbiguousFramingIsRefusedWith400)
{
    const std::string body = ClockEnvelope;
    const std::string length = std::to_string(body.size());
    const std::vector<std::string> requests = {
        "POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nContent-Length: " + length + "\r\nContent-Length: " +
            std::to_string(body.size() + 1) + "\r\n\r\n" + body,
        "POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nContent-Length: " + length + ", 5\r\n\r\n" + body,
        "POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n" + body,
        "POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
        "POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.substr(0, 120));
        // A fresh connection for each request keeps one refusal from affecting the next request.
        RawConnection connection(Port());
        connection.Send(request);
        EXPECT_EQ(connection.ReadAnswer().status, 400);
    }
    // the same Content-Length twice is not ambiguous
    RawConnection repeated(Port());
    // As a contrast, two identical Content-Length headers must be read normally and answered with
    // 200.
    repeated.Send("POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nContent-Length: " + length + "\r\nContent-Length: " +
                  length + "\r\n\r\n" + body);
    EXPECT_EQ(repeated.ReadAnswer().status, 200);
}

TEST_F(HttpFront, OversizeChunkedBodyIsCutOffWithoutBeingRead)
{
    RawConnection connection(Port());
    connection.Send("POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n");
    // The chunk-size line is hex: 0x100000 is 1 << 20, which matches the payload, so each
    // successful Send adds exactly one megabyte.
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";  // 1 MB
    int sentMegabytes = 0;
    // The loop stops at the first failed Send, meaning the server has cut the connection, or after
    // 300 MB. The expectation is that the cut comes well before 300.
    while (sentMegabytes < 300 && connection.Send(chunk))
        ++sentMegabytes;
    EXPECT_LT(sentMegabytes, 300);
    EXPECT_TRUE(connection.ClosedByPeer());
    // The shared server must still answer a normal client after dropping the oversize body.
    EXPECT_EQ(CallClock(), 200);

    // a chunked body within the limit is read as any other
    RawConnection small(Port());
    char size[16];
    // Chunk sizes must be written in hex; for example, an envelope of 300 bytes gives "12c".
    std::snprintf(size, sizeof size, "%zx", ClockEnvelope.size());
    small.Send("POST /soap/ILoginSRV HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) +
               "\r\n" + ClockEnvelope + "\r\n0\r\n\r\n");
    const RawAnswer answer = small.ReadAnswer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("GetServerDateTimeResponse"), std::string::npos) << answer.body;
}

// Four requests go out in one write, and the answers must come back in the same order: a refused
// login, an unknown path, the clock call, and a body that is not XML.
TEST_F(HttpFront, PipelinedRequestsAreAnsweredInOrder)
{
    const std::string refusedLogin = service::WriteRequest(PasswordLoginCall("nobody", "wrong"));
    RawConnection connection(Port());
    connection.Send(Post("/soap/ILoginSRV", refusedLogin) + Post("/soap/INothing", "<a/>") +
                    Post("/soap/ILoginSRV", ClockEnvelope) + Post("/soap/ILoginSRV", "not xml"));
    const RawAnswer first = connection.ReadAnswer();
    const RawAnswer second = connection.ReadAnswer();
    const RawAnswer third = connection.ReadAnswer();
    const RawAnswer fourth = connection.ReadAnswer();
    EXPECT_EQ(first.status, 200);
    // A refused login comes back as a SOAP fault with status 200, while unparsable XML gets 500.
    EXPECT_NE(first.body.find("Fault"), std::string::npos) << first.body;
    EXPECT_EQ(second.status, 404);
    EXPECT_EQ(third.status, 200);
    EXPECT_NE(third.body.find("GetServerDateTimeResponse"), std::string::npos) << third.body;
    EXPECT_EQ(fourth.status, 500);
}

// The server layer itself, with limits short enough to be reached in a test.
class ServerDeadlines : public ::testing::Test {
protected:
    // Each test gets its own server with a 2 s deadline for a whole request and a 1 s idle
    // time-out. Its handler echoes the body back with status 200. Start(0) returns the port, which
    // the system picks.
    void SetUp() override
    {
        serving::ServerLimits limits;
        limits.requestDeadline = std::chrono::seconds(2);
        limits.idleTimeout = std::chrono::seconds(1);
        m_server = std::make_unique<serving::HttpServer>(
            limits, [](const serving::HttpRequest& request) { return serving::HttpReply{200, "text/plain", request.body}; },
            serving::HttpReply{413, "text/plain", "too large"});
        m_port = m_server->Start(0);
    }

    // Sends a byte every 300 ms, well within the idle time-out, until the
    // server closes the connection; true when it did.
    static bool TrickledUntilClosed(RawConnection& connection, std::string_view bytes)
    {
        for (const char byte : bytes) {
            // This returns true as soon as a Send fails or the peer closes within 300 ms of a
            // byte. If neither happens, it checks once more after the last byte. With 200 bytes at
            // about 300 ms each, trickling would last about a minute, far past the 2 s deadline.
            if (!connection.Send(std::string(1, byte)) || connection.ClosedByPeer(std::chrono::milliseconds(300)))
                return true;
        }
        return connection.ClosedByPeer();
    }

    std::unique_ptr<serving::HttpServer> m_server;
    int m_port = 0;
};

// Both cases send a byte far more often than the 1 s idle time-out, so only the 2 s whole-request
// deadline can close them. The first never finishes its headers; the second sends a body shorter
// than its declared 1000 bytes.
TEST_F(ServerDeadlines, RequestNotWholeInTimeIsCutOff)
{
    const std::string endless(200, 'a');
    RawConnection slowHeaders(m_port);
    slowHeaders.Send("POST / HTTP/1.1\r\nHost: h\r\nX-Slow: ");
    EXPECT_TRUE(TrickledUntilClosed(slowHeaders, endless));

    RawConnection slowBody(m_port);
    slowBody.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n");
    EXPECT_TRUE(TrickledUntilClosed(slowBody, endless));
}

// After the echo, the connection stays open because the head has no "close". With nothing more
// sent, the 1 s idle time-out must then close it.
TEST_F(ServerDeadlines, IdleKeptAliveConnectionIsClosedAfterServing)
{
    RawConnection connection(m_port);
    connection.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nab");
    const RawAnswer answer = connection.ReadAnswer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ab");
    EXPECT_EQ(answer.head.find("close"), std::string::npos) << answer.head;  // kept alive
    EXPECT_TRUE(connection.ClosedByPeer());
}

}  // namespace
}  // namespace ardvion::sandbox
