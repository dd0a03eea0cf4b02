/*
 * Builds the messages tab: a grid of received messages, a writing box with a length counter and a
 * send control, and, for roles that write to everybody, a side panel listing traders by firm.
 * MessageGrid is a QTableWidget whose rows are plain strings, painted by CellDelegate and
 * re-sorted by rebuilding it from its own cells. SendButton is a QLabel that acts as a push button
 * through OnClick. TFMessage wires these together: silent calls bring traders, templates, counts
 * and messages, which it appends into the grids. m_lastMessageId, shared by GetMessages and
 * GetNewMsgCount, marks how far messages have been read, and m_curTrader is the chosen recipient
 * that FillTraderGrid, SelectTrader and AnswerRow keep in step with the trader grid.
 */
#include "messages/message_frame.h"

#include "core/guarded.h"
#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/hint_time.h"
#include "platform/plain_hint.h"
#include "platform/qt_text.h"
#include "service/errors.h"
#include "service/http_error_texts.h"
#include "state/trader_role.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace ardvion::messages {

namespace {

using service::TradingOperation;

// Pixels kept clear at each side of a cell's text; the delegate, the column fitter (as twice this
// padding) and HintAt's room test all use it, so they agree on when a text is cut.
constexpr int TextMargin = 2;
// The message grid's column that Columns lays out whole, so times are never ellipsized.
constexpr int TimeColumn = 2;
// The trader grid's column kept whole; it is the same column that FillTraderGrid and SelectTrader
// read trader ids from.
constexpr int TraderIdColumn = 1;
// Row height in pixels given to SetUpRowGrid for both grids.
constexpr int RowHeight = 18;
const QColor SendGrey(144, 144, 144);
const QColor SendHoverBackground(249, 216, 115);
const QColor SendHoverText(54, 54, 54);
// Passed to the tab marker only while unread messages wait; MarkTab passes no colour otherwise.
const QColor UnreadTabColour(255, 255, 0);

using platform::Text;

// Data cells: the text 2 pixels from the left edge and vertically centred, or the
// grid's row mark in its column 0.
class CellDelegate : public QStyledItemDelegate {
public:
    // Keeps the grid so the row mark is read at paint time, and a mark set later through
    // SetRowMark shows on the next repaint without changing the delegate.
    explicit CellDelegate(MessageGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Draws the selection fill itself and then either the mark or the text; the base paint is
    // never called, so the style draws no focus frame or other decoration.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        // The save/restore pair keeps the white pen from reaching the view's later painting.
        painter->save();
        if (cell.state & QStyle::State_Selected)
            painter->fillRect(cell.rect, cell.palette.highlight());
        // Column 0 shows the mark only when one is set; with a null pixmap it falls through to
        // text like any other column, which is how the message grid's first column shows its
        // sender.
        if (index.column() == 0 && !m_grid->RowMark().isNull()) {
            const QPixmap& mark = m_grid->RowMark();
            // Centred by its size on the cell, not in pixels of a dense screen.
            const QSize size = mark.deviceIndependentSize().toSize();
            painter->drawPixmap(cell.rect.center().x() - size.width() / 2,
                                cell.rect.center().y() - size.height() / 2, mark);
        } else {
            painter->setPen(platform::FromTColor(platform::tcolor::White));
            // The rectangle is narrowed by TextMargin on both sides, the same room HintAt measures
            // against.
            platform::DrawCellText(*painter, cell.rect.adjusted(TextMargin, 0, -TextMargin, 0),
                                   Qt::AlignLeft | Qt::AlignVCenter, cell.text);
        }
        painter->restore();
    }

private:
    MessageGrid* m_grid;
};

// Copies a fixed-size width table into the vector form that the layout callbacks return.
template <std::size_t Count> std::vector<int> Widths(const std::array<int, Count>& widths)
{
    return std::vector<int>(widths.begin(), widths.end());
}

// The columns of a grid of the tab, laid out from its starting widths; the whole column's text is never cut.
platform::GridColumns* Columns(MessageGrid& grid, int wholeColumn,
                               platform::GridColumns::StartingLayout layout)
{
    // CellPadding is twice TextMargin, so the fitter reserves the same margins the delegate draws
    // with.
    auto* columns = new platform::GridColumns(grid, std::move(layout),
                                              {.WholeColumns = {wholeColumn},
                                               .WholeCell = {},
                                               .CellPadding = 2 * TextMargin,
                                               .HeaderExtra = 0,
                                               .CellText = {}});
    // Fits once at once, so the grid has its starting widths before any rows arrive.
    columns->Refit();
    return columns;
}

}  // namespace

MessageGrid::MessageGrid(const char* objectName, int columns, QWidget* parent) : QTableWidget(0, columns, parent)
{
    setObjectName(objectName);
    // The delegate is parented to the grid it paints.
    setItemDelegate(new CellDelegate(this));
    platform::SetUpRowGrid(*this, RowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsClickable(true);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    QPalette headerColours = horizontalHeader()->palette();
    headerColours.setColor(QPalette::ButtonText, platform::FromTColor(platform::tcolor::Navy));
    horizontalHeader()->setPalette(headerColours);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, platform::FromTColor(platform::tcolor::Gray));
    colours.setColor(QPalette::Text, platform::FromTColor(platform::tcolor::White));
    setPalette(colours);
    // Header clicks go to SortByColumn and not to QTableWidget's own sorting, so rows are ordered
    // by SortRows' byte comparison.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
}

void MessageGrid::SetHeaders(const QStringList& captions)
{
    setHorizontalHeaderLabels(captions);
}

// Cells beyond columnCount are dropped, and missing trailing cells get no item, which Cell reads
// back as an empty string; for example, a three-string row in the four-column message grid leaves
// column 3 without an item.
void MessageGrid::AppendRow(const std::vector<std::string>& cells)
{
    const int row = rowCount();
    insertRow(row);
    for (std::size_t column = 0; column < cells.size() && static_cast<int>(column) < columnCount(); ++column)
        setItem(row, static_cast<int>(column), new QTableWidgetItem(Text(cells[column])));
}

// A missing item gives an empty string; this includes a row or column out of range, for which item
// returns null.
std::string MessageGrid::Cell(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().toStdString() : std::string();
}

// Reads every cell out as a string, sorts those rows and rebuilds the grid through AppendRow, so
// only the texts survive a sort.
void MessageGrid::SortByColumn(int column)
{
    // Click reverses the direction on a repeated column and starts ascending on a new one;
    // clicking column 2 twice gives 1 and then -1.
    const int direction = m_order.Click(column);
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int c = 0; c < columnCount(); ++c)
            cells.push_back(Cell(row, c));
        rows.push_back(std::move(cells));
    }
    // The sort is stable, so rows with equal cells keep their previous order, and an earlier sort
    // acts as a tie-breaker.
    SortRows(rows, column, direction);
    setRowCount(0);
    for (const auto& cells : rows)
        AppendRow(cells);
}

SendButton::SendButton(QWidget* parent) : QLabel(QStringLiteral("Отправить"), parent)
{
    setObjectName("btSend");
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(100, 30);
    // Reached by Tab from the writing box and pressed with Space or Enter, as a
    // push button is.
    setFocusPolicy(Qt::StrongFocus);
    // Sets the unlit colours at once, since no hover or focus event has arrived yet.
    Paint();
}

QColor SendButton::Background(bool lit)
{
    return lit ? SendHoverBackground : SendGrey;
}

QColor SendButton::TextColour(bool lit)
{
    return lit ? SendHoverText : platform::FromTColor(platform::tcolor::White);
}

void SendButton::Paint()
{
    // Lit while hovered or focused; enter and leave as well as focus in and out all repaint, so
    // either source alone keeps it lit.
    const bool lit = m_hovered || hasFocus();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Background(lit));
    colours.setColor(QPalette::WindowText, TextColour(lit));
    setPalette(colours);
}

void SendButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    Paint();
    QLabel::enterEvent(event);
}

void SendButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    Paint();
    QLabel::leaveEvent(event);
}

void SendButton::focusInEvent(QFocusEvent* event)
{
    // Repaints after the base handler on every focus change.
    QLabel::focusInEvent(event);
    Paint();
}

void SendButton::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    Paint();
}

void SendButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad modifier is masked off, so the keypad's Enter counts as plain; Shift+Enter or
    // Ctrl+Space fall through to QLabel.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The key is consumed even when the button is disabled or has no handler.
        if (isEnabled() && OnClick)
            OnClick();
        return;
    }
    QLabel::keyPressEvent(event);
}

void SendButton::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Fires only when the release point is still inside the button, so dragging off cancels the
    // press.
    if (isEnabled() && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

TFMessage::TFMessage(QWidget* parent, std::string tabCaption, std::string softwareId, service::CallPatterns& calls,
                     const state::SessionValues& session, int role)
    : QWidget(parent), m_tabCaption(std::move(tabCaption)), m_softwareId(std::move(softwareId)), m_calls(calls),
      m_session(session), m_role(role)
{
    setObjectName("FMessage");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* messagePanel = new QWidget(this);
    auto* messageLayout = new QVBoxLayout(messagePanel);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    m_sgMessages = new MessageGrid("sgMessages", 4, messagePanel);
    m_sgMessages->SetHeaders({QStringLiteral("От кого"), QStringLiteral("Кому"), QStringLiteral("Время"),
                              QStringLiteral("Сообщение")});
    // ToolTip events over cells arrive at the viewport and not at the grid, so the filter sits
    // there for the hints on cut texts.
    m_sgMessages->viewport()->installEventFilter(this);
    // A double click on a message makes its trader the recipient through AnswerRow.
    connect(m_sgMessages, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { AnswerRow(row); });
    messageLayout->addWidget(m_sgMessages, 1);

    auto* writing = new QHBoxLayout;
    m_mMessage = new QTextEdit(messagePanel);
    m_mMessage->setObjectName("mMessage");
    // Plain text only, so pasted formatting never enters toPlainText.
    m_mMessage->setAcceptRichText(false);
    // Tab moves on to the next control rather than into the message.
    m_mMessage->setTabChangesFocus(true);
    m_mMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mMessage->setFixedHeight(80);
    // Key presses pass through eventFilter first, which stops typing at MessageLengthLimit.
    m_mMessage->installEventFilter(this);
    // The broker's templates open where the edit's menu would, by mouse or by key.
    connect(m_mMessage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_pmTemplates->popup(m_mMessage->viewport()->mapToGlobal(at)); });
    // The counter updates on every change, including setPlainText from a template and the clear
    // after a send.
    connect(m_mMessage, &QTextEdit::textChanged, this, [this] { ShowCounter(); });
    auto* editColumn = new QVBoxLayout;
    editColumn->addWidget(m_mMessage);
    m_pnMessageSize = new QLabel(QStringLiteral("0/400"), messagePanel);
    m_pnMessageSize->setObjectName("pnMessageSize");
    editColumn->addWidget(m_pnMessageSize);
    writing->addLayout(editColumn, 1);
    auto* sendColumn = new QVBoxLayout;
    m_btSend = new SendButton(messagePanel);
    // The click and the keyboard both lead to Send.
    m_btSend->OnClick = [this] { Send(); };
    sendColumn->addWidget(m_btSend);
    m_chbSendAll = new QCheckBox(QStringLiteral("Отправить всем"), messagePanel);
    m_chbSendAll->setObjectName("chbSendAll");
    sendColumn->addWidget(m_chbSendAll);
    sendColumn->addStretch(1);
    writing->addLayout(sendColumn);
    messageLayout->addLayout(writing);
    layout->addWidget(messagePanel, 1);

    m_pnlTraders = new QWidget(this);
    m_pnlTraders->setObjectName("pnlTraders");
    BuildTraderPanel(m_pnlTraders);
    layout->addWidget(m_pnlTraders);

    // Created after the context-menu connection above; that lambda reads m_pmTemplates only when a
    // request comes, by which time the menu exists.
    m_pmTemplates = new QMenu(this);
    m_pmTemplates->setObjectName("pmTemplates");
    // Needs the trader panel, the checkbox, the box and the button, so it runs after both panels
    // are built.
    ApplyLayout();
    // Times and trader numbers are never cut; names and texts end in "…" with the whole in the hint.
    m_messageColumns = Columns(*m_sgMessages, TimeColumn,
                               [this](int width) { return Widths(MessageColumnWidths(m_role, width)); });
    // Trader widths depend only on the grid width; the message layout captures this to read m_role
    // whenever it lays out.
    m_traderColumns = Columns(*m_sgTraders, TraderIdColumn,
                              [](int width) { return Widths(TraderColumnWidths(width)); });
}

void TFMessage::BuildTraderPanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Выбор Трейдера"), panel);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAutoFillBackground(true);
    layout->addWidget(title);
    auto* firmRow = new QHBoxLayout;
    firmRow->addWidget(new QLabel(QStringLiteral("Фирма:"), panel));
    m_cbFirms = new QComboBox(panel);
    m_cbFirms->setObjectName("cbFirms");
    // Changing the firm rebuilds the trader list and may drop the chosen trader.
    connect(m_cbFirms, &QComboBox::currentIndexChanged, this, [this] { FillTraderGrid(); });
    firmRow->addWidget(m_cbFirms, 1);
    layout->addLayout(firmRow);
    m_sgTraders = new MessageGrid("sgTraders", 3, panel);
    m_sgTraders->SetHeaders({QString(), QStringLiteral("ID"), QStringLiteral("ФИО Трейдера")});
    // currentCellChanged passes the new row first, so the single int is the row; it is -1 when the
    // current cell is cleared.
    connect(m_sgTraders, &QTableWidget::currentCellChanged, this, [this](int row) { SelectTrader(row); });
    layout->addWidget(m_sgTraders, 1);
}

void TFMessage::SetTraderMark(const QPixmap& picture)
{
    m_sgTraders->SetRowMark(picture);
}

void TFMessage::ApplyLayout()
{
    const bool panel = state::WritesToEverybody(m_role);
    m_pnlTraders->setVisible(panel);
    m_pnlTraders->setFixedWidth(panel ? TraderPanelWidth : 0);
    m_chbSendAll->setVisible(panel);
    const bool writes = state::MayWriteMessages(m_role);
    // Roles that may not write get a disabled box and button; Send checks the role again.
    m_mMessage->setEnabled(writes);
    m_btSend->setEnabled(writes);
    // Only roles with the trader panel get the templates menu in place of the box's standard menu.
    m_mMessage->setContextMenuPolicy(panel ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

bool TFMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mMessage) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString typed = key->text();
            // Erasing and shortcuts (a paste among them) go on; a paste is cut when sent.
            const bool typesCharacter = !typed.isEmpty() && typed != QStringLiteral("\b") &&
                                        typed.at(0) != QChar(0x7F) && !(key->modifiers() & Qt::ControlModifier);
            // Returning true drops the key before the box sees it.
            if (typesCharacter && m_mMessage->toPlainText().size() >= static_cast<int>(MessageLengthLimit))
                return true;
        }
    } else if (watched == m_sgMessages->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_sgMessages->indexAt(help->pos());
        const QString hint = index.isValid() ? HintAt(index.row(), index.column()) : QString();
        // Every ToolTip over the viewport is consumed; where the text fits, any hint showing is
        // hidden instead of the grid showing its own.
        if (hint.isEmpty()) {
            QToolTip::hideText();
        } else {
            // The hide pause is set again before each show.
            platform::SetHintHidePause(MessageHintPause);
            platform::ShowPlainHint(help->globalPos(), hint, m_sgMessages->viewport());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Measures the text with the grid's font against the column width less both margins; for a
// 140-pixel column the room is 136. A text that fits gets no hint, and a cut one gets
// MessageHint's whole text.
QString TFMessage::HintAt(int row, int column) const
{
    const std::string text = m_sgMessages->Cell(row, column);
    const int room = m_sgMessages->columnWidth(column) - 2 * TextMargin;
    if (QFontMetrics(m_sgMessages->font()).horizontalAdvance(Text(text)) <= room)
        return {};
    return Text(MessageHint(column, text, m_traders));
}

void TFMessage::LoadTraders()
{
    // Non-staff roles never ask the exchange; they add their own id only while the directory is
    // empty, so repeated calls add no duplicates.
    if (!state::IsExchangeStaff(m_role)) {
        if (m_traders.Empty())
            AddMyself(m_session.TraderID);
        return;
    }
    // The trader list is asked again only while still empty, and GetTemplates returns early once
    // its menu has items, so each call asks only for what has not yet come.
    if (m_traders.Empty())
        GetAllTradersMsg();
    GetTemplates();
}

void TFMessage::GetAllTradersMsg()
{
    const auto reply =
        m_calls.Silent(TradingOperation::GetAllTraders, AllTradersRequest(m_session.SectionId, m_session.SessionId));
    // A failed call, or a Load refused because the directory already holds traders, leaves the
    // firm box as it was.
    if (!reply || !m_traders.Load(core::DecodeResponse(reply->Response)))
        return;
    // Signals are blocked during the refill, so currentIndexChanged does not rebuild the grid for
    // each added firm; FillTraderGrid then runs once by hand.
    const QSignalBlocker quiet(m_cbFirms);
    m_cbFirms->clear();
    for (const std::string& firm : m_traders.Firms())
        m_cbFirms->addItem(Text(firm));
    m_cbFirms->setCurrentIndex(0);
    FillTraderGrid();
}

void TFMessage::AddMyself(int traderId)
{
    m_traders.AddMyself(traderId);
}

void TFMessage::FillTraderGrid()
{
    // The chosen trader stays chosen while listed; one the list no longer
    // shows is no recipient, so a message never goes to a trader out of sight.
    const int chosen = m_curTrader;
    // Reset first; the chosen trader comes back only through setCurrentCell below, whose change
    // signal runs SelectTrader on the found row.
    m_curTrader = 0;
    m_sgTraders->setRowCount(0);
    for (const TraderEntry& trader : m_traders.OfFirm(m_cbFirms->currentText().toStdString()))
        m_sgTraders->AppendRow({"", std::to_string(trader.Id), trader.Name});
    const std::string chosenId = std::to_string(chosen);
    // A chosen id of 0 means nobody, so the search is skipped; for a chosen 57 found in row 3,
    // setCurrentCell(3, 1) makes 57 current again.
    for (int row = 0; chosen != 0 && row < m_sgTraders->rowCount(); ++row) {
        if (m_sgTraders->Cell(row, 1) == chosenId) {
            m_sgTraders->setCurrentCell(row, 1);
            break;
        }
    }
    // Refits after the rows change, so column widths match the new contents.
    m_traderColumns->Refit();
}

void TFMessage::SelectTrader(int row)
{
    // A row of -1 or an empty id cell leaves m_curTrader unchanged; ids are written with to_string
    // in FillTraderGrid, so stoi reads them back.
    const std::string id = row >= 0 ? m_sgTraders->Cell(row, 1) : std::string();
    if (!id.empty())
        m_curTrader = std::stoi(id);
}

void TFMessage::GetTemplates()
{
    // A menu with items means templates already came; until a reply brings at least one line, each
    // call asks again.
    if (!m_pmTemplates->isEmpty())
        return;
    if (const auto reply = m_calls.Silent(TradingOperation::GetMessageTempl, TemplatesRequest(m_softwareId)))
        SetTemplates(ReadTemplates(reply->Response));
}

void TFMessage::SetTemplates(const std::vector<std::string>& lines)
{
    m_pmTemplates->clear();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        QAction* item = m_pmTemplates->addAction(Text(lines[index]));
        // Each action is named by its position, miTemplate0 for the first line.
        item->setObjectName(QStringLiteral("miTemplate%1").arg(index));
        // A template replaces the whole text and ticks send-to-all; capturing item holds because
        // the menu owns its actions and deletes them on clear.
        connect(item, &QAction::triggered, this, [this, item] {
            m_mMessage->setPlainText(item->text());
            m_chbSendAll->setChecked(true);
        });
    }
}

void TFMessage::GetMessages()
{
    const auto reply = m_calls.Silent(TradingOperation::ReceiveMessage,
                                      ReceiveRequest(m_session.SectionId, m_session.SessionId, m_lastMessageId));
    if (!reply)
        return;
    // Names come from the current trader directory, so an id missing from it shows as an empty
    // name.
    const std::vector<MessageEntry> received = ReadMessages(core::DecodeResponse(reply->Response), m_traders);
    // With no new messages, the caption and the grid stay as they were.
    if (received.empty())
        return;
    // The exchange answers in order; should it not, the mark still only moves
    // forward, or the next answer would bring messages already shown.
    for (const MessageEntry& message : received)
        m_lastMessageId = std::max(m_lastMessageId, message.Id);
    // Resets the caption to its plain form, since the new messages are now shown.
    MarkTab(0);
    for (const MessageEntry& message : received)
        m_sgMessages->AppendRow({message.From, message.To, message.Time, message.Text});
    m_messageColumns->Refit();
    // Selects the newest row.
    m_sgMessages->selectRow(m_sgMessages->rowCount() - 1);
}

void TFMessage::GetNewMsgCount()
{
    const auto reply = m_calls.Silent(TradingOperation::GetCountNewMsg,
                                      NewCountRequest(m_session.SectionId, m_session.SessionId, m_lastMessageId));
    // Uses the same request fields as GetMessages, so the count is of messages after
    // m_lastMessageId.
    if (reply)
        MarkTab(ReadNewCount(core::DecodeResponse(reply->Response)));
}

void TFMessage::MarkTab(int unread)
{
    // Without a marker, nothing happens; with caption C, 3 unread gives "C [3]" in
    // UnreadTabColour, and 0 gives C with no colour.
    if (m_tabMarker)
        m_tabMarker(CaptionFor(m_tabCaption, unread), unread > 0 ? std::optional<QColor>(UnreadTabColour) : std::nullopt);
}

session::TabRefresh TFMessage::Refresh()
{
    // The reload ignores its bool and Clear is empty, so a refresh only appends newer messages.
    return {.Reload = [this](bool) { GetMessages(); }, .Clear = {}};
}

void TFMessage::ShowCounter()
{
    // The count is of the whole text, before OutgoingText cuts it, so a paste past the limit shows
    // a number above it.
    m_pnMessageSize->setText(Text(CounterText(static_cast<std::size_t>(m_mMessage->toPlainText().size()))));
}

void TFMessage::KeepTextAndSay(const std::string& reason)
{
    // Reports in the status line and leaves the box untouched; only a successful send clears it.
    m_calls.Feedback().ShowStatus(NotSentText(reason));
}

void TFMessage::Send()
{
    // Repeats ApplyLayout's check, so Space, Enter or a direct call send nothing for roles that
    // may not write.
    if (!state::MayWriteMessages(m_role))
        return;
    // Line breaks are replaced and the text is cut to MessageLengthLimit characters before it goes
    // into the request.
    const std::string text = OutgoingText(m_mMessage->toPlainText().toStdString());
    // Without the trader panel the recipient is the broker; with it, a ticked send-to-all gives
    // everybody, else m_curTrader, which is 0 while nobody is chosen.
    const int recipient = Recipient(state::WritesToEverybody(m_role), m_chbSendAll->isChecked(), m_curTrader);
    std::string request;
    try {
        request = SendRequest(m_session.SectionId, m_session.SessionId, recipient, text);
    } catch (const core::RefusedValue&) {
        // A refused character is shown in an error box, and the text stays for editing.
        m_calls.Feedback().ShowErrorBox(RefusedCharacterText);
        return;
    }
    // Unlike the other calls of the tab, a failed send is said: the trader must not
    // believe a message delivered that never left, and his text stays to try again.
    try {
        const service::TradingReply reply = m_calls.Service().CallText(TradingOperation::SendMessage, request);
        if (!reply.Result) {
            KeepTextAndSay(reply.ErrMsg);
            return;
        }
    } catch (const service::ServiceFault& fault) {
        KeepTextAndSay(fault.what());
        return;
    } catch (const service::TransportError& error) {
        KeepTextAndSay(service::TransportErrorText(error, service::ErrorWording::Directory));
        return;
    } catch (const std::invalid_argument& unwritable) {
        // A character the call's XML cannot carry (a noncharacter such as U+FFFF).
        KeepTextAndSay(unwritable.what());
        return;
    }
    // Reached only after a successful reply: the text and the tick are cleared, then a fetch shows
    // the sent message.
    m_mMessage->clear();
    m_chbSendAll->setChecked(false);
    // The fetch runs under Guarded, with an error box as its failure handler.
    core::Guarded([this] { GetMessages(); }, [this](const char* failure) { m_calls.Feedback().ShowErrorBox(failure); });
}

void TFMessage::AnswerRow(int row)
{
    // For a message from the broker the answer goes to its recipient, otherwise to its sender; a
    // message to everybody gives no name and nothing changes.
    const auto name = AnswerName(m_sgMessages->Cell(row, 0), m_sgMessages->Cell(row, 1));
    if (!name)
        return;
    // setCurrentIndex emits nothing when the index is already 0, so FillTraderGrid is called by
    // hand to search the first firm's full list.
    m_cbFirms->setCurrentIndex(0);
    FillTraderGrid();
    for (int traderRow = 0; traderRow < m_sgTraders->rowCount(); ++traderRow) {
        // Matched by name in column 2, since message rows hold names and not ids; the first trader
        // with that name wins.
        if (m_sgTraders->Cell(traderRow, 2) == *name) {
            m_sgTraders->setCurrentCell(traderRow, 1);
            // SelectTrader also runs directly, since setCurrentCell on the row already current
            // emits no change.
            SelectTrader(traderRow);
            return;
        }
    }
    // The writer is not among the traders: nobody stays chosen.
    m_sgTraders->setCurrentCell(-1, -1);
    // Cleared by hand because clearing the current cell sends row -1, which SelectTrader ignores.
    m_curTrader = 0;
}

}  // namespace ardvion::messages
