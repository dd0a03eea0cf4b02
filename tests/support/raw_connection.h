#pragma once

// A plain TCP connection to a loopback server, for tests that must send what no
// well-behaved client library would: partial headers, byte by byte, ambiguous
// framing, pipelined requests.

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ardvion::test_support {

struct RawAnswer {
    int status = 0;  // 0: the connection ended before a whole answer
    std::string head;
    std::string body;
};

class RawConnection {
public:
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the peer has closed (or reset) the connection.
    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The next answer (with a Content-Length), waiting at most `patience`.
    RawAnswer ReadAnswer(std::chrono::milliseconds patience = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::size_t headEnd;
        while ((headEnd = m_pending.find("\r\n\r\n")) == std::string::npos)
            if (!Receive(deadline))
                return {};
        RawAnswer answer;
        answer.head = m_pending.substr(0, headEnd);
        answer.status = std::atoi(answer.head.c_str() + answer.head.find(' ') + 1);
        const std::size_t lengthAt = Lowered(answer.head).find("content-length:");
        const std::size_t length =
            lengthAt == std::string::npos ? 0 : std::strtoul(answer.head.c_str() + lengthAt + 15, nullptr, 10);
        while (m_pending.size() < headEnd + 4 + length)
            if (!Receive(deadline))
                return {};
        answer.body = m_pending.substr(headEnd + 4, length);
        m_pending.erase(0, headEnd + 4 + length);
        return answer;
    }

    // Waits at most `patience` for the peer to close; true when it did.
    bool ClosedByPeer(std::chrono::milliseconds patience = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (Receive(deadline)) {
        }
        return m_closed;
    }

    // What arrived and was not yet read as an answer.
    const std::string& ReceivedSoFar() const { return m_pending; }

private:
    static std::string Lowered(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // False at the end of the connection or at the deadline.
    bool Receive(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1)
            return false;
        char buffer[16384];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            m_closed = true;
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int m_fd = -1;
    std::string m_pending;
    bool m_closed = false;
};

}  // namespace ardvion::test_support
