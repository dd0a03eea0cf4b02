/*
 * Fetches the exchange's notices behind a waiting window and, when the answer is not blank, shows
 * them reformatted in a board dialog. Execute first checks the address and the identifier and
 * records why it stopped.
 */
#include "messages/message_board.h"

#include "core/trim.h"
#include "messages/message_board_windows.h"

namespace ardvion::messages {

bool HasNotices(std::string_view response)
{
    return !core::Trim(response).empty();
}

std::string NoticesText(std::string_view response)
{
    std::string text;
    std::size_t start = 0;
    // Using <= also handles the text after the last newline: "a\r\nb" yields "a\n\nb", and "a\n"
    // yields "a\n\n".
    while (start <= response.size()) {
        std::size_t end = response.find('\n', start);
        if (end == std::string_view::npos)
            end = response.size();
        std::string_view line = response.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (start > 0)
            text += "\n\n";
        text += line;
        start = end + 1;
    }
    return text;
}

TMessageBoard::TMessageBoard(service::TransportSettings settings) : m_settings(std::move(settings)) {}

void TMessageBoard::Execute(const startup::MessageBoardProperties& properties)
{
    // Cleared first, so ErrorMessage describes only this call; the address is checked before the
    // identifier.
    m_errorMessage.clear();
    if (properties.URL.empty()) {
        m_errorMessage = "Не задан путь подключения";
        return;
    }
    if (properties.SoftwareID.empty()) {
        m_errorMessage = "Не задан идентификатор приложения";
        return;
    }

    // A copy, so the stored settings keep no proxy from one call to the next.
    service::TransportSettings settings = m_settings;
    settings.proxy = {properties.Proxy.Server, properties.Proxy.User, properties.Proxy.Password};
    settings.extraCaFile = properties.CAFile;
    TfmMessageBoardWait wait({properties.SoftwareID, properties.URL, settings});
    if (wait.exec() != QDialog::Accepted || !HasNotices(wait.Response()))
        return;
    TfmMessageBoard board(QString::fromStdString(m_caption),
                          QString::fromStdString(NoticesText(wait.Response())));
    board.exec();
}

}  // namespace ardvion::messages
