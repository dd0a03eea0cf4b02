#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::directory {

// The technical-support mailbox the tips offer after a failure the exchange must look into.
inline constexpr std::string_view SupportMailLink = "mailto:support@ardvion.example";

enum class ConnectionMode { Connecting = 0, Aborted = 1, Error = 2 };

// One line of the tips text.
struct TipLine {
    std::string Text;
    bool Bold = false;
};

// A piece of a tips line: plain text, or a web or mail link to open when clicked.
struct TextSpan {
    std::string Text;
    bool Link = false;
};

// The web ("http://", "https://") and mail ("mailto:") links in a line, cut out of its text.
std::vector<TextSpan> LinkSpans(std::string_view line);

// What the connection dialog shows and sends, without the widgets: the mode,
// the failure reported, and what follows from them.
class ConnectionLogic {
public:
    struct Setup {
        std::string Caption;
        std::vector<std::string> Endpoints;
        int ConnectionDelay = 3; // seconds
        bool AllowSetProxy = true;
        std::string SoftwareID;
        std::string MenuID;
        std::string SystemProxy;
    };

    explicit ConnectionLogic(Setup setup);

    const Setup& Settings() const { return m_setup; }
    ConnectionMode Mode() const { return m_mode; }
    int ErrorCode() const { return m_errorCode; }
    // The reported failure as shown: "(code) message" when the code is a status.
    const std::string& ErrorMessage() const { return m_errorMessage; }

    void EnterMode(ConnectionMode mode) { m_mode = mode; }
    // A new attempt forgets the last failure.
    void StartAttempt();
    // The attempt failed: the error mode with this failure.
    void Fail(const std::string& message, int code);

    // How long the dialog waits before its first attempt: the connection delay
    // while the proxy may still be changed, else a moment.
    std::chrono::milliseconds FirstAttemptDelay() const;
    // The proxy server field as the dialog opens: the given one, or the system's.
    std::string InitialProxyServer(const std::string& given) const;
    // The proxy server the attempt uses and the caller keeps: empty while the
    // field holds the system's, so that the system setting stays in force.
    std::string ProxyServerToUse(const std::string& fieldText) const;

    std::string StatusText() const;
    bool AbortVisible() const { return m_mode == ConnectionMode::Connecting; }
    bool RetryVisible() const { return !AbortVisible(); }
    bool TipsVisible() const { return m_mode == ConnectionMode::Error; }
    bool ProxyPanelVisible() const;
    bool ProxyFieldsEnabled() const;
    int ClientHeight(int alwaysVisible, int tips, int proxy) const;

    // The tips text of the error mode, line by line.
    std::vector<TipLine> Tips() const;
    // The mail link with the report of this failure appended, to open in a mail program.
    std::string MailLinkWithReport(std::string_view link, std::string_view localTime,
                                   std::string_view programName) const;

private:
    Setup m_setup;
    ConnectionMode m_mode = ConnectionMode::Connecting;
    int m_errorCode = 0;
    std::string m_errorMessage;
};

} // namespace ardvion::directory
