/*
 * Widget-free rules behind the messages tab: request texts for the exchange calls, parsing of its
 * replies into messages, templates and counts, the outgoing text and its counter, the recipient
 * choice, sorting, hints and starting column widths. TraderDirectory holds the traders from one
 * Load plus any AddMyself entries, and maps ids to names and names to firms. ReadMessages and
 * MessageHint read through it, so a message's names and a hint's firm depend on what the directory
 * held at that moment.
 */
#include "messages/message_rules.h"

#include "core/trim.h"
#include "core/utf8_length.h"
#include "state/trader_role.h"

#include <algorithm>
#include <charconv>

namespace ardvion::messages {

namespace {

// Every session-bound request starts with the section and then the session.
core::RequestBuilder InSession(int sectionId, int sessionId)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", sectionId).AddInt("ID_SESSION", sessionId);
    return request;
}

// Reads a trimmed whole number; an empty value, a non-number or trailing text such as "12a" throws
// MessageFormatError naming the key and the raw value.
int RequiredId(const core::Record& record, std::string_view key)
{
    const std::string_view text = core::Trim(record.Value(key));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw MessageFormatError("Ответ биржи о сообщениях: " + std::string(key) + " не целое число: '" +
                                 std::string(record.Value(key)) + "'");
    return value;
}

}  // namespace

std::string AllTradersRequest(int sectionId, int sessionId)
{
    return InSession(sectionId, sessionId).Build();
}

std::string TemplatesRequest(std::string_view softwareId)
{
    return core::RequestBuilder().AddText("SOFT_GUID", softwareId).Build();
}

std::string ReceiveRequest(int sectionId, int sessionId, int lastMessageId)
{
    return InSession(sectionId, sessionId).AddInt("ID_MSG", lastMessageId).Build();
}

std::string NewCountRequest(int sectionId, int sessionId, int lastMessageId)
{
    // The new-count call takes the same fields as the receive call.
    return ReceiveRequest(sectionId, sessionId, lastMessageId);
}

std::string SendRequest(int sectionId, int sessionId, int recipient, std::string_view text)
{
    return InSession(sectionId, sessionId).AddInt("ID_TO", recipient).AddText("MSG_TEXT", text).Build();
}

std::string OutgoingText(std::string_view edited)
{
    // Line breaks are replaced first, so they count within the limit, and the cut falls on whole
    // UTF-8 characters.
    return std::string(core::Utf8Prefix(core::ReplaceLineBreaks(edited), MessageLengthLimit));
}

std::string CounterText(std::size_t length)
{
    return std::to_string(length) + "/" + std::to_string(MessageLengthLimit);
}

std::string NotSentText(std::string_view reason)
{
    std::string text = "Сообщение не отправлено";
    // A reason of "  timeout " appends ": timeout"; a blank reason leaves the base text alone.
    if (!core::Trim(reason).empty())
        text.append(": ").append(core::Trim(reason));
    return text;
}

int Recipient(bool sendAllShown, bool sendAllChecked, int currentTrader)
{
    // The shown flag decides before the checkbox, so a hidden box that is ticked still sends to
    // the broker.
    if (!sendAllShown)
        return ToBroker;
    return sendAllChecked ? ToEverybody : currentTrader;
}

bool TraderDirectory::Load(const core::DecodedResponse& records)
{
    // Only a Load into an empty directory fills it; AddMyself entries count too, so a directory
    // holding only oneself refuses a Load.
    if (!m_traders.empty())
        return false;
    // AllFirms comes first, then each firm once, in the order of its first trader.
    m_firms = {AllFirms};
    for (const core::Record record : records) {
        TraderEntry trader{std::string(record.Value("FIO_TRADER")), record.Int("ID_TRADER"),
                           std::string(record.Value("NAME_FIRM"))};
        if (std::find(m_firms.begin(), m_firms.end(), trader.Firm) == m_firms.end())
            m_firms.push_back(trader.Firm);
        m_traders.push_back(std::move(trader));
    }
    return true;
}

void TraderDirectory::AddMyself(int traderId)
{
    m_traders.push_back({MyselfName, traderId, "-"});
}

std::vector<TraderEntry> TraderDirectory::OfFirm(std::string_view firm) const
{
    std::vector<TraderEntry> shown;
    for (const TraderEntry& trader : m_traders)
        if (firm == AllFirms || trader.Firm == firm)
            shown.push_back(trader);
    return shown;
}

std::string TraderDirectory::NameOf(int id) const
{
    // The special ids are checked before the list, so a trader with the same id shows by the
    // special name; an unknown id gives an empty name.
    if (id == ToEverybody)
        return EverybodyName;
    if (id == ToBroker)
        return BrokerName;
    const auto found =
        std::find_if(m_traders.begin(), m_traders.end(), [id](const TraderEntry& trader) { return trader.Id == id; });
    return found == m_traders.end() ? std::string() : found->Name;
}

std::string TraderDirectory::FirmOf(std::string_view name) const
{
    // The first trader with that name decides; an unknown name gives an empty firm.
    const auto found = std::find_if(m_traders.begin(), m_traders.end(),
                                    [name](const TraderEntry& trader) { return trader.Name == name; });
    return found == m_traders.end() ? std::string() : found->Firm;
}

std::vector<MessageEntry> ReadMessages(const core::DecodedResponse& records, const TraderDirectory& traders)
{
    std::vector<MessageEntry> messages;
    for (const core::Record record : records)
        messages.push_back({RequiredId(record, "ID_MSG"), traders.NameOf(RequiredId(record, "ID_FROM")),
                            traders.NameOf(RequiredId(record, "ID_TO")), std::string(record.Value("MSG_TIME")),
                            std::string(record.Value("MSG_TEXT"))});
    return messages;
}

std::vector<std::string> ReadTemplates(std::string_view response)
{
    std::vector<std::string> lines;
    while (!response.empty()) {
        // Splits on RecordSeparator; a trailing separator adds no empty line, while two in a row
        // give one, so "a<sep>b<sep>" gives "a" and "b".
        const std::size_t end = response.find(core::RecordSeparator);
        lines.emplace_back(response.substr(0, end));
        response = end == std::string_view::npos ? std::string_view() : response.substr(end + 1);
    }
    return lines;
}

int ReadNewCount(const core::DecodedResponse& records)
{
    // Reads the count from the first record only, with 0 as the fallback passed to Int.
    return records[0].Int("COUNT_NEW_MSG", 0);
}

std::string CaptionFor(std::string_view caption, int unread)
{
    if (unread <= 0)
        return std::string(caption);
    return std::string(caption) + " [" + std::to_string(unread) + "]";
}

std::optional<std::string> AnswerName(std::string_view from, std::string_view to)
{
    const std::string_view name = from == BrokerName ? to : from;
    if (name == EverybodyName)
        return std::nullopt;
    return std::string(name);
}

int SortOrder::Click(int column)
{
    // Clicking column 2, then 2 again, then 3 gives 1, -1 and then 1.
    m_direction = column == m_column ? -m_direction : 1;
    m_column = column;
    return m_direction;
}

void SortRows(std::vector<std::vector<std::string>>& rows, int column, int direction)
{
    const auto cell = [column](const std::vector<std::string>& row) -> std::string_view {
        return static_cast<std::size_t>(column) < row.size() ? std::string_view(row[static_cast<std::size_t>(column)])
                                                             : std::string_view();
    };
    // UTF-8 bytes compared as unsigned order the texts by their character codes.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& left, const auto& right) {
        const int order = cell(left).compare(cell(right));
        // Descending uses the reversed comparison instead of reversing the result, so equal rows
        // still keep their order.
        return direction > 0 ? order < 0 : order > 0;
    });
}

std::string BrokenHint(std::string_view text)
{
    std::string hint;
    std::size_t characters = 0;
    // Characters are counted by skipping UTF-8 continuation bytes, so a newline never splits one;
    // with a HintBreakLength of 3, "abcdefg" becomes "abc\ndef\ng".
    for (const char byte : text) {
        if (!core::IsUtf8Continuation(byte)) {
            if (characters > 0 && characters % HintBreakLength == 0)
                hint.push_back('\n');
            ++characters;
        }
        hint.push_back(byte);
    }
    return hint;
}

std::string MessageHint(int column, std::string_view text, const TraderDirectory& traders)
{
    // Columns 0 and 1 hold names and get the firm in parentheses, which stay empty for an unknown
    // name.
    if (column <= 1)
        return BrokenHint(std::string(text) + " (" + traders.FirmOf(text) + ")");
    return BrokenHint(text);
}

std::array<int, 4> MessageColumnWidths(int role, int gridWidth)
{
    const int from = state::WritesToEverybody(role) ? 140 : 100;
    // The text column takes what is left less 5 pixels, never below 0; a grid 600 wide with the
    // narrow first column gives 600 - 100 - 140 - 60 - 5 = 295.
    return {from, 140, 60, std::max(0, gridWidth - from - 140 - 60 - 5)};
}

std::array<int, 3> TraderColumnWidths(int gridWidth)
{
    // The name takes what the mark and the number leave, so the grid never
    // scrolls sideways at its starting widths.
    constexpr int Mark = 20, Id = 40;
    return {Mark, Id, std::max(0, gridWidth - Mark - Id)};
}

}  // namespace ardvion::messages
