#include "platform/wait_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace ardvion::platform {

WaitWindow::WaitWindow(const QString& text, QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(413, 98);

    // Without a window frame the panel's own border outlines the window.
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlWait");
    panel->setStyleSheet("#pnlWait { border: 1px solid #808080; }");
    auto* label = new QLabel(text, panel);
    label->setObjectName("lbWait");
    label->setAlignment(Qt::AlignCenter);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(label);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void WaitWindow::reject()
{
    // Escape or a close request from the window manager would leave the
    // exchange's answer nowhere to go.
}

} // namespace ardvion::platform
