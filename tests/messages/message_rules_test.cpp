#include "messages/message_rules.h"

#include "core/utf8_length.h"

#include <gtest/gtest.h>

namespace ardvion::messages {
namespace {

// Field separator as it appears on the wire.
const std::string FS = "\x7F";

TEST(MessageRequests, TheFiveOperationsAskExactlyThis)
{
    EXPECT_EQ(AllTradersRequest(1, 7), "ID_SECTION=1" + FS + "ID_SESSION=7#");
    EXPECT_EQ(TemplatesRequest("{50A5F9C2}"), "SOFT_GUID={50A5F9C2}#");
    EXPECT_EQ(ReceiveRequest(1, 7, 42), "ID_SECTION=1" + FS + "ID_SESSION=7" + FS + "ID_MSG=42#");
    EXPECT_EQ(NewCountRequest(1, 7, 0), "ID_SECTION=1" + FS + "ID_SESSION=7" + FS + "ID_MSG=0#");
    EXPECT_EQ(SendRequest(1, 7, -2, "Прошу продлить приём"),
              "ID_SECTION=1" + FS + "ID_SESSION=7" + FS + "ID_TO=-2" + FS + "MSG_TEXT=Прошу продлить приём#");
}

TEST(MessageRequests, TextThatWouldBreakTheRequestIsRefusedNotSent)
{
    for (const std::string& text : std::vector<std::string>{"цена #5", "два" + FS + "поля"}) {
        try {
            SendRequest(1, 7, -2, text);
            ADD_FAILURE() << text;
        } catch (const core::RefusedValue& refused) {
            EXPECT_EQ(refused.Key(), "MSG_TEXT");
        }
    }
}

TEST(MessageText, LineBreaksBecomeBlanksAndTheTextIsCutAt400Characters)
{
    std::string cyrillic450;
    for (int i = 0; i < 450; ++i)
        cyrillic450 += "ж";
    const struct {
        std::string edited;
        std::string sent;
    } cases[] = {
        {"Добрый день", "Добрый день"},
        {"первая\nвторая", "первая вторая"},
        {"первая\r\nвторая\rтретья", "первая вторая третья"},
        {std::string(450, 'x'), std::string(400, 'x')},
        {cyrillic450, cyrillic450.substr(0, 800)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutgoingText(c.edited), c.sent) << c.edited;
    EXPECT_EQ(core::Utf8Length(cyrillic450), 450u);
    EXPECT_EQ(CounterText(core::Utf8Length("Привет")), "6/400");
}

TEST(MessageRecipients, TheBrokerIsTheOnlyRecipientWithoutTheChoice)
{
    // "Отправить всем" is shown only with the trader panel.
    EXPECT_EQ(Recipient(false, false, 12), ToBroker);
    EXPECT_EQ(Recipient(false, true, 12), ToBroker);
    EXPECT_EQ(Recipient(true, true, 12), ToEverybody);
    EXPECT_EQ(Recipient(true, false, 12), 12);
}

core::DecodedResponse Records(std::initializer_list<std::initializer_list<std::pair<const char*, std::string>>> records)
{
    std::string text;
    for (const auto& record : records) {
        core::RequestBuilder builder;
        for (const auto& [key, value] : record)
            builder.AddText(key, value);
        text += builder.Build();
    }
    return core::DecodeResponse(text);
}

TraderDirectory TwoFirms()
{
    TraderDirectory traders;
    EXPECT_TRUE(traders.Load(Records({{{"FIO_TRADER", "Петров А.В."}, {"ID_TRADER", "1"}, {"NAME_FIRM", "Белметалл"}},
                                      {{"FIO_TRADER", "Сидоренко О.Н."}, {"ID_TRADER", "3"}, {"NAME_FIRM", "Стройкомплект"}},
                                      {{"FIO_TRADER", "Жукова Н.П."}, {"ID_TRADER", "4"}, {"NAME_FIRM", "Стройкомплект"}}})));
    return traders;
}

TEST(MessageNames, SpecialIdentifiersTradersAndOneselfHaveNames)
{
    TraderDirectory traders = TwoFirms();
    EXPECT_EQ(traders.Firms(), (std::vector<std::string>{"ВСЕ", "Белметалл", "Стройкомплект"}));
    EXPECT_EQ(traders.OfFirm("Стройкомплект").size(), 2u);
    EXPECT_EQ(traders.OfFirm("ВСЕ").size(), 3u);
    EXPECT_FALSE(traders.Load(Records({{{"FIO_TRADER", "Другой"}, {"ID_TRADER", "9"}}}))) << "loaded once";
    EXPECT_EQ(traders.NameOf(-1), "Всем");
    EXPECT_EQ(traders.NameOf(-2), "Маклер");
    EXPECT_EQ(traders.NameOf(3), "Сидоренко О.Н.");
    EXPECT_EQ(traders.NameOf(9), "");

    TraderDirectory myself;
    myself.AddMyself(5);
    EXPECT_EQ(myself.NameOf(5), "Вы");
    EXPECT_EQ(myself.NameOf(1), "");
}

TEST(MessageAnswers, MessagesReadWithNamesAndBadIdentifiersStopTheAnswer)
{
    TraderDirectory myself;
    myself.AddMyself(5);
    const auto messages = ReadMessages(
        Records({{{"ID_MSG", "7"}, {"ID_FROM", "5"}, {"ID_TO", "-2"}, {"MSG_TIME", "10:00:00"}, {"MSG_TEXT", "Вопрос"}},
                 {{"ID_MSG", "9"}, {"ID_FROM", "-2"}, {"ID_TO", "-1"}, {"MSG_TIME", "10:01:00"}, {"MSG_TEXT", "Ответ"}}}),
        myself);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].From, "Вы");
    EXPECT_EQ(messages[0].To, "Маклер");
    EXPECT_EQ(messages[1].Id, 9);
    EXPECT_EQ(messages[1].To, "Всем");
    for (const char* key : {"ID_MSG", "ID_FROM", "ID_TO"}) {
        std::initializer_list<std::pair<const char*, std::string>> fields = {
            {"ID_MSG", key == std::string("ID_MSG") ? "x" : "1"},
            {"ID_FROM", key == std::string("ID_FROM") ? "" : "1"},
            {"ID_TO", key == std::string("ID_TO") ? "2.5" : "1"}};
        EXPECT_THROW(ReadMessages(Records({fields}), myself), MessageFormatError) << key;
    }

    EXPECT_EQ(ReadTemplates("Первый#Второй#"), (std::vector<std::string>{"Первый", "Второй"}));
    EXPECT_EQ(ReadTemplates("Один"), (std::vector<std::string>{"Один"}));
    EXPECT_TRUE(ReadTemplates("").empty());
    EXPECT_EQ(ReadNewCount(Records({{{"COUNT_NEW_MSG", "2"}}})), 2);
    EXPECT_EQ(ReadNewCount(core::DecodeResponse("")), 0);
}

TEST(MessageCaption, UnreadMessagesShowInTheTabCaption)
{
    EXPECT_EQ(CaptionFor("Сообщения", 2), "Сообщения [2]");
    EXPECT_EQ(CaptionFor("Сообщения", 0), "Сообщения");
    EXPECT_EQ(CaptionFor("Сообщения", -1), "Сообщения");
}

TEST(MessageAnswering, ADoubleClickAnswersTheTraderNotEverybody)
{
    const struct {
        const char* from;
        const char* to;
        std::optional<std::string> answered;
    } cases[] = {
        {"Петров А.В.", "Маклер", "Петров А.В."},
        {"Маклер", "Сидоренко О.Н.", "Сидоренко О.Н."},
        {"Маклер", "Всем", std::nullopt},
        {"Всем", "Маклер", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerName(c.from, c.to), c.answered) << c.from << " -> " << c.to;
}

TEST(MessageSorting, AClickSortsUpANewColumnAndFlipsTheSameOne)
{
    SortOrder order;
    EXPECT_EQ(order.Click(2), 1);
    EXPECT_EQ(order.Click(2), -1);
    EXPECT_EQ(order.Click(2), 1);
    EXPECT_EQ(order.Click(0), 1) << "another column starts ascending";
    EXPECT_EQ(order.Column(), 0);

    std::vector<std::vector<std::string>> rows = {{"б", "10:05:00"}, {"Б", "09:59:59"}, {"а", "10:00:00"}};
    SortRows(rows, 1, 1);
    EXPECT_EQ(rows[0][1], "09:59:59");
    EXPECT_EQ(rows[2][1], "10:05:00");
    SortRows(rows, 0, -1);
    EXPECT_EQ(rows[0][0], "б") << "lower case after upper case, by character code";
    EXPECT_EQ(rows[2][0], "Б");
}

TEST(MessageHints, NamesCarryTheirFirmAndLongTextsBreakEvery100Characters)
{
    const TraderDirectory traders = TwoFirms();
    EXPECT_EQ(MessageHint(0, "Петров А.В.", traders), "Петров А.В. (Белметалл)");
    EXPECT_EQ(MessageHint(1, "Маклер", traders), "Маклер ()");
    EXPECT_EQ(MessageHint(2, "10:00:00", traders), "10:00:00");
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += "щ";
    const std::string hint = MessageHint(3, text, traders);
    ASSERT_EQ(std::count(hint.begin(), hint.end(), '\n'), 2);
    EXPECT_EQ(core::Utf8Length(hint.substr(0, hint.find('\n'))), 100u);
}

TEST(MessageLayout, ColumnWidthsFollowTheRole)
{
    EXPECT_EQ(MessageColumnWidths(4, 1000), (std::array<int, 4>{140, 140, 60, 655}));
    EXPECT_EQ(MessageColumnWidths(5, 1000), (std::array<int, 4>{100, 140, 60, 695}));
    EXPECT_EQ(MessageColumnWidths(5, 100)[3], 0);
    EXPECT_EQ(TraderColumnWidths(396), (std::array<int, 3>{20, 40, 336}));
    EXPECT_EQ(TraderColumnWidths(50)[2], 0);
}

}  // namespace
}  // namespace ardvion::messages
