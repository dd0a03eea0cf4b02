/*
 * Drives the login dialog through a widget test harness, with a fake certificate listing and an
 * UnavailableSigner, to check what each login mode enables, focuses and clears. Each test fills
 * ListedCertificates before Show, which builds the dialog and waits until it reports a login mode.
 * The refresh button lists again through the same shared fake, so the tests can change its entries
 * and count its listings afterwards. Child finds controls by object name and throws when one is
 * missing. The last test paints certificate entries with the combo's own delegate into images,
 * then counts runs of dark pixel rows to check wrapping and vertical centring.
 */
#include "login/certificate_combo.h"
#include "login/client_login_dialog.h"

#include "recorded_messages.h"
#include "ui_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ardvion::login {
namespace {

using test_support::ProcessUntil;

// The single placeholder entry the tests expect when the listing returns nothing. It is compared
// byte for byte, including the trailing space.
constexpr const char* NoCertificatesText =
    "Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить ";
// Long enough that the certificate delegate must wrap it onto two lines at the combo's width,
// which the wrapping test relies on.
constexpr const char* LongDisplayName =
    "Петров Андрей Викторович (ООО «Металлоторг») на период с 01.02.2024 по 31.01.2026 УЦ учебной биржи";

// The certificates a machine holds, as the signature module would list them.
class ListedCertificates : public CertificateListing {
public:
    // Returned as they are by each listing. Tests set them before Show, or before clicking
    // refresh.
    std::vector<CertificateEntry> entries;
    // When set, every listing throws instead of returning entries, so the dialog's error entry can
    // be checked.
    bool fails = false;
    // Incremented before the failure check, so failed listings are counted too. The first test
    // uses it to tell that showing the dialog lists once and that refresh lists again.
    int listings = 0;

    std::vector<CertificateEntry> ContainersWithCertificates() override
    {
        ++listings;
        if (fails)
            throw std::runtime_error("Криптопровайдер не отвечает");
        return entries;
    }
};

// Carries CryptoServiceProviderType, the type for which the tests expect the dialog to ask for a
// key password.
const CertificateEntry CryptoServiceCertificate{LongDisplayName, CryptoServiceProviderType, "Omnisel", "17"};
// The tests expect no key password to be asked for this entry once it is chosen.
const CertificateEntry ProviderContainer{"le-3f2a9c", 75, "Provider CSP", "\\\\.\\REGISTRY\\le-3f2a9c"};

// Each test gets a fresh fake listing and a message recorder, and no dialog until Show is called.
class LoginDialogTest : public test_support::WidgetTest {
protected:
    test_support::RecordedMessages messages;
    // Shared with the dialog, so a test can still change entries and read listings after the
    // dialog has been built.
    std::shared_ptr<ListedCertificates> certificates = std::make_shared<ListedCertificates>();
    std::unique_ptr<TfmClientLogin> dialog;

    // Shows the dialog as the login does and waits for its first activation.
    TfmClientLogin& Show()
    {
        // Each call replaces any earlier dialog. The listing is the fixture's shared fake, and the
        // signer cannot sign.
        dialog =
            std::make_unique<TfmClientLogin>(LoginConnection{"{APP}", "1.0.0.1", "http://127.0.0.1:9", {}, {}},
                                             certificates, std::make_shared<UnavailableSigner>());
        dialog->show();
        // The mode stays lmUndefined until the dialog's first activation sets it, so a defined
        // mode shows that the initial listing has run. EXPECT rather than ASSERT lets the test go
        // on to its own checks even after a time-out.
        EXPECT_TRUE(ProcessUntil([&] { return dialog->LoginMode() != TLoginMode::lmUndefined; }));
        return *dialog;
    }

    // Throws std::logic_error naming the control, so a renamed or missing control stops the test
    // with that name instead of dereferencing null.
    template <class Widget> Widget& Child(const char* objectName)
    {
        auto* widget = dialog->findChild<Widget*>(objectName);
        if (!widget)
            throw std::logic_error(std::string("no control ") + objectName);
        return *widget;
    }

    QComboBox& Certificates() { return Child<QComboBox>("ComboBoxLoginByEDSCertificateID"); }
    QLineEdit& UserName() { return Child<QLineEdit>("EditLoginByPasswordUserName"); }
    QLineEdit& Password() { return Child<QLineEdit>("EditLoginByPasswordUserPassword"); }
    QLineEdit& KeyPassword() { return Child<QLineEdit>("EditLoginByEDSCertificatePassword"); }
    QPushButton& LoginButton() { return Child<QPushButton>("ButtonLogin"); }
    // The field and its label must both be unhidden for the password to count as shown.
    bool KeyPasswordShown()
    {
        return !KeyPassword().isHidden() && !Child<QLabel>("LabelLoginByEDSCertificatePassword").isHidden();
    }
    // A panel counts as bevelled when it has any frame shape. The tests expect only the active
    // mode's panel to have one.
    bool Bevelled(const char* panel) { return Child<QFrame>(panel).frameShape() != QFrame::NoFrame; }
};

TEST_F(LoginDialogTest, OpensInSignatureModeAndOffersToStartTheCryptoServiceWhenNothingIsListed)
{
    Show();
    EXPECT_EQ(dialog->LoginMode(), TLoginMode::lmEDS);
    // Showing the dialog lists certificates exactly once.
    EXPECT_EQ(certificates->listings, 1);
    EXPECT_TRUE(Child<QRadioButton>("RadioButtonLoginByEDS").isChecked());
    ASSERT_EQ(Certificates().count(), 1);
    EXPECT_EQ(Certificates().currentText().toStdString(), NoCertificatesText);
    // The placeholder is shown but cannot be chosen, so focus goes to the refresh button and login
    // stays off.
    EXPECT_FALSE(Certificates().isEnabled());
    EXPECT_EQ(dialog->focusWidget(), &Child<QPushButton>("ButtonRefreshCertificateList"));
    EXPECT_FALSE(UserName().isEnabled());
    EXPECT_FALSE(Password().isEnabled());
    EXPECT_FALSE(KeyPasswordShown());
    EXPECT_FALSE(LoginButton().isEnabled());
    EXPECT_TRUE(Bevelled("PanelLoginByEDS"));
    EXPECT_FALSE(Bevelled("PanelLoginByPassword"));

    // A certificate that turns up later is found by the refresh button.
    certificates->entries = {ProviderContainer};
    // Refresh lists again through the same fake. A single entry is chosen at once, and since it
    // asks no key password, login becomes possible immediately.
    Child<QPushButton>("ButtonRefreshCertificateList").click();
    EXPECT_EQ(certificates->listings, 2);
    EXPECT_TRUE(Certificates().isEnabled());
    EXPECT_EQ(Certificates().currentText().toStdString(), ProviderContainer.ContainerName);
    EXPECT_TRUE(LoginButton().isEnabled());
}

TEST_F(LoginDialogTest, ChoosingACertificateAsksForTheKeyPasswordOnlyForTheCryptoService)
{
    // One certificate is chosen at once.
    certificates->entries = {CryptoServiceCertificate};
    Show();
    EXPECT_EQ(Certificates().currentIndex(), 0);
    EXPECT_TRUE(KeyPasswordShown());
    EXPECT_EQ(dialog->focusWidget(), &KeyPassword());
    EXPECT_FALSE(LoginButton().isEnabled());
    // A key password made only of blanks does not count. " 1234 " does, because its content is not
    // blank.
    KeyPassword().setText("   ");
    EXPECT_FALSE(LoginButton().isEnabled());
    KeyPassword().setText(" 1234 ");
    EXPECT_TRUE(LoginButton().isEnabled());

    // Of several, none is chosen until the trader chooses.
    certificates->entries = {CryptoServiceCertificate, ProviderContainer};
    // With two entries nothing is chosen (index -1), and the key password typed for the earlier
    // choice is cleared.
    Child<QPushButton>("ButtonRefreshCertificateList").click();
    EXPECT_EQ(Certificates().count(), 2);
    EXPECT_EQ(Certificates().currentIndex(), -1);
    EXPECT_TRUE(KeyPassword().text().isEmpty());
    EXPECT_FALSE(KeyPasswordShown());
    EXPECT_FALSE(LoginButton().isEnabled());

    Certificates().setCurrentIndex(1);  // a provider's container opens without a password
    EXPECT_FALSE(KeyPasswordShown());
    EXPECT_TRUE(LoginButton().isEnabled());
    // Choosing the crypto-service entry shows the key password again and turns login off until one
    // is typed.
    Certificates().setCurrentIndex(0);
    EXPECT_TRUE(KeyPasswordShown());
    EXPECT_FALSE(LoginButton().isEnabled());
    KeyPassword().setText("1234");
    EXPECT_TRUE(LoginButton().isEnabled());
    // Going back to the provider's container forgets the typed key password.
    Certificates().setCurrentIndex(1);
    EXPECT_TRUE(KeyPassword().text().isEmpty());
}

TEST_F(LoginDialogTest, SwitchingModesClearsWhatWasTypedAndChosen)
{
    certificates->entries = {ProviderContainer};
    Show();
    EXPECT_TRUE(LoginButton().isEnabled());

    // Leaving signature mode clears the certificate choice and disables the list, and focus moves
    // to the user name.
    Child<QRadioButton>("RadioButtonLoginByPassword").click();
    EXPECT_EQ(dialog->LoginMode(), TLoginMode::lmPassword);
    EXPECT_FALSE(Child<QRadioButton>("RadioButtonLoginByEDS").isChecked());
    EXPECT_EQ(Certificates().currentIndex(), -1);
    EXPECT_FALSE(Certificates().isEnabled());
    EXPECT_TRUE(UserName().isEnabled());
    EXPECT_EQ(dialog->focusWidget(), &UserName());
    EXPECT_TRUE(Bevelled("PanelLoginByPassword"));
    EXPECT_FALSE(Bevelled("PanelLoginByEDS"));
    EXPECT_FALSE(LoginButton().isEnabled());
    // A blank user name keeps login off even when a password has been typed.
    UserName().setText("  ");
    Password().setText("seller1");
    EXPECT_FALSE(LoginButton().isEnabled());
    UserName().setText("seller1");
    EXPECT_TRUE(LoginButton().isEnabled());

    // The ID-card needs nothing typed; its reader is shown in colour.
    Child<QRadioButton>("RadioButtonLoginByIDCard").click();
    // Switching to ID-card mode clears both typed fields and needs nothing typed to enable login.
    EXPECT_EQ(dialog->LoginMode(), TLoginMode::lmIDCard);
    EXPECT_TRUE(UserName().text().isEmpty());
    EXPECT_TRUE(Password().text().isEmpty());
    EXPECT_FALSE(UserName().isEnabled());
    EXPECT_TRUE(LoginButton().isEnabled());
    // In ID-card mode the coloured reader image is shown and the greyed one hidden. Back in
    // signature mode the coloured one is hidden again.
    EXPECT_FALSE(Child<QLabel>("ImageCardReader").isHidden());
    EXPECT_TRUE(Child<QLabel>("ImageCardReaderDisabled").isHidden());
    EXPECT_TRUE(Bevelled("PanelLoginByIDCard"));

    // Returning to signature mode re-enables the list without restoring the earlier choice, so
    // login stays off.
    Child<QRadioButton>("RadioButtonLoginByEDS").click();
    EXPECT_TRUE(Certificates().isEnabled());
    EXPECT_EQ(Certificates().currentIndex(), -1);
    EXPECT_FALSE(LoginButton().isEnabled());
    EXPECT_TRUE(Child<QLabel>("ImageCardReader").isHidden());
}

TEST_F(LoginDialogTest, AFailedListingIsShownInTheListAndTheDialogStays)
{
    certificates->fails = true;
    Show();
    // The listing's exception becomes the list's text instead of a message box, and the dialog
    // stays open.
    EXPECT_EQ(Certificates().currentText().toStdString(), "При поиске сертификатов возникла ошибка :(");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(dialog->isVisible());
    // The other modes still work.
    Child<QRadioButton>("RadioButtonLoginByIDCard").click();
    // The failed listing does not block ID-card mode, which needs no certificate.
    EXPECT_TRUE(LoginButton().isEnabled());
}

// The rows of an image that hold text: pixels darker than the background.
std::vector<int> TextRows(const QImage& image)
{
    // Each row is scanned left to right. Its index is recorded at the first pixel with gray below
    // 128, and the scan moves on to the next row. Indices come out ascending, and an all-white
    // image gives an empty vector.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Separate runs of consecutive rows: the lines of text.
int TextLines(const std::vector<int>& rows)
{
    // Counts the starts of runs. For example, rows {3,4,5,9,10} give 2 lines, because 9 is not
    // 5+1. An empty vector gives 0.
    int lines = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i] != rows[i - 1] + 1)
            ++lines;
    return lines;
}

TEST_F(LoginDialogTest, ACertificateEntryWrapsOntoAsManyLinesAsItNeedsAndIsCentred)
{
    certificates->entries = {CryptoServiceCertificate, ProviderContainer};
    Show();
    QComboBox& combo = Certificates();
    QAbstractItemDelegate* delegate = combo.itemDelegate();
    // ASSERT stops the test before the delegate's metrics are used if the combo has some other
    // delegate.
    ASSERT_NE(dynamic_cast<CertificateItemDelegate*>(delegate), nullptr);

    QStyleOptionViewItem option;
    // Initialised from the combo, so the delegate measures with the combo's font and palette.
    option.initFrom(&combo);
    option.state = QStyle::State_Enabled;
    const QModelIndex longEntry = combo.model()->index(0, 0);
    const QModelIndex shortEntry = combo.model()->index(1, 0);
    const QFontMetrics metrics(combo.font());
    // The text's lines and 5 pixels.
    const int lineHeight = delegate->sizeHint(option, shortEntry).height() - 5;
    EXPECT_GE(lineHeight, metrics.height());
    EXPECT_EQ(delegate->sizeHint(option, longEntry).height(), 2 * lineHeight + 5);

    for (const auto& [index, lines] : {std::pair{longEntry, 2}, std::pair{shortEntry, 1}}) {
        // Each entry is painted on white at its own hinted height and at the full combo width,
        // which the wrapping depends on.
        QImage image(combo.width(), delegate->sizeHint(option, index).height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        option.rect = image.rect();
        QPainter painter(&image);
        delegate->paint(&painter, option, index);
        painter.end();
        const std::vector<int> rows = TextRows(image);
        ASSERT_FALSE(rows.empty());
        // The long entry must show two separate runs of dark rows, and the short one a single run.
        EXPECT_EQ(TextLines(rows), lines);
        // Centred vertically: as much room above the text as below, give or take a pixel or two.
        EXPECT_NEAR(rows.front(), image.height() - 1 - rows.back(), 3);
    }

    // The list drops down as wide as the box, so the long entry keeps its two lines there.
    combo.showPopup();
    // The dropped list is as wide as the box, so entries wrap there exactly as they were measured
    // above.
    EXPECT_EQ(combo.view()->window()->width(), combo.width());
    combo.hidePopup();
}

}  // namespace
}  // namespace ardvion::login
