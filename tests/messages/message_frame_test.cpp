// The "Сообщения" tab's widgets on the offscreen platform, over a scripted
// trading service.

#include "messages/message_frame.h"

#include "../session/session_test_support.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace ardvion::messages {
namespace {

using service::TradingOperation;
using session::test_support::Record;
using session::test_support::RecordedFeedback;
using session::test_support::ScriptedService;

// Turns each core::FieldSeparator into '|', so expected request strings can be written readably.
std::string Readable(std::string text)
{
    std::replace(text.begin(), text.end(), core::FieldSeparator, '|');
    return text;
}

// One message record with its five fields. In these tests id -2 shows as "Маклер" and -1 as
// "Всем".
std::string Message(int id, int from, int to, const std::string& time, const std::string& text)
{
    return Record({{"ID_MSG", std::to_string(id)},
                   {"ID_FROM", std::to_string(from)},
                   {"ID_TO", std::to_string(to)},
                   {"MSG_TIME", time},
                   {"MSG_TEXT", text}});
}

// Three traders, two of them in the same firm. The firm list therefore holds "ВСЕ" and two firms.
const std::string TradersAnswer =
    Record({{"FIO_TRADER", "Петров Андрей"}, {"ID_TRADER", "1"}, {"NAME_FIRM", "Белметалл"}}) +
    Record({{"FIO_TRADER", "Сидоренко Олег"}, {"ID_TRADER", "3"}, {"NAME_FIRM", "Стройкомплект"}}) +
    Record({{"FIO_TRADER", "Жукова Наталья"}, {"ID_TRADER", "4"}, {"NAME_FIRM", "Стройкомплект"}});

class MessageFrameTest : public test_support::WidgetTest {
protected:
    // Builds a new frame for a role and replaces any earlier one. Session id 7 appears in every
    // request, and the tab marker callback records the caption and colour the frame sets.
    TFMessage& Frame(int role)
    {
        session.SessionId = 7;
        frame = std::make_unique<TFMessage>(nullptr, "Сообщения", "{GUID}", calls, session, role);
        frame->SetTabMarker([this](const std::string& caption, std::optional<QColor> colour) {
            tabCaption = caption;
            tabColour = colour;
        });
        // Gives the frame a known size before the width checks.
        frame->resize(1000, 500);
        return *frame;
    }
    // Records a failure naming the widget when it is not found.
    template <class Widget> Widget& Find(const char* name) const
    {
        auto* widget = frame->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QTextEdit& Edit() const { return Find<QTextEdit>("mMessage"); }
    MessageGrid& Grid(const char* name) const { return Find<MessageGrid>(name); }
    // Cells of one column in row order.
    std::vector<std::string> Column(const char* grid, int column) const
    {
        std::vector<std::string> cells;
        for (int row = 0; row < Grid(grid).rowCount(); ++row)
            cells.push_back(Grid(grid).Cell(row, column));
        return cells;
    }
    std::string SentRequest() const { return Readable(service.LastRequest(TradingOperation::SendMessage)); }

    // Declared before calls, which takes references to service and feedback and so needs them
    // built first.
    ScriptedService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    std::unique_ptr<TFMessage> frame;
    // Starts as the plain caption, so tests can check that the mark is removed.
    std::string tabCaption = "Сообщения";
    std::optional<QColor> tabColour;
};

TEST_F(MessageFrameTest, ATraderWritesToTheBrokerAndSeesHisMessageAsYou)
{
    // As role 5, the trader panel and the send-to-all box are hidden.
    TFMessage& tab = Frame(5);
    tab.AddMyself(5);
    EXPECT_TRUE(Find<QWidget>("pnlTraders").isHidden());
    EXPECT_TRUE(Find<QCheckBox>("chbSendAll").isHidden());
    EXPECT_EQ(Grid("sgMessages").columnWidth(0), 100);

    service.Answer(TradingOperation::SendMessage, "");
    service.Answer(TradingOperation::ReceiveMessage, Message(11, 5, -2, "10:00:05", "Добрый день, прошу продлить"));
    Edit().setPlainText("Добрый день,\nпрошу продлить");
    // "27/400": 12 characters, the line break, and 14 more. The request shown below carries the
    // break as a space.
    EXPECT_EQ(Find<QLabel>("pnMessageSize").text(), "27/400");
    tab.Send();
    EXPECT_EQ(SentRequest(), "ID_SECTION=1|ID_SESSION=7|ID_TO=-2|MSG_TEXT=Добрый день, прошу продлить#");
    EXPECT_TRUE(Edit().toPlainText().isEmpty());
    // The sender of one's own message shows as "Вы".
    EXPECT_EQ(Column("sgMessages", 0), std::vector<std::string>{"Вы"});
    EXPECT_EQ(Column("sgMessages", 1), std::vector<std::string>{"Маклер"});
    EXPECT_EQ(tab.LastMessageID(), 11);

    // Unread messages mark the tab until they are received; only newer ones are asked for.
    service.Answer(TradingOperation::GetCountNewMsg, Record({{"COUNT_NEW_MSG", "2"}}));
    // Asks only for messages after the last received id, 11.
    tab.GetNewMsgCount();
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetCountNewMsg)),
              "ID_SECTION=1|ID_SESSION=7|ID_MSG=11#");
    EXPECT_EQ(tabCaption, "Сообщения [2]");
    // Unread messages put their count in brackets and colour the tab yellow.
    EXPECT_EQ(tabColour, QColor(255, 255, 0));
    // Out of order: the mark still ends at the newest.
    service.Answer(TradingOperation::ReceiveMessage, Message(13, -2, -1, "10:01:30", "Всем: продлено") +
                                                         Message(12, -2, 5, "10:01:00", "Продлим"));
    // Rows are appended in the order of the answer and the current row moves to the last one
    // appended. The last id becomes the highest, 13, and the mark clears.
    tab.Refresh().Reload(false);
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::ReceiveMessage)), "ID_SECTION=1|ID_SESSION=7|ID_MSG=11#");
    EXPECT_EQ(tabCaption, "Сообщения");
    EXPECT_FALSE(tabColour);
    EXPECT_EQ(Column("sgMessages", 1), (std::vector<std::string>{"Маклер", "Всем", "Вы"}));
    EXPECT_EQ(Grid("sgMessages").currentRow(), 2);
    service.Answer(TradingOperation::ReceiveMessage, "");
    tab.GetMessages();
    EXPECT_EQ(Grid("sgMessages").rowCount(), 3) << "nothing new leaves the rows as they are";
    EXPECT_EQ(tab.LastMessageID(), 13);
}

// "Отправить" is drawn as a label, but the keyboard reaches it as a button.
TEST_F(MessageFrameTest, TabFromTheWritingBoxReachesSendAndSpaceSends)
{
    // Keyboard focus needs an active window, so the frame is shown and activated first.
    TFMessage& tab = Frame(5);
    tab.AddMyself(5);
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    Edit().setPlainText("Прошу продлить");
    Edit().setFocus();
    QTest::keyClick(&Edit(), Qt::Key_Tab);
    SendButton& send = Find<SendButton>("btSend");
    ASSERT_EQ(QApplication::focusWidget(), &send);
    // Focus reaching the send label switches its background to the focused colour.
    EXPECT_EQ(send.palette().color(QPalette::Window), SendButton::Background(true)) << "the focus shows";

    service.Answer(TradingOperation::SendMessage, "");
    service.Answer(TradingOperation::ReceiveMessage, "");
    QTest::keyClick(&send, Qt::Key_Space);
    EXPECT_EQ(SentRequest(), "ID_SECTION=1|ID_SESSION=7|ID_TO=-2|MSG_TEXT=Прошу продлить#");
    // Neither Ctrl+Space nor a letter sends.
    QTest::keyClick(&send, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(&send, Qt::Key_A);
    EXPECT_EQ(service.Count(TradingOperation::SendMessage), 1u) << "only Space and Enter press it";

    Edit().setFocus();
    // Moving focus away restores the unfocused background.
    EXPECT_EQ(send.palette().color(QPalette::Window), SendButton::Background(false));
}

TEST_F(MessageFrameTest, WritingKeepsTo400CharactersAndOnlyWritingRolesMayWrite)
{
    Frame(5);
    service.Answer(TradingOperation::SendMessage, "");
    service.Answer(TradingOperation::ReceiveMessage, "");
    // 450 characters are accepted into the box and the counter shows the excess, but Send passes
    // only the first 400.
    Edit().setPlainText(QString(450, QChar(u'ж')));
    EXPECT_EQ(Find<QLabel>("pnMessageSize").text(), "450/400");
    frame->Send();
    EXPECT_EQ(SentRequest(), "ID_SECTION=1|ID_SESSION=7|ID_TO=-2|MSG_TEXT=" + QString(400, QChar(u'ж')).toStdString() + "#");

    Edit().setPlainText(QString(400, QChar('x')));
    // At 400 characters a typed letter is refused, while Backspace still works.
    QTest::keyClick(&Edit(), Qt::Key_A);
    EXPECT_EQ(Edit().toPlainText().size(), 400) << "a typed character past the limit is refused";
    Edit().moveCursor(QTextCursor::End);
    QTest::keyClick(&Edit(), Qt::Key_Backspace);
    EXPECT_EQ(Edit().toPlainText().size(), 399);

    // Roles 2, 0 and 7 get a disabled edit and send button, and Send makes no call. The call list
    // is cleared so each count starts at zero.
    for (const int role : {2, 0, 7}) {
        service.calls.clear();
        Frame(role);
        EXPECT_FALSE(Edit().isEnabled()) << role;
        EXPECT_FALSE(Find<SendButton>("btSend").isEnabled()) << role;
        frame->Send();
        EXPECT_EQ(service.Count(TradingOperation::SendMessage), 0u) << role;
    }
    // Role 3 may write, yet it has no trader panel.
    Frame(3);
    EXPECT_TRUE(Edit().isEnabled());
    EXPECT_TRUE(Find<QWidget>("pnlTraders").isHidden());
}

TEST_F(MessageFrameTest, AFailedSendKeepsTheTextAndSaysWhy)
{
    // Refusal, fault, unreachable server, and an exception thrown from the script. Each status is
    // the reason behind "Сообщение не отправлено: ".
    const struct {
        std::function<void(ScriptedService&)> script;
        std::string status;
    } failures[] = {
        {[](ScriptedService& s) { s.Refuse(TradingOperation::SendMessage, "Торги остановлены"); },
         "Сообщение не отправлено: Торги остановлены"},
        {[](ScriptedService& s) { s.Fault(TradingOperation::SendMessage, "Ошибка сервера"); },
         "Сообщение не отправлено: Ошибка сервера"},
        {[](ScriptedService& s) { s.Unreachable(TradingOperation::SendMessage); },
         "Сообщение не отправлено: Невозможно установить соединение с сервером"},
        {[](ScriptedService& s) {
             // Throws std::invalid_argument from the call itself. Its text is passed through to
             // the status.
             s.scripts[TradingOperation::SendMessage] = [](const std::string&) -> service::TradingReply {
                 throw std::invalid_argument("Текст содержит символ, который нельзя передать в XML");
             };
         },
         "Сообщение не отправлено: Текст содержит символ, который нельзя передать в XML"},
    };
    Frame(5);
    for (const auto& failure : failures) {
        failure.script(service);
        Edit().setPlainText("Важный вопрос");
        frame->Send();
        // The text is kept for another try, and no reload of messages follows.
        EXPECT_EQ(Edit().toPlainText(), "Важный вопрос") << failure.status;
        EXPECT_EQ(feedback.status, failure.status);
        EXPECT_EQ(service.Count(TradingOperation::ReceiveMessage), 0u);
    }

    const std::size_t sends = service.Count(TradingOperation::SendMessage);
    // Texts with '#', a DEL character and a form feed. Each is expected to stay unsent, with its
    // own error box, and the first box to show RefusedCharacterText.
    for (const QString& text : {QStringLiteral("цена #5"), QStringLiteral("два\x7Fполя"), QStringLiteral("лист\fдва")}) {
        Edit().setPlainText(text);
        frame->Send();
        EXPECT_EQ(Edit().toPlainText(), text);
    }
    EXPECT_EQ(service.Count(TradingOperation::SendMessage), sends) << "a text that would break the request stays home";
    ASSERT_EQ(feedback.errorBoxes.size(), 3u);
    EXPECT_EQ(feedback.errorBoxes[0], RefusedCharacterText);
}

TEST_F(MessageFrameTest, TheBrokerChoosesATraderOrEverybodyAndAnswersByDoubleClick)
{
    TFMessage& tab = Frame(4);
    service.Answer(TradingOperation::GetAllTraders, TradersAnswer);
    service.Answer(TradingOperation::GetMessageTempl, "Торги начнутся через 5 минут#Торги возобновлены#");
    tab.GetAllTradersMsg();
    tab.GetTemplates();
    EXPECT_FALSE(Find<QWidget>("pnlTraders").isHidden());
    // The broker's layout: a trader panel 400 wide and a 140-wide first column.
    EXPECT_EQ(Find<QWidget>("pnlTraders").width(), 400);
    EXPECT_EQ(Grid("sgMessages").columnWidth(0), 140);
    // The trader grid's columns fill its width exactly: no sideways scroll bar.
    frame->show();
    QApplication::processEvents();
    MessageGrid& traders = Grid("sgTraders");
    // The columns add up to exactly the viewport width.
    EXPECT_EQ(traders.columnWidth(0) + traders.columnWidth(1) + traders.columnWidth(2),
              traders.viewport()->width());
    EXPECT_FALSE(traders.horizontalScrollBar()->isVisible());
    QComboBox& firms = Find<QComboBox>("cbFirms");
    ASSERT_EQ(firms.count(), 3);
    EXPECT_EQ(firms.itemText(0), "ВСЕ");
    // Index 2 lists only the two traders of one firm. Choosing its row 1 selects trader 4.
    firms.setCurrentIndex(2);
    EXPECT_EQ(Column("sgTraders", 2), (std::vector<std::string>{"Сидоренко Олег", "Жукова Наталья"}));
    Grid("sgTraders").setCurrentCell(1, 2);
    EXPECT_EQ(tab.CurrentTrader(), 4);

    // Loaded once each.
    tab.GetAllTradersMsg();
    tab.GetTemplates();
    EXPECT_EQ(service.Count(TradingOperation::GetMessageTempl), 1u);
    EXPECT_EQ(tab.Traders().Traders().size(), 3u);

    service.Answer(TradingOperation::SendMessage, "");
    service.Answer(TradingOperation::ReceiveMessage, "");
    Edit().setPlainText("Лично");
    tab.Send();
    EXPECT_NE(SentRequest().find("ID_TO=4|"), std::string::npos) << SentRequest();
    // Switching to all firms keeps trader 4 chosen, with its row current.
    firms.setCurrentIndex(0);
    EXPECT_EQ(tab.CurrentTrader(), 4) << "still listed: still chosen";
    EXPECT_EQ(Grid("sgTraders").Cell(Grid("sgTraders").currentRow(), 1), "4");
    auto* firstTemplate = frame->findChild<QAction*>("miTemplate0");
    ASSERT_NE(firstTemplate, nullptr);
    ASSERT_NE(frame->findChild<QAction*>("miTemplate1"), nullptr);
    // A right click in the edit reaches its viewport, not the edit itself.
    QWidget& viewport = *Edit().viewport();
    // Sent to the viewport, because right clicks in the edit arrive there.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, viewport.rect().center(),
                                 viewport.mapToGlobal(viewport.rect().center()));
    QApplication::sendEvent(&viewport, &rightClick);
    QMenu& templates = Find<QMenu>("pmTemplates");
    // Waits with ProcessUntil until the templates menu is visible.
    EXPECT_TRUE(test_support::ProcessUntil([&] { return templates.isVisible(); })) << "the templates open";
    templates.close();
    // A template fills the edit and ticks send-to-all. Sending then goes to -1 and unticks it.
    firstTemplate->trigger();
    EXPECT_EQ(Edit().toPlainText(), "Торги начнутся через 5 минут");
    EXPECT_TRUE(Find<QCheckBox>("chbSendAll").isChecked());
    tab.Send();
    EXPECT_NE(SentRequest().find("ID_TO=-1|"), std::string::npos) << SentRequest();
    EXPECT_FALSE(Find<QCheckBox>("chbSendAll").isChecked());

    service.Answer(TradingOperation::ReceiveMessage,
                   Message(1, 1, -2, "10:00:00", "Вопрос") + Message(2, -2, -1, "10:02:00", "Всем"));
    tab.GetMessages();
    // Trader 4 is not listed under firm 1, so no trader is chosen.
    firms.setCurrentIndex(1);
    EXPECT_EQ(tab.CurrentTrader(), 0) << "trader 4 is not listed for this firm: no recipient out of sight";
    // A broker message to everybody leaves the firm and the choice as they are. Answering trader
    // 1's message switches to all firms and selects trader 1.
    tab.AnswerRow(1);
    EXPECT_EQ(firms.currentIndex(), 1) << "a message from the broker to everybody answers nobody";
    EXPECT_EQ(tab.CurrentTrader(), 0);
    tab.AnswerRow(0);
    EXPECT_EQ(firms.currentIndex(), 0);
    EXPECT_EQ(tab.CurrentTrader(), 1);
    EXPECT_EQ(Grid("sgTraders").Cell(Grid("sgTraders").currentRow(), 2), "Петров Андрей");
}

// Lists the exchange could not give when the window was shown are asked for
// again at the next ticks (the same call), and no more once given.
TEST_F(MessageFrameTest, TradersAndTemplatesRefusedAtShowingAreAskedAgain)
{
    // A refusal and a fault at showing leave the trader list empty and make no template actions.
    // Each later LoadTraders asks again until given.
    TFMessage& tab = Frame(4);
    service.Refuse(TradingOperation::GetAllTraders, "нет");
    service.Fault(TradingOperation::GetMessageTempl, "Ошибка сервера");
    tab.GetAllTradersMsg();
    tab.GetTemplates();
    tab.LoadTraders();
    EXPECT_TRUE(tab.Traders().Empty());
    EXPECT_EQ(frame->findChild<QAction*>("miTemplate0"), nullptr);

    service.Answer(TradingOperation::GetAllTraders, TradersAnswer);
    service.Answer(TradingOperation::GetMessageTempl, "Торги начнутся через 5 минут#");
    tab.LoadTraders();
    EXPECT_EQ(tab.Traders().Traders().size(), 3u);
    EXPECT_NE(frame->findChild<QAction*>("miTemplate0"), nullptr);
    EXPECT_EQ(Column("sgTraders", 2).size(), 3u);
    // Once both lists are given, a further tick adds no calls.
    const std::size_t asked = service.calls.size();
    tab.LoadTraders();
    EXPECT_EQ(service.calls.size(), asked) << "given once, not asked again";

    // A firm's trader knows only himself, whatever the ticks.
    session.TraderID = 5;
    TFMessage& trader = Frame(5);
    trader.LoadTraders();
    trader.LoadTraders();
    ASSERT_EQ(trader.Traders().Traders().size(), 1u);
    EXPECT_EQ(trader.Traders().NameOf(5), "Вы");
    EXPECT_EQ(service.calls.size(), asked) << "nothing asked of the exchange for him";
}

TEST_F(MessageFrameTest, HeadersSortHintsNameFirmsAndTheSendButtonLightsUnderTheMouse)
{
    TFMessage& tab = Frame(4);
    service.Answer(TradingOperation::GetAllTraders, TradersAnswer);
    tab.GetAllTradersMsg();
    // 250 characters, so the text's hint breaks over several lines.
    const std::string longText(250, 'w');
    service.Answer(TradingOperation::ReceiveMessage, Message(1, 3, -2, "10:05:00", "б") +
                                                         Message(2, 1, -2, "09:00:00", longText) +
                                                         Message(3, -2, -1, "10:00:00", "а"));
    tab.GetMessages();
    QHeaderView& header = *Grid("sgMessages").horizontalHeader();
    // The first click sorts the time column ascending, and the second descending.
    emit header.sectionClicked(2);
    EXPECT_EQ(Column("sgMessages", 2), (std::vector<std::string>{"09:00:00", "10:00:00", "10:05:00"}));
    emit header.sectionClicked(2);
    EXPECT_EQ(Column("sgMessages", 2), (std::vector<std::string>{"10:05:00", "10:00:00", "09:00:00"}));
    // Sorts the trader grid by its name column.
    emit Grid("sgTraders").horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(Column("sgTraders", 2), (std::vector<std::string>{"Жукова Наталья", "Петров Андрей", "Сидоренко Олег"}));

    // Row 2 is now the long message from Петров.
    const QString hint = tab.HintAt(2, 3);
    // The hint for the long text holds two line breaks, so three lines.
    EXPECT_EQ(hint.count('\n'), 2);
    EXPECT_TRUE(tab.HintAt(2, 2).isEmpty()) << "a time fits its column";
    // Once the columns are narrowed, the name hints show the firm in brackets. The broker's
    // brackets are empty.
    Grid("sgMessages").setColumnWidth(0, 20);
    Grid("sgMessages").setColumnWidth(1, 20);
    EXPECT_EQ(tab.HintAt(2, 0), "Петров Андрей (Белметалл)");
    EXPECT_EQ(tab.HintAt(2, 1), "Маклер ()");

    SendButton& send = Find<SendButton>("btSend");
    // Grey at rest. Entering sets a warm background and dark text, and leaving sets the text white
    // again.
    EXPECT_EQ(send.palette().color(QPalette::Window), QColor(144, 144, 144));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&send, &enter);
    EXPECT_EQ(send.palette().color(QPalette::Window), QColor(249, 216, 115));
    EXPECT_EQ(send.palette().color(QPalette::WindowText), QColor(54, 54, 54));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&send, &leave);
    EXPECT_EQ(send.palette().color(QPalette::WindowText), QColor(255, 255, 255));
}

TEST_F(MessageFrameTest, AMessageWithABadIdentifierStopsTheAnswerAndTheRefreshCycleSaysSo)
{
    // The second record's id "x" makes GetMessages throw MessageFormatError. No row is added, not
    // even the valid first one, and the last id stays 0.
    TFMessage& tab = Frame(5);
    service.Answer(TradingOperation::ReceiveMessage, Message(1, -2, -1, "10:00:00", "есть") +
                                                         Record({{"ID_MSG", "x"}, {"ID_FROM", "-2"}, {"ID_TO", "-1"}}));
    EXPECT_THROW(tab.GetMessages(), MessageFormatError);
    EXPECT_EQ(Grid("sgMessages").rowCount(), 0);
    EXPECT_EQ(tab.LastMessageID(), 0);
    // Refusals of the tab's calls are silent.
    service.Refuse(TradingOperation::ReceiveMessage, "нет");
    service.Refuse(TradingOperation::GetCountNewMsg, "нет");
    tab.GetMessages();
    tab.GetNewMsgCount();
    EXPECT_EQ(feedback.status, "___");
    EXPECT_EQ(tabCaption, "Сообщения");
}

}  // namespace
}  // namespace ardvion::messages
