#pragma once

// The rules of the "Сообщения" tab that need no window: the requests, who a
// message goes to, the names shown for senders and recipients, the text as it
// is sent, the tab's caption, sorting and hints.

#include "core/codec.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::messages {

inline constexpr int ToEverybody = -1;
inline constexpr int ToBroker = -2;
inline constexpr const char* EverybodyName = "Всем";
inline constexpr const char* BrokerName = "Маклер";
inline constexpr const char* MyselfName = "Вы";
inline constexpr const char* AllFirms = "ВСЕ";
inline constexpr std::size_t MessageLengthLimit = 400;
inline constexpr int HintBreakLength = 100;
inline constexpr int MessageHintPause = 5000;

// The five requests.
std::string AllTradersRequest(int sectionId, int sessionId);
std::string TemplatesRequest(std::string_view softwareId);
std::string ReceiveRequest(int sectionId, int sessionId, int lastMessageId);
std::string NewCountRequest(int sectionId, int sessionId, int lastMessageId);
// Throws core::RefusedValue (key MSG_TEXT) when the text holds "#" or the field separator.
std::string SendRequest(int sectionId, int sessionId, int recipient, std::string_view text);

// The edit's text as it is sent: every line break one blank, at most 400 characters.
std::string OutgoingText(std::string_view edited);
// The counter under the edit: "17/400".
std::string CounterText(std::size_t length);
// The status line's text when a send was refused or could not reach the exchange.
std::string NotSentText(std::string_view reason);
inline constexpr const char* RefusedCharacterText =
    "Сообщение содержит символ, который нельзя передать на биржу (# или управляющий символ). Исправьте текст!";

// The broker is the only recipient where "Отправить всем" is not offered.
int Recipient(bool sendAllShown, bool sendAllChecked, int currentTrader);

struct TraderEntry {
    std::string Name;
    int Id = 0;
    std::string Firm;
};

// The traders whose names messages show; filled once.
class TraderDirectory {
public:
    // Fills the directory from a GetAllTraders answer unless it is already filled.
    // Returns false when it was.
    bool Load(const core::DecodedResponse& records);
    // One's own messages show "Вы".
    void AddMyself(int traderId);

    bool Empty() const { return m_traders.empty(); }
    const std::vector<TraderEntry>& Traders() const { return m_traders; }
    // "ВСЕ" and every firm once, in the order of the traders.
    const std::vector<std::string>& Firms() const { return m_firms; }
    std::vector<TraderEntry> OfFirm(std::string_view firm) const;

    // "Всем" for -1, "Маклер" for -2, the trader's name, or empty for one not known.
    std::string NameOf(int id) const;
    // The firm of the trader with that name; empty when none.
    std::string FirmOf(std::string_view name) const;

private:
    std::vector<TraderEntry> m_traders;
    std::vector<std::string> m_firms;
};

struct MessageEntry {
    int Id = 0;
    std::string From;
    std::string To;
    std::string Time;
    std::string Text;
};

// A message record whose identifiers are not integers.
class MessageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The messages of a ReceiveMessage answer with their names; throws MessageFormatError.
std::vector<MessageEntry> ReadMessages(const core::DecodedResponse& records, const TraderDirectory& traders);
// Template texts: the answer split at "#", without the empty piece after a final "#".
std::vector<std::string> ReadTemplates(std::string_view response);
// COUNT_NEW_MSG of the first record, 0 when missing.
int ReadNewCount(const core::DecodedResponse& records);

// The tab caption for a number of unread messages: "Сообщения [3]", or the plain caption.
std::string CaptionFor(std::string_view caption, int unread);

// The name a double click answers: the sender, or the recipient of the broker's
// message; nothing for a message to everybody.
std::optional<std::string> AnswerName(std::string_view from, std::string_view to);

// Sorting by a header click: ascending on a new column, the other way on the same one.
class SortOrder {
public:
    // Returns +1 for ascending, -1 for descending.
    int Click(int column);
    int Column() const { return m_column; }

private:
    int m_column = -1;
    int m_direction = 1;
};

// Orders rows by the texts of one column, character codes compared.
void SortRows(std::vector<std::vector<std::string>>& rows, int column, int direction);

// A hint breaks after every 100 characters.
std::string BrokenHint(std::string_view text);
// The message grid's hint for a cell: a name with its firm for the sender and
// recipient columns (0, 1), the cell text for the time and text columns.
std::string MessageHint(int column, std::string_view text, const TraderDirectory& traders);

// Column widths of the message grid (from, to, time, text) and the trader grid
// (mark, number, name), for the width inside each grid.
std::array<int, 4> MessageColumnWidths(int role, int gridWidth);
std::array<int, 3> TraderColumnWidths(int gridWidth);
inline constexpr int TraderPanelWidth = 400;

}  // namespace ardvion::messages
