#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace ardvion::test_support {

// With ARDVION_SCREENSHOT=FOLDER a window is saved there as NAME.png, to be
// looked at: as the screen shows it, frame included, under a display server
// (scripts/screenshots), or its content alone on the offscreen platform.
inline void Screenshot(QWidget& window, const char* name)
{
    const char* folder = std::getenv("ARDVION_SCREENSHOT");
    if (!folder)
        return;
    QApplication::processEvents();
    const QRect frame = window.frameGeometry();
    const QPixmap picture =
        QGuiApplication::platformName() == "offscreen"
            ? window.grab()
            : window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    picture.save(QString::fromUtf8(folder) + "/" + name + ".png");
}

}  // namespace ardvion::test_support
