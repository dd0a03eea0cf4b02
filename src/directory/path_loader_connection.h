#pragma once

#include "startup/proxy_values.h"
#include "directory/connection_logic.h"
#include "directory/directory_request.h"
#include "platform/background_attempt.h"
#include "platform/browser_proxy.h"
#include "platform/hint_time.h"

#include <QDialog>

#include <memory>
#include <set>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextBrowser;
class QTimer;
class QUrl;
class QWidget;

namespace ardvion::directory {

// The connection dialog: shows the server-directory request in progress,
// explains a failure with a recommendation and, where allowed, lets the user
// repair the proxy settings and try again. Created for one run.
class TfmPathLoaderConnection : public QDialog {
    Q_OBJECT

public:
    struct Input {
        ConnectionLogic::Setup Setup; // its SystemProxy is taken from Proxies
        startup::ProxyValues Proxy;
        std::string CAFile;
        platform::BrowserProxies Proxies;
    };

    explicit TfmPathLoaderConnection(Input input, QWidget* parent = nullptr);
    ~TfmPathLoaderConnection() override;

    // Shows the dialog modally; true when the directory answered.
    bool Execute();

    const std::string& MenuList() const { return m_menuList; }
    const std::string& PathList() const { return m_pathList; }
    // The proxy settings the dialog ended with (the server empty while it is the system's).
    startup::ProxyValues Proxy() const;
    // The failure shown when the dialog was closed after one; empty otherwise.
    std::string ErrorMessage() const;

    const ConnectionLogic& Logic() const { return m_logic; }
    bool InProcess() const { return m_inProcess; }

    // Heights of the panels, fixed by the design.
    static constexpr int ClientWidth = 420;
    static constexpr int StatusHeight = 64;
    static constexpr int ButtonsHeight = 44;
    static constexpr int TipsHeight = 170;
    static constexpr int ProxyHeight = 118;

public slots:
    void btnAbortClick();
    void btnRetryClick();
    void btnProxyMenuClick();
    void tmrDelayTimer();
    void reTipsAnchorClick(const QUrl& link);
    void pmProxyItemClick(QAction* item);

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildStatus();
    QWidget* BuildTips();
    QWidget* BuildButtons();
    QWidget* BuildProxy();
    void PrepareProxyMenu();
    void EnterMode(ConnectionMode mode);
    void ShowTips();
    void PlaceOnScreen();
    int FrameHeight() const;
    void StartAttempt();
    void StopAttempt();
    DirectoryRequest GetData() const;
    void DataReceived(std::string menu, std::string paths);
    void ErrorReceived(const std::string& message, int code);

    ConnectionLogic m_logic;
    Input m_input;
    platform::HintHidePauseScope m_hintTime;
    std::unique_ptr<platform::BackgroundAttempt> m_attempt;
    bool m_inProcess = false;
    std::string m_menuList;
    std::string m_pathList;
    // Twice the vertical centre of the frame the dialog keeps, and the tops it
    // asked for since: a window manager's late report of one of those is no
    // move of the trader's, and taking the centre from it would walk the
    // dialog up or down the screen.
    int m_centreTwice = -1;
    std::set<int> m_askedTops;

    QWidget* pnlStatus = nullptr;
    QLabel* imgStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QWidget* pnlTips = nullptr;
    QTextBrowser* reTips = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnRetry = nullptr;
    QWidget* pnlProxy = nullptr;
    QGroupBox* gbProxy = nullptr;
    QLabel* lblProxyServer = nullptr;
    QLineEdit* edtProxyServer = nullptr;
    QLabel* lblProxyUser = nullptr;
    QLineEdit* edtProxyUser = nullptr;
    QLabel* lblProxyPassword = nullptr;
    QLineEdit* edtProxyPassword = nullptr;
    QPushButton* btnProxyMenu = nullptr;
    QMenu* pmProxy = nullptr;
    QTimer* tmrDelay = nullptr;
};

} // namespace ardvion::directory
