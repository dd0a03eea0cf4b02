/*
 * Shows a directory request in progress and lets the user retry after a failure, possibly with
 * other proxy settings. The panels are built once in the constructor. Execute fills the proxy
 * fields, enters the Connecting mode and starts the delay timer, and the timer's tick starts the
 * first background attempt. An answer accepts the dialog; a failure puts ConnectionLogic into its
 * Error mode. The logic holds the mode and decides the status text, which buttons and panels show,
 * the tips and the height. EnterMode copies all of that onto the widgets and then lets
 * PlaceOnScreen resize the window around a kept vertical centre.
 */
#include "directory/path_loader_connection.h"

#include "directory/mode_pictures.h"
#include "platform/paths.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace ardvion::directory {

namespace {

constexpr int DialogHintHidePause = 999999;

constexpr const char* ProxyGroupTitle = "Настройка прокси для доступа в Интернет";
// The word of the group's title that explains itself when the mouse rests on it.
constexpr const char* ProxyWordBefore = "Настройка ";
// ProxyWordBefore must match, character for character, the part of ProxyGroupTitle before
// ProxyWord. Its width in the group's font is where eventFilter puts the hover area, so the title
// and these two must change together.
constexpr const char* ProxyWord = "прокси";
// The texts keep Windows line breaks; HintText turns them into plain ones before showing.
constexpr const char* ProxyExplanation =
    "Прокси – промежуточный компьютер, который является посредником между\r\nВашим компьютером и Интернетом. "
    "Через него проходят все Ваши обращения\r\nв Интернет. Прокси их обрабатывает, и результаты передает Вам.";
// Caption for a menu item whose detected proxy is an empty string.
constexpr const char* NoProxyCaption = "без прокси";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Hints keep the Windows line breaks of their texts; Qt wants plain ones.
QString HintText(const char* text)
{
    // For example, "a\r\nb" becomes "a\nb"; a text without "\r\n" comes back unchanged.
    return QString::fromUtf8(text).replace("\r\n", "\n");
}

// One entry of the proxy import menu. Its browser goes into the action's data, its name into the
// tooltip, and its theme icon is used when the desktop has one.
struct ProxyMenuItem {
    platform::Browser browser;
    const char* name;
    const char* objectName;
    const char* themeIcon;
    QChar badge; // drawn where the desktop theme has no icon for the browser
};

// All entries are added in this order, but PrepareProxyMenu shows only the System entry and the
// one for the detected default browser.
constexpr ProxyMenuItem ProxyMenuItems[] = {
    {platform::Browser::Firefox, "Mozilla Firefox", "miFirefox", "firefox", u'F'},
    {platform::Browser::Opera, "Opera", "miOpera", "opera", u'O'},
    {platform::Browser::Chrome, "Google Chrome", "miChrome", "google-chrome", u'C'},
    {platform::Browser::Safari, "Apple Safari", "miSafari", "safari", u'S'},
    {platform::Browser::System, "Internet Explorer", "miSystem", "preferences-system-network", u'*'},
};

// The tips as a document of their own lines, the links live.
void FillTips(QTextDocument& document, const std::vector<TipLine>& lines, const QColor& linkColor)
{
    // Cleared first so that showing the tips again after another failure replaces them rather than
    // appending.
    document.clear();
    QTextCursor cursor(&document);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A block break only between lines, so the document ends without an empty paragraph.
        if (i > 0)
            cursor.insertBlock();
        // LinkSpans splits a line into plain and link spans. Bold belongs to the whole line, so
        // every span of a bold line gets it.
        for (const TextSpan& span : LinkSpans(lines[i].Text)) {
            QTextCharFormat format;
            format.setFontWeight(lines[i].Bold ? QFont::Bold : QFont::Normal);
            if (span.Link) {
                // The anchor makes a click on the span reach reTipsAnchorClick; reTips does not
                // open links itself.
                format.setAnchor(true);
                format.setAnchorHref(Q(span.Text));
                format.setForeground(linkColor);
                format.setFontUnderline(true);
            }
            cursor.insertText(Q(span.Text), format);
        }
    }
}

} // namespace

TfmPathLoaderConnection::TfmPathLoaderConnection(Input input, QWidget* parent)
    : QDialog(parent), m_logic([&] {
          // Runs inside the member initialisation. m_logic is declared before m_input, so it is
          // built while input is still whole. The copy of Setup it gets carries the system proxy
          // from the detected ones.
          input.Setup.SystemProxy = input.Proxies.SystemProxy;
          return input.Setup;
      }()),
      m_input(std::move(input)), m_hintTime(DialogHintHidePause)
{
    setObjectName("fmPathLoaderConnection");
    setWindowTitle(Q(m_logic.Settings().Caption));
    BuildControls();
    PrepareProxyMenu();
}

TfmPathLoaderConnection::~TfmPathLoaderConnection()
{
    // Abandoning the attempt here keeps a late result from calling back into a dialog that no
    // longer exists.
    StopAttempt();
}

void TfmPathLoaderConnection::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the client height is exactly the sum of the fixed heights of the
    // panels on show, which is what PlaceOnScreen asks the logic for.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildStatus());
    layout->addWidget(BuildTips());
    layout->addWidget(BuildButtons());
    layout->addWidget(BuildProxy());

    // The timer is started by Execute only; its first tick starts the first attempt.
    tmrDelay = new QTimer(this);
    tmrDelay->setObjectName("tmrDelay");
    connect(tmrDelay, &QTimer::timeout, this, &TfmPathLoaderConnection::tmrDelayTimer);
}

QWidget* TfmPathLoaderConnection::BuildStatus()
{
    pnlStatus = new QWidget(this);
    pnlStatus->setObjectName("pnlStatus");
    pnlStatus->setFixedHeight(StatusHeight);
    imgStatus = new QLabel(pnlStatus);
    imgStatus->setObjectName("imgStatus");
    imgStatus->setGeometry(12, 8, 48, 48);
    lblStatus = new QLabel(pnlStatus);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setTextFormat(Qt::PlainText);
    // The label starts at 72 and leaves 12 on the right: 420 − 84 = 336 wide, ending at 408.
    lblStatus->setGeometry(72, 8, ClientWidth - 84, 48);
    lblStatus->setWordWrap(true);
    QFont statusFont = lblStatus->font();
    statusFont.setBold(true);
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.15);
    lblStatus->setFont(statusFont);
    return pnlStatus;
}

QWidget* TfmPathLoaderConnection::BuildTips()
{
    pnlTips = new QWidget(this);
    pnlTips->setObjectName("pnlTips");
    pnlTips->setFixedHeight(TipsHeight);
    auto* tipsLayout = new QVBoxLayout(pnlTips);
    tipsLayout->setContentsMargins(3, 0, 3, 0);
    reTips = new QTextBrowser(pnlTips);
    reTips->setObjectName("reTips");
    // Links are not followed by the browser widget: reTipsAnchorClick decides, because mail links
    // need the report added first.
    reTips->setOpenLinks(false);
    reTips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tipsLayout->addWidget(reTips);
    connect(reTips, &QTextBrowser::anchorClicked, this, &TfmPathLoaderConnection::reTipsAnchorClick);
    return pnlTips;
}

QWidget* TfmPathLoaderConnection::BuildButtons()
{
    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName("pnlButtons");
    pnlButtons->setFixedHeight(ButtonsHeight);
    auto* buttonsLayout = new QHBoxLayout(pnlButtons);
    buttonsLayout->addStretch();
    btnAbort = new QPushButton("Прервать", pnlButtons);
    btnAbort->setObjectName("btnAbort");
    btnRetry = new QPushButton("Попробовать снова", pnlButtons);
    btnRetry->setObjectName("btnRetry");
    for (QPushButton* button : {btnAbort, btnRetry}) {
        button->setMinimumWidth(140);
        // Neither button becomes the dialog's automatic default, so Enter does not press one that
        // has the focus.
        button->setAutoDefault(false);
        buttonsLayout->addWidget(button);
    }
    buttonsLayout->addStretch();
    connect(btnAbort, &QPushButton::clicked, this, &TfmPathLoaderConnection::btnAbortClick);
    connect(btnRetry, &QPushButton::clicked, this, &TfmPathLoaderConnection::btnRetryClick);
    return pnlButtons;
}

QWidget* TfmPathLoaderConnection::BuildProxy()
{
    pnlProxy = new QWidget(this);
    pnlProxy->setObjectName("pnlProxy");
    pnlProxy->setFixedHeight(ProxyHeight);
    auto* proxyLayout = new QVBoxLayout(pnlProxy);
    proxyLayout->setContentsMargins(8, 0, 8, 8);
    gbProxy = new QGroupBox(ProxyGroupTitle, pnlProxy);
    gbProxy->setObjectName("gbProxy");
    // Lets eventFilter answer the group's tooltip events with the explanation of the title's one
    // word.
    gbProxy->installEventFilter(this);
    proxyLayout->addWidget(gbProxy);
    auto* grid = new QGridLayout(gbProxy);
    grid->setVerticalSpacing(4);
    lblProxyServer = new QLabel("Сервер:порт", gbProxy);
    lblProxyServer->setObjectName("lblProxyServer");
    edtProxyServer = new QLineEdit(gbProxy);
    edtProxyServer->setObjectName("edtProxyServer");
    // An empty field means the system proxy; ProxyServerToUse and Proxy() keep it empty.
    edtProxyServer->setToolTip("Если не заполнено, берется системный прокси (из Internet Explorer)");
    btnProxyMenu = new QPushButton("...", gbProxy);
    btnProxyMenu->setObjectName("btnProxyMenu");
    btnProxyMenu->setToolTip("Импорт настроек прокси из браузера");
    btnProxyMenu->setFixedWidth(28);
    btnProxyMenu->setAutoDefault(false);
    lblProxyUser = new QLabel("Пользователь", gbProxy);
    lblProxyUser->setObjectName("lblProxyUser");
    edtProxyUser = new QLineEdit(gbProxy);
    edtProxyUser->setObjectName("edtProxyUser");
    lblProxyPassword = new QLabel("Пароль", gbProxy);
    lblProxyPassword->setObjectName("lblProxyPassword");
    edtProxyPassword = new QLineEdit(gbProxy);
    edtProxyPassword->setObjectName("edtProxyPassword");
    edtProxyPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(lblProxyServer, 0, 0);
    grid->addWidget(edtProxyServer, 0, 1);
    grid->addWidget(btnProxyMenu, 0, 2);
    grid->addWidget(lblProxyUser, 1, 0);
    grid->addWidget(edtProxyUser, 1, 1);
    grid->addWidget(lblProxyPassword, 2, 0);
    grid->addWidget(edtProxyPassword, 2, 1);
    connect(btnProxyMenu, &QPushButton::clicked, this, &TfmPathLoaderConnection::btnProxyMenuClick);
    return pnlProxy;
}

void TfmPathLoaderConnection::PrepareProxyMenu()
{
    pmProxy = new QMenu(this);
    pmProxy->setObjectName("pmProxy");
    // The hint is needed because the default browser's entry and the System entry may carry the
    // same proxy text.
    pmProxy->setToolTipsVisible(true); // two items may show the same proxy: the hint names the browser
    const platform::BrowserProxies& proxies = m_input.Proxies;
    for (const ProxyMenuItem& item : ProxyMenuItems) {
        const bool system = item.browser == platform::Browser::System;
        // Only the System entry has a proxy of its own; every browser entry shows DefaultProxy,
        // the one detected for the default browser.
        const std::string& proxy = system ? proxies.SystemProxy : proxies.DefaultProxy;
        QAction* action = pmProxy->addAction(QIcon::fromTheme(item.themeIcon, BrowserBadge(item.badge)),
                                             proxy.empty() ? QString(NoProxyCaption) : Q(proxy));
        action->setObjectName(item.objectName);
        // The browser is stored as an int and read back by pmProxyItemClick to pick the proxy.
        action->setData(static_cast<int>(item.browser));
        action->setToolTip(item.name);
        // If the default browser is System itself, a single entry stays visible.
        action->setVisible(system || item.browser == proxies.DefaultBrowser);
    }
    connect(pmProxy, &QMenu::triggered, this, &TfmPathLoaderConnection::pmProxyItemClick);
}

bool TfmPathLoaderConnection::Execute()
{
    // The fields are filled before the first attempt, because GetData reads the proxy from them.
    edtProxyServer->setText(Q(m_logic.InitialProxyServer(m_input.Proxy.Server)));
    edtProxyUser->setText(Q(m_input.Proxy.User));
    edtProxyPassword->setText(Q(m_input.Proxy.Password));
    // The mode is set before exec so that the window's size, place and buttons are right when it
    // first shows.
    EnterMode(ConnectionMode::Connecting);
    // QTimer::start takes milliseconds, so the count of the logic's delay is used as milliseconds.
    tmrDelay->start(static_cast<int>(m_logic.FirstAttemptDelay().count()));
    // exec returns Accepted only through DataReceived's accept(); Abort leaves the dialog open,
    // while closing it rejects.
    return exec() == QDialog::Accepted;
}

startup::ProxyValues TfmPathLoaderConnection::Proxy() const
{
    return {m_logic.ProxyServerToUse(edtProxyServer->text().toStdString()), edtProxyUser->text().toStdString(),
            edtProxyPassword->text().toStdString()};
}

std::string TfmPathLoaderConnection::ErrorMessage() const
{
    // After Abort the mode is Aborted, so closing then gives an empty message even if a failure
    // was shown before.
    return m_logic.Mode() == ConnectionMode::Error ? m_logic.ErrorMessage() : std::string();
}

void TfmPathLoaderConnection::EnterMode(ConnectionMode mode)
{
    // The logic changes first; every widget below reads its state from it.
    m_logic.EnterMode(mode);
    imgStatus->setPixmap(ModePicture(mode));
    lblStatus->setText(Q(m_logic.StatusText()));
    btnAbort->setVisible(m_logic.AbortVisible());
    btnRetry->setVisible(m_logic.RetryVisible());
    // A button hidden while the window is not active yet keeps the focus
    // unseen, and the keys go nowhere: the shown one takes it.
    if (QWidget* focused = focusWidget(); focused && !focused->isVisibleTo(this))
        (m_logic.RetryVisible() ? btnRetry : btnAbort)->setFocus();
    // The tips are filled before their panel is shown, so it never appears with the previous
    // failure's text.
    if (m_logic.TipsVisible())
        ShowTips();
    pnlTips->setVisible(m_logic.TipsVisible());
    pnlProxy->setVisible(m_logic.ProxyPanelVisible());
    const bool editable = m_logic.ProxyFieldsEnabled();
    for (QWidget* control : std::initializer_list<QWidget*>{lblProxyServer, edtProxyServer, lblProxyUser, edtProxyUser,
                                                          lblProxyPassword, edtProxyPassword, btnProxyMenu})
        control->setEnabled(editable);
    // Placed last, because the height depends on which panels were just shown or hidden.
    PlaceOnScreen();
}

void TfmPathLoaderConnection::ShowTips()
{
    FillTips(*reTips->document(), m_logic.Tips(), reTips->palette().color(QPalette::Link));
    reTips->moveCursor(QTextCursor::Start); // the failure itself first
}

// The dialog keeps its vertical centre as it grows or shrinks, inside the work area.
void TfmPathLoaderConnection::PlaceOnScreen()
{
    // The always-shown part is 64 + 44 = 108, and the tips and proxy panels are offered as 170 and
    // 118; the logic picks the total for the current mode.
    const int height = m_logic.ClientHeight(StatusHeight + ButtonsHeight, TipsHeight, ProxyHeight);
    const QRect workArea = screen()->availableGeometry();
    // move() places the window's frame, so the centre is the frame's too: the
    // client area's would drift down by the title bar at every change.
    // Keeping twice the centre, not a rounded one, lets the dialog come back
    // to the very pixel it left.
    if (m_centreTwice < 0)
        m_centreTwice = 2 * workArea.top() + workArea.height();
    const int outerHeight = height + FrameHeight();
    // Once shown, the left edge stays where it is; before that the dialog is centred: the work
    // area's centre x minus 210.
    const int left = isVisible() ? frameGeometry().left() : workArea.center().x() - ClientWidth / 2;
    setFixedSize(ClientWidth, height);
    // The top is kept so that the bottom stays inside the work area, and std::max is applied last,
    // so a dialog taller than the area is pinned to its top.
    const int top = std::max(
        workArea.top(), std::min((m_centreTwice - outerHeight) / 2, workArea.bottom() + 1 - outerHeight));
    // Remembered so that moveEvent can tell this move from one the window manager or the user
    // made.
    m_askedTops.insert(top);
    move(left, top);
}

// The title bar and borders: what the frame adds to the height, none before it shows.
int TfmPathLoaderConnection::FrameHeight() const
{
    // Before the first show the frame adds nothing, so the first placing centres the client area
    // alone.
    return isVisible() ? frameGeometry().height() - geometry().height() : 0;
}

// A place the dialog never asked for is the trader's (or the window
// manager's): the centre kept from now on is the one it has there.
void TfmPathLoaderConnection::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    const int top = frameGeometry().top();
    // Moves before the dialog shows, and reports of tops PlaceOnScreen asked for, leave the kept
    // centre alone.
    if (!isVisible() || m_askedTops.contains(top))
        return;
    // The height is the one set last: a late report may still carry an older one.
    m_centreTwice = 2 * top + minimumHeight() + FrameHeight();
    // The asked tops belonged to the old centre; from here only new requests count.
    m_askedTops.clear();
}

DirectoryRequest TfmPathLoaderConnection::GetData() const
{
    DirectoryRequest request;
    request.Endpoints = m_logic.Settings().Endpoints;
    request.SoftwareID = m_logic.Settings().SoftwareID;
    request.MenuID = m_logic.Settings().MenuID;
    // The proxy is read from the fields at each attempt, so a retry after editing them uses the
    // new values.
    const startup::ProxyValues proxy = Proxy();
    request.Transport.proxy = {proxy.Server, proxy.User, proxy.Password};
    request.Transport.extraCaFile = m_input.CAFile;
    return request;
}

void TfmPathLoaderConnection::StartAttempt()
{
    // Cleared so that an answer from an earlier attempt cannot stay behind after this one.
    m_menuList.clear();
    m_pathList.clear();
    m_logic.StartAttempt();
    m_inProcess = true;
    m_attempt = std::make_unique<platform::BackgroundAttempt>(this);
    m_attempt->Run<DirectoryOutcome>(
        [request = GetData()](const platform::BackgroundAttempt& attempt) {
            return AskDirectory(request, attempt.Token());
        },
        [this](const DirectoryOutcome& outcome) {
            switch (outcome.kind) {
            case DirectoryOutcome::Kind::Answered:
                DataReceived(outcome.Menu, outcome.Paths);
                break;
            case DirectoryOutcome::Kind::Failed:
                ErrorReceived(outcome.ErrorMessage, outcome.ErrorCode);
                break;
            case DirectoryOutcome::Kind::Abandoned:
                // An abandoned attempt changes nothing: the mode set by Abort or by closing stays.
                break;
            }
        },
        [this](const service::FailureReport& report) { ErrorReceived(report.Text, static_cast<int>(report.Code)); });
}

// Nothing of an abandoned attempt reaches the dialog, and its transfer stops.
void TfmPathLoaderConnection::StopAttempt()
{
    // Stopping the timer keeps a first attempt that has not started yet from starting after Abort
    // or closing.
    tmrDelay->stop();
    if (m_attempt)
        m_attempt->Abandon();
    m_attempt.reset();
    m_inProcess = false;
}

void TfmPathLoaderConnection::DataReceived(std::string menu, std::string paths)
{
    m_inProcess = false;
    m_menuList = std::move(menu);
    m_pathList = std::move(paths);
    // done(Accepted) skips StopAttempt, because this attempt has already finished.
    accept();
}

void TfmPathLoaderConnection::ErrorReceived(const std::string& message, int code)
{
    m_inProcess = false;
    // The logic records the message and code first, so that EnterMode shows this failure's status
    // text and tips.
    m_logic.Fail(message, code);
    EnterMode(ConnectionMode::Error);
}

void TfmPathLoaderConnection::done(int result)
{
    // Every other way of closing (Esc, the window's close button, reject) stops any attempt still
    // running.
    if (result != QDialog::Accepted)
        StopAttempt();
    QDialog::done(result);
}

void TfmPathLoaderConnection::btnAbortClick()
{
    StopAttempt();
    EnterMode(ConnectionMode::Aborted);
}

void TfmPathLoaderConnection::btnRetryClick()
{
    // Connecting is entered before the attempt starts, so the status and buttons change before the
    // request is sent.
    EnterMode(ConnectionMode::Connecting);
    StartAttempt();
}

void TfmPathLoaderConnection::tmrDelayTimer()
{
    // The timer serves once: stopped before the attempt so it does not tick again.
    tmrDelay->stop();
    StartAttempt();
}

void TfmPathLoaderConnection::btnProxyMenuClick()
{
    pmProxy->popup(QCursor::pos());
}

void TfmPathLoaderConnection::pmProxyItemClick(QAction* item)
{
    // Every entry other than System takes DefaultProxy, matching the captions PrepareProxyMenu
    // gave them.
    const bool system = item->data().toInt() == static_cast<int>(platform::Browser::System);
    edtProxyServer->setText(Q(system ? m_input.Proxies.SystemProxy : m_input.Proxies.DefaultProxy));
}

void TfmPathLoaderConnection::reTipsAnchorClick(const QUrl& link)
{
    const QString text = link.toString();
    // Case-insensitive, so "MAILTO:" links get the report too; other links go to the desktop's
    // handler unchanged.
    if (!text.startsWith("mailto:", Qt::CaseInsensitive)) {
        QDesktopServices::openUrl(link);
        return;
    }
    const std::string now =
        QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
    const std::string program = platform::ExecutableBaseName(platform::ExecutablePath());
    // The logic builds the mail link with the report from the current time, the program's name and
    // the failure it holds.
    const std::string mail = m_logic.MailLinkWithReport(text.toStdString(), now, program);
    // TolerantMode accepts the characters the built link may carry without strict encoding.
    QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(mail), QUrl::TolerantMode));
}

// The group explains what a proxy is while the mouse rests on that word of its title.
bool TfmPathLoaderConnection::eventFilter(QObject* watched, QEvent* event)
{
    // Only the group's tooltip events are handled here; everything else goes on as usual.
    if (watched != gbProxy || event->type() != QEvent::ToolTip)
        return QDialog::eventFilter(watched, event);
    QStyleOptionGroupBox option;
    option.initFrom(gbProxy);
    option.text = gbProxy->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    // The style gives where the title is drawn, so the word's place follows the desktop theme.
    const QRect title = gbProxy->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, gbProxy);
    const QFontMetrics metrics(gbProxy->font());
    // From the title's left edge plus the width of the text before the word, as wide as the word
    // itself.
    const QRect word(title.left() + metrics.horizontalAdvance(ProxyWordBefore), title.top(),
                     metrics.horizontalAdvance(ProxyWord), title.height());
    auto* help = static_cast<QHelpEvent*>(event);
    if (word.contains(help->pos()))
        QToolTip::showText(help->globalPos(), HintText(ProxyExplanation), gbProxy, word, platform::HintHidePause());
    else
        QToolTip::hideText();
    // Consumed in both branches, so the group never shows a tooltip of its own.
    return true;
}

} // namespace ardvion::directory
