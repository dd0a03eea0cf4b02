#pragma once

#include "messages/message_rules.h"
#include "service/call_patterns.h"
#include "session/session_monitor.h"
#include "state/session_values.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QMenu;
class QTextEdit;

namespace ardvion::platform {
class GridColumns;
}

namespace ardvion::messages {

// A grid of the tab: whole rows selected, white texts on grey under a navy bold
// header; a click on the header sorts the rows by that column.
class MessageGrid : public QTableWidget {
public:
    MessageGrid(const char* objectName, int columns, QWidget* parent);

    void SetHeaders(const QStringList& captions);
    // The picture every data row shows in column 0 (the trader grid's).
    void SetRowMark(const QPixmap& picture) { m_rowMark = picture; }
    const QPixmap& RowMark() const { return m_rowMark; }
    void AppendRow(const std::vector<std::string>& cells);
    std::string Cell(int row, int column) const;
    // Sorts by the column: ascending on a new column, the other way on the same one.
    void SortByColumn(int column);
    int SortColumn() const { return m_order.Column(); }

private:
    SortOrder m_order;
    QPixmap m_rowMark;
};

// The "Отправить" panel: grey with white text, light orange with dark text under the mouse.
class SendButton : public QLabel {
public:
    explicit SendButton(QWidget* parent);
    std::function<void()> OnClick;

    static QColor Background(bool lit);
    static QColor TextColour(bool lit);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Lit under the mouse and while it has the keyboard focus.
    void Paint();
    bool m_hovered = false;
};

// The "Сообщения" tab: the session's messages, writing to the broker (or, for the
// broker, to one trader or to all), the unread count in the tab's caption.
class TFMessage : public QWidget {
public:
    // How the tab shows: its caption and, while messages wait, its colour.
    using TabMarker = std::function<void(const std::string& caption, std::optional<QColor> colour)>;

    TFMessage(QWidget* parent, std::string tabCaption, std::string softwareId, service::CallPatterns& calls,
              const state::SessionValues& session, int role);

    void SetTabMarker(TabMarker marker) { m_tabMarker = std::move(marker); }
    void SetTraderMark(const QPixmap& picture);

    // Window showing: roles with the trader list load it and the templates; the
    // others know only themselves.
    void GetAllTradersMsg();
    void GetTemplates();
    // At window showing and at every refresh tick: roles that write to traders
    // get the trader list and the templates, asking again for whichever the
    // exchange has not given yet; the others know only themselves.
    void LoadTraders();
    void AddMyself(int traderId);
    // Appends the messages newer than the last one received.
    void GetMessages();
    // Every refresh tick: the unread count into the tab's caption.
    void GetNewMsgCount();
    // The tab's reload in the refresh cycle.
    session::TabRefresh Refresh();

    int LastMessageID() const { return m_lastMessageId; }
    int CurrentTrader() const { return m_curTrader; }
    const TraderDirectory& Traders() const { return m_traders; }
    // The hint over a cell of the message grid; empty where the text fits.
    QString HintAt(int row, int column) const;

    // The "Отправить" click.
    void Send();
    // A double click on a message row: answer its trader.
    void AnswerRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTraderPanel(QWidget* panel);
    void ApplyLayout();
    void FillTraderGrid();
    void SelectTrader(int row);
    void SetTemplates(const std::vector<std::string>& lines);
    void MarkTab(int unread);
    void ShowCounter();
    void KeepTextAndSay(const std::string& reason);

    std::string m_tabCaption;
    std::string m_softwareId;
    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    int m_role;
    int m_curTrader = 0;
    int m_lastMessageId = 0;
    TraderDirectory m_traders;
    TabMarker m_tabMarker;

    MessageGrid* m_sgMessages = nullptr;
    platform::GridColumns* m_messageColumns = nullptr;
    platform::GridColumns* m_traderColumns = nullptr;
    QWidget* m_pnlTraders = nullptr;
    QComboBox* m_cbFirms = nullptr;
    MessageGrid* m_sgTraders = nullptr;
    QTextEdit* m_mMessage = nullptr;
    QLabel* m_pnMessageSize = nullptr;
    SendButton* m_btSend = nullptr;
    QCheckBox* m_chbSendAll = nullptr;
    QMenu* m_pmTemplates = nullptr;
};

}  // namespace ardvion::messages
