#pragma once

#include "login/certificate_listing.h"
#include "login/login_exchanges.h"
#include "login/login_logic.h"
#include "login/login_thread.h"
#include "login/signer.h"
#include "platform/background_attempt.h"

#include <QDialog>

#include <memory>
#include <vector>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ardvion::login {

class CertificateComboBox;

// The login dialog: the trader logs in with a signature certificate, an
// identity card, or a user name and password, and sees why not when the
// exchange refuses. It closes with Accepted after a login the service
// accepted, with Rejected when the trader gives up (a running login is then
// abandoned, and nothing of it reaches the dialog any more).
class TfmClientLogin : public QDialog {
    Q_OBJECT

public:
    TfmClientLogin(LoginConnection connection, std::shared_ptr<CertificateListing> certificates,
                   std::shared_ptr<Signer> signer, QWidget* parent = nullptr);
    ~TfmClientLogin() override;

    TLoginMode LoginMode() const { return m_loginMode; }
    bool IsLoginInProcess() const { return m_isLoginInProcess; }
    // The result of the last successful login.
    const LoginResult& Result() const { return m_result; }

    static constexpr int ClientWidth = 408;
    static constexpr int ClientHeight = 384;
    static constexpr int CertificatePanelHeight = 139;
    static constexpr int IDCardPanelHeight = 126;
    static constexpr int PasswordPanelHeight = 67;

public slots:
    void FormActivate();
    void RadioButtonLoginByEDSClick();
    void RadioButtonLoginByIDCardClick();
    void RadioButtonLoginByPasswordClick();
    void ButtonRefreshCertificateListClick();
    void ComboBoxLoginByEDSCertificateIDChange();
    void ButtonLoginClick();
    void ButtonCancelClick();
    // Escape, the close box and "Отмена" all end here.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void BuildCertificatePanel();
    void BuildIDCardPanel();
    void BuildPasswordPanel();
    void BuildButtons();
    void SetMode(TLoginMode mode);
    void AdjustInterface();
    void CheckData();
    LoginInput CurrentInput() const;
    void RefreshCertificateList();
    void ListCertificates();
    const CertificateEntry* SelectedCertificate() const;
    void SetLoginInProcess(bool inProcess);
    void LoginSucceeded(const LoginResult& result);
    void LoginFailed(const service::FailureReport& report);
    LoginExchange ExchangeOfMode() const;

    LoginConnection m_connection;
    std::shared_ptr<CertificateListing> m_certificateListing;
    std::shared_ptr<Signer> m_signer;

    TLoginMode m_loginMode = TLoginMode::lmUndefined;
    bool m_isInEditMode = false;
    bool m_isLoginInProcess = false;
    std::vector<CertificateEntry> m_certificatesList;
    LoginResult m_result;
    std::unique_ptr<platform::BackgroundAttempt> m_attempt;

    QButtonGroup* m_modeButtons = nullptr;
    QFrame* PanelLoginByEDS = nullptr;
    QRadioButton* RadioButtonLoginByEDS = nullptr;
    QLabel* LabelLoginByEDSCertificateID = nullptr;
    CertificateComboBox* ComboBoxLoginByEDSCertificateID = nullptr;
    QPushButton* ButtonRefreshCertificateList = nullptr;
    QLabel* LabelLoginByEDSCertificatePassword = nullptr;
    QLineEdit* EditLoginByEDSCertificatePassword = nullptr;
    QFrame* PanelLoginByIDCard = nullptr;
    QRadioButton* RadioButtonLoginByIDCard = nullptr;
    QLabel* ImageCardReader = nullptr;
    QLabel* ImageCardReaderDisabled = nullptr;
    std::vector<QLabel*> m_idCardLabels;
    QFrame* PanelLoginByPassword = nullptr;
    QRadioButton* RadioButtonLoginByPassword = nullptr;
    QLineEdit* EditLoginByPasswordUserName = nullptr;
    QLineEdit* EditLoginByPasswordUserPassword = nullptr;
    QFrame* PanelButtons = nullptr;
    QPushButton* ButtonLogin = nullptr;
    QPushButton* ButtonCancel = nullptr;
};

}  // namespace ardvion::login
