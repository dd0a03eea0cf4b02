/*
 * Runs the notice fetch behind a waiting window and shows the result in a read-only board. The
 * waiting window starts a background attempt the first time it is shown. The reply or failure
 * comes back to the window, which either stores the answer and accepts or informs the user and
 * rejects. The caller reads Response() after exec returns.
 */
#include "messages/message_board_windows.h"

#include "platform/message_boxes.h"
#include "service/notice_service.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace ardvion::messages {

TfmMessageBoardWait::TfmMessageBoardWait(NoticeRequest request, QWidget* parent)
    : WaitWindow(QString::fromUtf8("Ожидайте, идет получение данных..."), parent),
      m_request(std::move(request))
{
    setObjectName("fmMessageBoardWait");
}

TfmMessageBoardWait::~TfmMessageBoardWait()
{
    // The result callbacks capture this, so a fetch still running is abandoned before the window
    // goes.
    if (m_attempt)
        m_attempt->Abandon();
}

void TfmMessageBoardWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window shown again keeps its first fetch rather than starting another.
    if (m_attempt)
        return;
    m_attempt = std::make_unique<platform::BackgroundAttempt>(this);
    m_attempt->Run<service::NoticesReply>(
        [request = m_request](const platform::BackgroundAttempt& self) {
            service::VELTInfoClient client(request.Settings);
            client.SetURL(request.URL);
            client.SetCancellationToken(self.Token());
            return client.GetNotices(request.SoftwareID);
        },
        [this](const service::NoticesReply& reply) {
            if (reply.Result)
                DataReceived(reply.Response);
            else  // the service's reason, with no code to show
                ErrorReceived({reply.Response, -1});
        },
        [this](const service::FailureReport& report) { ErrorReceived(report); });
}

void TfmMessageBoardWait::DataReceived(const std::string& response)
{
    // Stored before done(), since Execute reads Response() once exec returns.
    m_response = response;
    done(QDialog::Accepted);
}

void TfmMessageBoardWait::ErrorReceived(const service::FailureReport& report)
{
    // The user is told before the window closes, and the caller then shows no board.
    platform::Messages().Inform(this, QString::fromStdString(report.Message()));
    done(QDialog::Rejected);
}

TfmMessageBoard::TfmMessageBoard(const QString& caption, const QString& notices, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("fmMessageBoard");
    setWindowTitle(caption);
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(480, 360);

    memNotices = new QPlainTextEdit(notices, this);
    memNotices->setObjectName("memNotices");
    memNotices->setReadOnly(true);
    memNotices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memNotices->setFocusPolicy(Qt::ClickFocus);  // not reached by Tab
    auto* btnClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);  // Esc closes it too

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(memNotices);
    layout->addWidget(btnClose, 0, Qt::AlignHCenter);
    // Centred after the fixed size is set, so rect() already has its final size; without a primary
    // screen the window stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace ardvion::messages
