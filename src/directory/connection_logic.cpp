/*
 * Holds the connection dialog's state apart from its widgets: the mode, the last failure's code
 * and message, and the setup it was opened with. StartAttempt and Fail move between modes, and the
 * visibility, height and status queries are derived from the mode and code. Tips builds the error
 * text from the code, and MailLinkWithReport turns the same failure into a mail link whose values
 * are percent-encoded. LinkSpans cuts the web and mail links out of a tips line.
 */
#include "directory/connection_logic.h"

#include "core/trim.h"
#include "directory/directory_request.h"
#include "service/failure_report.h"

#include <array>
#include <cstdio>

namespace ardvion::directory {

namespace {

constexpr const char* ConnectingText = "Идет соединение с ВЕЛТ";
constexpr const char* AbortedText = "Соединение прервано пользователем";
constexpr const char* RefusedText = "Ошибка обработки запроса на подключение";
constexpr const char* ConnectionErrorText = "Ошибка соединения";

constexpr const char* ContactSupport = "* Свяжитесь со службой технической поддержки.";
constexpr const char* ContactSupportByMail = "* Свяжитесь со службой технической поддержки. (%MAIL%)";
constexpr const char* CheckProxy = "* Проверьте настройки прокси-сервера";
constexpr const char* RetryLater = "* Повторите попытку через несколько минут";
constexpr const char* CheckConnection =
    "* Проверьте Ваше соединение с Интернет\r\n"
    "* Если соединение с Интернет осуществляется через прокси-сервер, проверьте настройки прокси-сервера "
    "(обратитесь к Вашему техническому специалисту)\r\n"
    "* Проверьте из браузера доступность адреса %URL%\r\n"
    "* Если у Вас включен файрвол(брандмауэр) или установлен антивирус, проверьте, не блокируют ли они "
    "соединение данного приложения с адресом %URL% (обратитесь к Вашему техническому специалисту)";

// Each search resumes after the inserted text, so a replacement that contains `what` is not
// replaced again.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A value inside the mail link: blanks become "%20" and so does everything
// else that would end the value or break the link (line breaks, "&", "#",
// "%", non-ASCII bytes).
std::string MailValue(std::string_view text)
{
    // '%' is not kept, so a literal percent sign becomes "%25" and cannot be read as an escape.
    static constexpr std::string_view Kept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/=;,()[]{}*!'@$";
    std::string encoded;
    for (char c : text) {
        if (Kept.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            std::array<char, 4> hex{};
            // Three characters and the terminator fill the four-byte buffer: a blank gives "%20",
            // a byte 0xD0 gives "%D0".
            std::snprintf(hex.data(), hex.size(), "%%%02X", static_cast<unsigned char>(c));
            encoded += hex.data();
        }
    }
    return encoded;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

} // namespace

// For "see (mailto:x) now" the spans are "see (", the link "mailto:x", and ") now".
std::vector<TextSpan> LinkSpans(std::string_view line)
{
    static constexpr std::array<std::string_view, 3> Schemes = {"http://", "https://", "mailto:"};
    std::vector<TextSpan> spans;
    std::string plain;
    std::size_t at = 0;
    while (at < line.size()) {
        bool isLink = false;
        for (std::string_view scheme : Schemes)
            isLink = isLink || StartsWith(line, at, scheme);
        if (!isLink) {
            plain += line[at++];
            continue;
        }
        // A link runs to the next blank or closing bracket, as "(mailto:x)" is written.
        std::size_t end = at;
        // Bytes above ' ' as unsigned keep going, so non-ASCII text stays inside a link; a blank,
        // a control character or ')' ends it.
        while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ' && line[end] != ')')
            ++end;
        if (!plain.empty())
            spans.push_back({std::move(plain), false});
        // A moved-from string is valid but unspecified, so it is cleared before plain text is
        // gathered again.
        plain.clear();
        spans.push_back({std::string(line.substr(at, end - at)), true});
        at = end;
    }
    if (!plain.empty())
        spans.push_back({std::move(plain), false});
    return spans;
}

ConnectionLogic::ConnectionLogic(Setup setup) : m_setup(std::move(setup)) {}

void ConnectionLogic::StartAttempt()
{
    m_mode = ConnectionMode::Connecting;
    // Resetting the code matters to StatusText, ProxyFieldsEnabled and Tips, which read it while
    // the new attempt runs.
    m_errorCode = 0;
    m_errorMessage.clear();
}

void ConnectionLogic::Fail(const std::string& message, int code)
{
    m_errorCode = code;
    m_errorMessage = service::FailureReport{message, code}.Message();
    m_mode = ConnectionMode::Error;
}

std::chrono::milliseconds ConnectionLogic::FirstAttemptDelay() const
{
    // With ConnectionDelay 3 and the proxy settable the wait is 3000 ms; a delay of 0 or less, or
    // a fixed proxy, gives 100 ms.
    if (m_setup.AllowSetProxy && m_setup.ConnectionDelay > 0)
        return std::chrono::seconds(m_setup.ConnectionDelay);
    return std::chrono::milliseconds(100);
}

std::string ConnectionLogic::InitialProxyServer(const std::string& given) const
{
    return given.empty() ? m_setup.SystemProxy : given;
}

std::string ConnectionLogic::ProxyServerToUse(const std::string& fieldText) const
{
    // A field left at the system proxy yields an empty string, so the system's setting is not
    // saved as a custom one.
    return fieldText == m_setup.SystemProxy ? std::string() : fieldText;
}

std::string ConnectionLogic::StatusText() const
{
    switch (m_mode) {
    case ConnectionMode::Connecting:
        return ConnectingText;
    case ConnectionMode::Aborted:
        return AbortedText;
    case ConnectionMode::Error:
        break;
    }
    // Reached only in the error mode: a refusal from the directory has its own text, and every
    // other code shares one.
    return m_errorCode == DirectoryRefused ? RefusedText : ConnectionErrorText;
}

bool ConnectionLogic::ProxyPanelVisible() const
{
    return m_setup.AllowSetProxy && m_mode != ConnectionMode::Connecting;
}

bool ConnectionLogic::ProxyFieldsEnabled() const
{
    // After a refusal (DirectoryRefused) the panel shows but its fields stay disabled.
    return ProxyPanelVisible() && m_errorCode != DirectoryRefused;
}

int ConnectionLogic::ClientHeight(int alwaysVisible, int tips, int proxy) const
{
    // With 100, 200 and 80 and the proxy settable: 380 in the error mode, 180 once aborted, 100
    // while connecting.
    return alwaysVisible + (TipsVisible() ? tips : 0) + (ProxyPanelVisible() ? proxy : 0);
}

std::vector<TipLine> ConnectionLogic::Tips() const
{
    std::string recommendation;
    // Without proxy settings the code is not consulted at all; the HTTP statuses and refusals that
    // the exchange must look into offer the support mailbox.
    if (!m_setup.AllowSetProxy)
        recommendation = ContactSupport;
    else if (m_errorCode == 400 || m_errorCode == 403 || m_errorCode == 404 || m_errorCode == 500 ||
             m_errorCode == DirectoryRefused)
        recommendation = ContactSupportByMail;
    else if (m_errorCode == 407)
        recommendation = CheckProxy;
    else if (m_errorCode == 503)
        recommendation = RetryLater;
    else
        recommendation = CheckConnection;
    ReplaceAll(recommendation, "%MAIL%", SupportMailLink);
    // With no endpoints the placeholder is removed rather than filled.
    ReplaceAll(recommendation, "%URL%",
               m_setup.Endpoints.empty() ? std::string_view() : core::Trim(m_setup.Endpoints.front()));

    // Two bold headings around the failure message and a blank line; the recommendation's lines
    // follow, split at CR LF, so the long connection advice adds four lines.
    std::vector<TipLine> lines = {{"Ошибка:", true}, {m_errorMessage}, {}, {"Рекомендации по устранению:", true}};
    std::size_t at = 0;
    while (true) {
        const std::size_t end = recommendation.find("\r\n", at);
        lines.push_back({recommendation.substr(at, end == std::string::npos ? std::string::npos : end - at)});
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return lines;
}

std::string ConnectionLogic::MailLinkWithReport(std::string_view link, std::string_view localTime,
                                                std::string_view programName) const
{
    constexpr std::string_view Break = "%0D%0A";
    // The report is a query string appended to the link: subject and body, each value
    // percent-encoded, with "%0D%0A" as an encoded line break between entries.
    std::string report = "?subject=PathLoader%20Error&Body=Error%20message:%20" + MailValue(m_errorMessage);
    report += Break;
    report += "Time%20=%20" + MailValue(localTime);
    report += Break;
    report += "Application%20=%20" + MailValue(programName);
    report += Break;
    report += "Title%20=%20" + MailValue(m_setup.Caption);
    report += Break;
    report += "ID%20=%20" + MailValue(m_setup.SoftwareID);
    // The menu ID joins the software ID on the same line only when it is set.
    if (!m_setup.MenuID.empty())
        report += "%20:%20" + MailValue(m_setup.MenuID);
    report += Break;
    for (std::size_t i = 0; i < m_setup.Endpoints.size(); ++i) {
        // Every endpoint is listed with its index, the blank ones included.
        report += "URL[" + std::to_string(i) + "]%20=%20" + MailValue(m_setup.Endpoints[i]);
        report += Break;
    }
    return std::string(link) + report;
}

} // namespace ardvion::directory
