#include "directory/update_splash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace ardvion::directory {

TfmUpdateSplash::TfmUpdateSplash(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("fmUpdateSplash");
    setFixedSize(413, 98);

    // Without a window frame the panel's own border outlines the window.
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlWait");
    panel->setStyleSheet("#pnlWait { border: 1px solid #808080; }");
    auto* label = new QLabel(QString::fromUtf8("Ожидайте, идет проверка обновлений..."), panel);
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

void TfmUpdateSplash::reject()
{
    // Escape or a close request from the window manager would leave the
    // exchange's answer nowhere to go; the splash closes with accept() only.
}

} // namespace ardvion::directory
