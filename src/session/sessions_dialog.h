#pragma once

#include "startup/components.h"
#include "service/trading_service.h"
#include "state/session_values.h"

#include <QDialog>

class QComboBox;
class QPushButton;

namespace ardvion::session {

// The session dialog: offers the open sessions of the section and takes the
// trader's choice. A single session is taken without showing the dialog.
class TFSessions : public QDialog, public startup::SessionChoice {
    Q_OBJECT
public:
    TFSessions(service::ITARN_SERV_WH& service, state::SessionValues& session, QWidget* parent = nullptr);

    // The number of sessions offered; when 1, that session is already chosen.
    int Init() override;
    bool ShowModal() override;

private:
    void btnInputClick();

    service::ITARN_SERV_WH& m_service;
    state::SessionValues& m_session;
    QComboBox* m_cbSessions;
    QPushButton* m_btnInput;
    QPushButton* m_btnExit;
};

}  // namespace ardvion::session
