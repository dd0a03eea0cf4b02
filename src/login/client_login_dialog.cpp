/*
 * The login dialog: three stacked panels offer login with a signing certificate, with an ID card,
 * or with a user name and password, above the Login and Cancel buttons. The chosen mode decides
 * which controls are enabled and how they look, and every edit or selection reruns CheckData,
 * which enables Login from CanLogin over CurrentInput. m_isInEditMode holds those checks back
 * while the controls are cleared or refilled. Login builds the exchange for the mode and runs it
 * with StartLoginThread under a BackgroundAttempt; success accepts the dialog with its result,
 * while failure clears the password and shows the message.
 */
#include "login/client_login_dialog.h"

#include "core/trim.h"
#include "login/card_reader_picture.h"
#include "login/certificate_combo.h"
#include "platform/message_boxes.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace ardvion::login {

namespace {

// Maroon marks the mode captions; Silver is the background or text of the controls of a mode not
// chosen.
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor PasswordPanelColour(248, 236, 215);
const QColor SignaturePanelColour(192, 220, 192);

// The three texts the certificate list shows in place of containers; none of them carries index
// data, so SelectedCertificate finds no certificate while one of them is current.
constexpr const char* WaitForCertificatesText = "Подождите, мы выбираем подходящие сертификаты...";
constexpr const char* NoCertificatesText =
    "Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить ";
constexpr const char* CertificateListErrorText = "При поиске сертификатов возникла ошибка :(";

// Entries of the certificate list that stand for a container carry its index.
constexpr int CertificateIndexRole = Qt::UserRole;

// Inputs are sent trimmed; CurrentInput hands CanLogin the text as typed.
std::string TrimmedText(const QLineEdit* edit)
{
    return std::string(core::Trim(edit->text().toStdString()));
}

// Panels are placed by absolute geometry across the full dialog width; auto-filling the background
// is what makes the Window colour show.
QFrame* Panel(QWidget* parent, const char* name, const QColor& colour, int top, int height)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(0, top, TfmClientLogin::ClientWidth, height);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

// Every mode's radio button sits at the same spot at the top of its panel.
QRadioButton* ModeRadio(QFrame* panel, const char* name, const char* text)
{
    auto* radio = new QRadioButton(QString::fromUtf8(text), panel);
    radio->setObjectName(name);
    QFont font = radio->font();
    font.setBold(true);
    radio->setFont(font);
    QPalette palette = radio->palette();
    palette.setColor(QPalette::WindowText, Maroon);
    radio->setPalette(palette);
    radio->setGeometry(8, 6, TfmClientLogin::ClientWidth - 16, 20);
    return radio;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, QRect geometry, bool bold = true)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->setGeometry(geometry);
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, QRect geometry, bool masked)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        // The design masks with "*", whatever the style prefers.
        edit->setStyleSheet("lineedit-password-character: 42");
    }
    return edit;
}

// Sets both Base and Button, so the colour shows whichever of the two roles the widget is painted
// with.
void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
}

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Only the chosen mode's panel is raised; the others are drawn flat.
void SetBevel(QFrame* panel, bool bevelled)
{
    panel->setFrameStyle(bevelled ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    panel->setLineWidth(1);
}

}  // namespace

// Built at a fixed size and centred on the primary screen's available area; the certificate list
// is not filled here but once the dialog is shown.
TfmClientLogin::TfmClientLogin(LoginConnection connection, std::shared_ptr<CertificateListing> certificates,
                               std::shared_ptr<Signer> signer, QWidget* parent)
    : QDialog(parent), m_connection(std::move(connection)), m_certificateListing(std::move(certificates)),
      m_signer(std::move(signer))
{
    setObjectName("fmClientLogin");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);
    setFixedSize(ClientWidth, ClientHeight);
    BuildControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfmClientLogin::~TfmClientLogin()
{
    // A login still running is abandoned; its success and failure callbacks capture this dialog.
    if (m_attempt)
        m_attempt->Abandon();
}

void TfmClientLogin::BuildControls()
{
    // One group across the three panels, so that the radio buttons exclude each other.
    m_modeButtons = new QButtonGroup(this);
    BuildCertificatePanel();
    BuildIDCardPanel();
    BuildPasswordPanel();
    BuildButtons();
}

void TfmClientLogin::BuildCertificatePanel()
{
    PanelLoginByEDS = Panel(this, "PanelLoginByEDS", SignaturePanelColour, 0, CertificatePanelHeight);
    RadioButtonLoginByEDS = ModeRadio(PanelLoginByEDS, "RadioButtonLoginByEDS",
                                      "Вход с использованием средств ЭЦП (рекомендовано)");
    // Checked from the start, although the mode stays undefined until FormActivate.
    RadioButtonLoginByEDS->setChecked(true);
    LabelLoginByEDSCertificateID = Label(PanelLoginByEDS, "LabelLoginByEDSCertificateID",
                                         "Выберите сертификат из списка:", {24, 30, 352, 16});
    ComboBoxLoginByEDSCertificateID = new CertificateComboBox(PanelLoginByEDS);
    ComboBoxLoginByEDSCertificateID->setObjectName("ComboBoxLoginByEDSCertificateID");
    ComboBoxLoginByEDSCertificateID->setGeometry(24, 48, 352, 46);
    ComboBoxLoginByEDSCertificateID->setMaxVisibleItems(20);
    ButtonRefreshCertificateList = new QPushButton(PanelLoginByEDS);
    ButtonRefreshCertificateList->setObjectName("ButtonRefreshCertificateList");
    ButtonRefreshCertificateList->setGeometry(378, 48, 24, 46);
    ButtonRefreshCertificateList->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ButtonRefreshCertificateList->setToolTip(QString::fromUtf8("Обновить список сертификатов"));
    LabelLoginByEDSCertificatePassword = Label(PanelLoginByEDS, "LabelLoginByEDSCertificatePassword",
                                               "Пароль доступа к личному ключу:", {24, 106, 224, 16});
    EditLoginByEDSCertificatePassword =
        Edit(PanelLoginByEDS, "EditLoginByEDSCertificatePassword", {250, 103, 126, 21}, true);
    // The key password row shows only for a certificate that needs it (see
    // ComboBoxLoginByEDSCertificateIDChange).
    LabelLoginByEDSCertificatePassword->hide();
    EditLoginByEDSCertificatePassword->hide();

    m_modeButtons->addButton(RadioButtonLoginByEDS);
    connect(RadioButtonLoginByEDS, &QRadioButton::clicked, this, &TfmClientLogin::RadioButtonLoginByEDSClick);
    connect(ButtonRefreshCertificateList, &QPushButton::clicked, this,
            &TfmClientLogin::ButtonRefreshCertificateListClick);
    // Fires also while the list is cleared and refilled, which is why those steps raise
    // m_isInEditMode.
    connect(ComboBoxLoginByEDSCertificateID, &QComboBox::currentIndexChanged, this,
            &TfmClientLogin::ComboBoxLoginByEDSCertificateIDChange);
    connect(EditLoginByEDSCertificatePassword, &QLineEdit::textChanged, this, &TfmClientLogin::CheckData);
}

void TfmClientLogin::BuildIDCardPanel()
{
    PanelLoginByIDCard =
        Panel(this, "PanelLoginByIDCard", SignaturePanelColour, CertificatePanelHeight, IDCardPanelHeight);
    RadioButtonLoginByIDCard =
        ModeRadio(PanelLoginByIDCard, "RadioButtonLoginByIDCard", "Вход по ЭЦП ID-карты (рекомендовано)");
    ImageCardReader = new QLabel(PanelLoginByIDCard);
    ImageCardReader->setObjectName("ImageCardReader");
    // The coloured and the greyed picture share one place; AdjustInterface shows the coloured one
    // only while the ID-card mode is active.
    ImageCardReader->setPixmap(CardReaderPicture(true, 48));
    ImageCardReader->setGeometry(350, 4, 48, 48);
    ImageCardReaderDisabled = new QLabel(PanelLoginByIDCard);
    ImageCardReaderDisabled->setObjectName("ImageCardReaderDisabled");
    ImageCardReaderDisabled->setPixmap(CardReaderPicture(false, 48));
    ImageCardReaderDisabled->setGeometry(ImageCardReader->geometry());
    // Kept so that AdjustInterface can grey their text with the mode.
    m_idCardLabels = {
        Label(PanelLoginByIDCard, "LabelIDCardCheck", "Убедитесь, что:", {24, 32, 300, 16}),
        Label(PanelLoginByIDCard, "LabelIDCardReader", "- считывающее устройство подключено;",
              {24, 50, 320, 16}, false),
        Label(PanelLoginByIDCard, "LabelIDCardInserted",
              "- ID-карта вставлена или находится рядом со считывателем", {24, 68, 376, 16}, false),
        Label(PanelLoginByIDCard, "LabelIDCardContactless",
              "(при поддержке бесконтактного способа обмена информацией)", {24, 86, 376, 32}, false),
    };
    // Indented under the line above by the width of 25 blanks, and wrapped
    // where the font is too wide for one line.
    QLabel* contactless = m_idCardLabels.back();
    QFont italic = contactless->font();
    italic.setItalic(true);
    contactless->setFont(italic);
    const int indent = QFontMetrics(italic).horizontalAdvance(QString(25, ' '));
    // Its width is what the dialog leaves after the 24-pixel left margin, the indent and 8 pixels
    // at the right edge.
    contactless->setGeometry(24 + indent, 86, ClientWidth - 8 - 24 - indent, 32);
    contactless->setWordWrap(true);
    contactless->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_modeButtons->addButton(RadioButtonLoginByIDCard);
    connect(RadioButtonLoginByIDCard, &QRadioButton::clicked, this,
            &TfmClientLogin::RadioButtonLoginByIDCardClick);
}

void TfmClientLogin::BuildPasswordPanel()
{
    PanelLoginByPassword = Panel(this, "PanelLoginByPassword", PasswordPanelColour,
                                 CertificatePanelHeight + IDCardPanelHeight, PasswordPanelHeight);
    RadioButtonLoginByPassword = ModeRadio(PanelLoginByPassword, "RadioButtonLoginByPassword",
                                           "Вход по логину и паролю (устаревший метод)");
    // Labels that never change are not kept in members.
    Label(PanelLoginByPassword, "LabelLoginByPasswordUserName", "Имя пользователя:", {24, 28, 170, 14});
    EditLoginByPasswordUserName =
        Edit(PanelLoginByPassword, "EditLoginByPasswordUserName", {24, 42, 170, 21}, false);
    Label(PanelLoginByPassword, "LabelLoginByPasswordUserPassword", "Пароль:", {206, 28, 170, 14});
    EditLoginByPasswordUserPassword =
        Edit(PanelLoginByPassword, "EditLoginByPasswordUserPassword", {206, 42, 170, 21}, true);

    m_modeButtons->addButton(RadioButtonLoginByPassword);
    connect(RadioButtonLoginByPassword, &QRadioButton::clicked, this,
            &TfmClientLogin::RadioButtonLoginByPasswordClick);
    // Both edits rerun CheckData on every change of their text.
    for (QLineEdit* edit : {EditLoginByPasswordUserName, EditLoginByPasswordUserPassword})
        connect(edit, &QLineEdit::textChanged, this, &TfmClientLogin::CheckData);
}

void TfmClientLogin::BuildButtons()
{
    // The buttons take what ClientHeight leaves below the three panels.
    const int buttonsTop = CertificatePanelHeight + IDCardPanelHeight + PasswordPanelHeight;
    PanelButtons = new QFrame(this);
    PanelButtons->setObjectName("PanelButtons");
    PanelButtons->setGeometry(0, buttonsTop, ClientWidth, ClientHeight - buttonsTop);
    auto* bevel = new QFrame(PanelButtons);
    bevel->setObjectName("BevelButtons");
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setGeometry(0, 0, ClientWidth, 2);
    ButtonLogin = new QPushButton(QString::fromUtf8("Войти в торговую систему"), PanelButtons);
    ButtonLogin->setObjectName("ButtonLogin");
    ButtonLogin->setGeometry(112, 12, 190, 28);
    ButtonLogin->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    ButtonLogin->setLayoutDirection(Qt::RightToLeft);  // the icon on the right
    ButtonLogin->setDefault(true);
    // Stays disabled until CheckData finds the input complete.
    ButtonLogin->setEnabled(false);
    ButtonCancel = new QPushButton(QString::fromUtf8("Отмена"), PanelButtons);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(310, 12, 90, 28);
    ButtonCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    connect(ButtonLogin, &QPushButton::clicked, this, &TfmClientLogin::ButtonLoginClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TfmClientLogin::ButtonCancelClick);
}

void TfmClientLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once the window is up, so that the waiting entry shows.
    if (m_loginMode == TLoginMode::lmUndefined)
        QTimer::singleShot(0, this, &TfmClientLogin::FormActivate);
}

// Runs only once: the mode leaves lmUndefined here, so later show events and a second queued call
// return at once. The certificate mode's look is set before listing, so the list's enabled state
// follows it.
void TfmClientLogin::FormActivate()
{
    if (m_loginMode != TLoginMode::lmUndefined)
        return;
    m_loginMode = TLoginMode::lmEDS;
    AdjustInterface();
    RefreshCertificateList();
}

void TfmClientLogin::RadioButtonLoginByEDSClick()
{
    SetMode(TLoginMode::lmEDS);
}

void TfmClientLogin::RadioButtonLoginByIDCardClick()
{
    SetMode(TLoginMode::lmIDCard);
}

void TfmClientLogin::RadioButtonLoginByPasswordClick()
{
    SetMode(TLoginMode::lmPassword);
}

void TfmClientLogin::SetMode(TLoginMode mode)
{
    // Clicking the mode already chosen changes nothing, so what was typed stays.
    if (mode == m_loginMode)
        return;
    RadioButtonLoginByEDS->setChecked(mode == TLoginMode::lmEDS);
    RadioButtonLoginByIDCard->setChecked(mode == TLoginMode::lmIDCard);
    RadioButtonLoginByPassword->setChecked(mode == TLoginMode::lmPassword);
    m_loginMode = mode;
    AdjustInterface();
}

void TfmClientLogin::AdjustInterface()
{
    // LookOf gives, for the mode, which controls are enabled, whether the ID card is active and
    // which panel is raised.
    const ModeLook look = LookOf(m_loginMode);
    EditLoginByPasswordUserName->setEnabled(look.PasswordEditsEnabled);
    EditLoginByPasswordUserPassword->setEnabled(look.PasswordEditsEnabled);
    EditLoginByEDSCertificatePassword->setEnabled(look.CertificateControlsEnabled);
    ButtonRefreshCertificateList->setEnabled(look.CertificateControlsEnabled);
    ComboBoxLoginByEDSCertificateID->setEnabled(look.CertificateControlsEnabled);

    // Switching modes forgets what was typed and chosen.
    m_isInEditMode = true;
    EditLoginByPasswordUserName->clear();
    EditLoginByPasswordUserPassword->clear();
    // The handler is then called directly, whether or not the index really changed; each clear's
    // own CheckData returns at once while m_isInEditMode is set, and CheckData runs once after.
    ComboBoxLoginByEDSCertificateID->setCurrentIndex(-1);
    ComboBoxLoginByEDSCertificateIDChange();
    m_isInEditMode = false;
    CheckData();

    // Enabled controls get the dialog's own Base colour back, disabled ones Silver.
    const QColor window = palette().color(QPalette::Base);
    for (QWidget* edit : {static_cast<QWidget*>(EditLoginByPasswordUserName),
                          static_cast<QWidget*>(EditLoginByPasswordUserPassword)})
        SetBackground(edit, look.PasswordEditsEnabled ? window : Silver);
    for (QWidget* control : {static_cast<QWidget*>(EditLoginByEDSCertificatePassword),
                             static_cast<QWidget*>(ComboBoxLoginByEDSCertificateID)})
        SetBackground(control, look.CertificateControlsEnabled ? window : Silver);
    for (QLabel* label : m_idCardLabels)
        SetTextColour(label, look.IDCardActive ? palette().color(QPalette::WindowText) : Silver);
    ImageCardReader->setVisible(look.IDCardActive);
    ImageCardReaderDisabled->setVisible(!look.IDCardActive);
    SetBevel(PanelLoginByEDS, look.Bevelled == LoginPanel::Certificate);
    SetBevel(PanelLoginByIDCard, look.Bevelled == LoginPanel::IDCard);
    SetBevel(PanelLoginByPassword, look.Bevelled == LoginPanel::Password);
    // Only the password mode takes focus here; the certificate mode focuses the key password when
    // a certificate that needs one is selected.
    if (m_loginMode == TLoginMode::lmPassword)
        EditLoginByPasswordUserName->setFocus();
}

void TfmClientLogin::CheckData()
{
    // While controls are being reset the Login button is left as it is; the caller reruns the
    // check afterwards.
    if (m_isInEditMode)
        return;
    ButtonLogin->setEnabled(CanLogin(CurrentInput()));
}

LoginInput TfmClientLogin::CurrentInput() const
{
    // The key password counts only while its edit is shown.
    return {m_loginMode,
            m_isLoginInProcess,
            EditLoginByPasswordUserName->text().toStdString(),
            EditLoginByPasswordUserPassword->text().toStdString(),
            SelectedCertificate() != nullptr,
            !EditLoginByEDSCertificatePassword->isHidden(),
            EditLoginByEDSCertificatePassword->text().toStdString()};
}

void TfmClientLogin::ButtonRefreshCertificateListClick()
{
    RefreshCertificateList();
}

void TfmClientLogin::RefreshCertificateList()
{
    try {
        ListCertificates();
    } catch (const std::exception&) {
        // A failing listing replaces the list with the error text, which selects no certificate.
        ComboBoxLoginByEDSCertificateID->clear();
        ComboBoxLoginByEDSCertificateID->addItem(QString::fromUtf8(CertificateListErrorText));
        ComboBoxLoginByEDSCertificateID->setCurrentIndex(0);
        // ListCertificates raises the flag before listing and a throw leaves it raised; without
        // clearing it, CheckData would return at once.
        m_isInEditMode = false;
        CheckData();
    }
}

void TfmClientLogin::ListCertificates()
{
    auto* combo = ComboBoxLoginByEDSCertificateID;
    // Emptied before the box changes, so no entry's index can point at an earlier listing.
    m_certificatesList.clear();
    m_isInEditMode = true;
    EditLoginByEDSCertificatePassword->clear();
    combo->clear();
    combo->addItem(QString::fromUtf8(WaitForCertificatesText));
    combo->setCurrentIndex(0);
    combo->setEnabled(false);
    // Listing may take a while on this thread: the waiting text is painted now,
    // without letting other events in while the list is half made.
    combo->repaint();

    // May throw; RefreshCertificateList catches it.
    m_certificatesList = m_certificateListing->ContainersWithCertificates();
    combo->clear();
    for (std::size_t i = 0; i < m_certificatesList.size(); ++i)
        combo->addItem(QString::fromStdString(m_certificatesList[i].ContainerName), static_cast<int>(i));
    m_isInEditMode = false;

    if (!m_certificatesList.empty()) {
        // The list is filled in every mode, but the box is enabled only in the certificate mode
        // with no login running.
        combo->setEnabled(m_loginMode == TLoginMode::lmEDS && !m_isLoginInProcess);
        // A single certificate is selected at once; with two or more the index stays -1, so the
        // trader must choose one before Login is enabled.
        combo->setCurrentIndex(m_certificatesList.size() == 1 ? 0 : -1);
        // Called directly so the key password row follows the selection even when the index did
        // not change.
        ComboBoxLoginByEDSCertificateIDChange();
    } else {
        // With no containers the hint points at the refresh button, which takes focus.
        combo->addItem(QString::fromUtf8(NoCertificatesText));
        combo->setCurrentIndex(0);
        ButtonRefreshCertificateList->setFocus();
        CheckData();
    }
}

const CertificateEntry* TfmClientLogin::SelectedCertificate() const
{
    const QVariant index = ComboBoxLoginByEDSCertificateID->currentData(CertificateIndexRole);
    // Invalid when nothing is selected or the current entry is one of the texts without index
    // data.
    if (!index.isValid())
        return nullptr;
    const auto at = static_cast<std::size_t>(index.toInt());
    return at < m_certificatesList.size() ? &m_certificatesList[at] : nullptr;
}

void TfmClientLogin::ComboBoxLoginByEDSCertificateIDChange()
{
    const CertificateEntry* entry = SelectedCertificate();
    if (!entry) {
        EditLoginByEDSCertificatePassword->hide();
        EditLoginByEDSCertificatePassword->setEnabled(false);
        LabelLoginByEDSCertificatePassword->hide();
        CheckData();
        return;
    }
    // Saved and restored, since this runs both inside a caller's reset and on its own.
    const bool wasInEditMode = m_isInEditMode;
    m_isInEditMode = true;
    const bool needsPassword = NeedsKeyPassword(*entry);
    // A password typed for the previous certificate is dropped when the newly chosen one needs
    // none; it stays when both need one.
    if (!EditLoginByEDSCertificatePassword->isHidden() && !needsPassword)
        EditLoginByEDSCertificatePassword->clear();
    EditLoginByEDSCertificatePassword->setVisible(needsPassword);
    EditLoginByEDSCertificatePassword->setEnabled(needsPassword);
    LabelLoginByEDSCertificatePassword->setVisible(needsPassword);
    if (needsPassword)
        EditLoginByEDSCertificatePassword->setFocus();
    m_isInEditMode = wasInEditMode;
    // Returns at once while a caller's reset still holds m_isInEditMode.
    CheckData();
}

void TfmClientLogin::SetLoginInProcess(bool inProcess)
{
    // Also read by CurrentInput and ListCertificates, so a running login keeps Login and the
    // certificate box disabled.
    m_isLoginInProcess = inProcess;
    // The mode cannot change under a running login: the ID-card panel is held too.
    for (QFrame* panel : {PanelLoginByEDS, PanelLoginByIDCard, PanelLoginByPassword})
        panel->setEnabled(!inProcess);
    CheckData();
}

LoginExchange TfmClientLogin::ExchangeOfMode() const
{
    // Each exchange captures copies of the connection, the trimmed inputs and the chosen container
    // as they stand at the click, so editing the controls cannot change a login already running.
    // An undefined mode yields an empty exchange.
    switch (m_loginMode) {
    case TLoginMode::lmPassword:
        return [connection = m_connection, userName = TrimmedText(EditLoginByPasswordUserName),
                password = TrimmedText(EditLoginByPasswordUserPassword)](service::ILogin& service) {
            return PasswordLogin(service, connection, userName, password);
        };
    case TLoginMode::lmEDS:
        return [connection = m_connection, signer = m_signer, container = *SelectedCertificate(),
                keyPassword = TrimmedText(EditLoginByEDSCertificatePassword)](service::ILogin& service) {
            return SignatureLogin(service, connection, *signer, container, keyPassword);
        };
    case TLoginMode::lmIDCard:
        return [connection = m_connection, signer = m_signer](service::ILogin& service) {
            return IDCardLogin(service, connection, *signer);
        };
    case TLoginMode::lmUndefined:
        break;
    }
    return {};
}

void TfmClientLogin::ButtonLoginClick()
{
    // Checked again at the click before anything starts.
    if (!CanLogin(CurrentInput()))
        return;
    SetLoginInProcess(true);
    // Any earlier result is dropped before a new attempt.
    m_result = {};
    m_attempt = std::make_unique<platform::BackgroundAttempt>(this);
    StartLoginThread(*m_attempt, m_connection, ExchangeOfMode(),
                     {[this](const LoginResult& result) { LoginSucceeded(result); },
                      [this](const service::FailureReport& report) { LoginFailed(report); }});
}

void TfmClientLogin::LoginSucceeded(const LoginResult& result)
{
    // The attempt is released and the controls restored before the result is stored and the dialog
    // accepted, so Result holds it once exec returns.
    m_attempt.reset();
    SetLoginInProcess(false);
    m_result = result;
    accept();
}

void TfmClientLogin::LoginFailed(const service::FailureReport& report)
{
    m_attempt.reset();
    SetLoginInProcess(false);
    // Only the secret is cleared after a failure; the user name and the chosen certificate stay
    // for another try.
    if (m_loginMode == TLoginMode::lmPassword) {
        EditLoginByPasswordUserPassword->clear();
        EditLoginByPasswordUserPassword->setFocus();
    } else if (m_loginMode == TLoginMode::lmEDS && !EditLoginByEDSCertificatePassword->isHidden()) {
        EditLoginByEDSCertificatePassword->clear();
        EditLoginByEDSCertificatePassword->setFocus();
    }
    platform::Messages().Inform(this, QString::fromStdString(report.Message()), windowTitle());
}

void TfmClientLogin::ButtonCancelClick()
{
    reject();
}

// Cancel, Escape and closing the window all come here: a running login is abandoned and the
// controls restored before the dialog closes.
void TfmClientLogin::reject()
{
    if (m_isLoginInProcess) {
        if (m_attempt)
            m_attempt->Abandon();
        m_attempt.reset();
        SetLoginInProcess(false);
    }
    QDialog::reject();
}

}  // namespace ardvion::login
