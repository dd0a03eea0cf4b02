#pragma once

#include "platform/background_attempt.h"
#include "platform/wait_window.h"
#include "service/failure_report.h"
#include "service/http_transport.h"

#include <QDialog>

#include <memory>
#include <string>

class QPlainTextEdit;

namespace ardvion::messages {

// What the waiting window asks the notice service.
struct NoticeRequest {
    std::string SoftwareID;
    std::string URL;
    service::TransportSettings Settings;  // with the proxy
};

// Shown while the notices are fetched. It closes with Accepted and the answer
// once they came, or with Rejected after telling the user why not.
class TfmMessageBoardWait : public platform::WaitWindow {
    Q_OBJECT

public:
    explicit TfmMessageBoardWait(NoticeRequest request, QWidget* parent = nullptr);
    ~TfmMessageBoardWait() override;

    const std::string& Response() const { return m_response; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DataReceived(const std::string& response);
    void ErrorReceived(const service::FailureReport& report);

    NoticeRequest m_request;
    std::unique_ptr<platform::BackgroundAttempt> m_attempt;
    std::string m_response;
};

// The notices, read-only, with a button that closes them.
class TfmMessageBoard : public QDialog {
    Q_OBJECT

public:
    TfmMessageBoard(const QString& caption, const QString& notices, QWidget* parent = nullptr);

private:
    QPlainTextEdit* memNotices = nullptr;
};

}  // namespace ardvion::messages
