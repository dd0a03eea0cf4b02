/*
 * Qt dialog that lists the offered sessions in a combo box and writes the chosen one into the
 * shared session values. Init must run before ShowModal: it fills the list through OfferSessions
 * and stores each session's id as item data beside its text. Choosing copies the id from that data
 * and the name parsed back out of the text. Cancel only rejects, so the values then hold whatever
 * OfferSessions last wrote.
 */
#include "session/sessions_dialog.h"

#include "session/session_offers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ardvion::session {

// Every widget is parented to the dialog, so Qt deletes them with it.
TFSessions::TFSessions(service::ITARN_SERV_WH& service, state::SessionValues& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_service(service), m_session(session), m_cbSessions(new QComboBox(this)),
      m_btnInput(new QPushButton(QStringLiteral(" Выбрать "), this)),
      m_btnExit(new QPushButton(QStringLiteral("Отмена"), this))
{
    setObjectName("TFSessions");
    setWindowTitle(QStringLiteral("Выбор торговой сессии"));
    m_cbSessions->setObjectName("cbSessions");
    m_cbSessions->setEditable(false);
    m_cbSessions->setMinimumWidth(320);
    m_btnInput->setObjectName("btnInput");
    m_btnInput->setDefault(true);
    m_btnExit->setObjectName("btnExit");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnInput);
    buttons->addWidget(m_btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Сессия"), this));
    layout->addWidget(m_cbSessions);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_btnInput, &QPushButton::clicked, this, &TFSessions::btnInputClick);
    connect(m_btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

int TFSessions::Init()
{
    m_cbSessions->clear();
    for (const SessionOffer& offer : OfferSessions(m_service, m_session))
        m_cbSessions->addItem(QString::fromStdString(offer.ItemText()), offer.Id);
    // Preselecting the first item lets the trader confirm without touching the list; an empty list
    // leaves the index at -1.
    m_cbSessions->setCurrentIndex(m_cbSessions->count() > 0 ? 0 : -1);
    return m_cbSessions->count();
}

bool TFSessions::ShowModal()
{
    return exec() == QDialog::Accepted;
}

void TFSessions::btnInputClick()
{
    // With no session listed, the click is ignored and the dialog stays open.
    if (m_cbSessions->currentIndex() < 0)
        return;
    m_session.SessionId = m_cbSessions->currentData().toInt();
    m_session.SessionName = SessionNameOfItem(m_cbSessions->currentText().toStdString());
    accept();
}

}  // namespace ardvion::session
