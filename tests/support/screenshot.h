#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtCore/qtestsupport_core.h>
#include <QtGui/qtestsupport_gui.h>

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
    QPixmap picture;
    if (QGuiApplication::platformName() == "offscreen") {
        picture = window.grab();
    } else {
        // The screen is read back, so the window must be on it: a window just
        // shown is mapped and framed by the window manager a moment later, and
        // a grab before that reads the bare root window (a black picture).
        if (QWindow* handle = window.windowHandle())
            (void)QTest::qWaitForWindowExposed(handle);
        (void)QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); });
        // What the window painted last may still wait in the display's queue.
        window.repaint();
        QGuiApplication::sync();
        const QRect frame = window.frameGeometry();
        picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    picture.save(QString::fromUtf8(folder) + "/" + name + ".png");
}

}  // namespace ardvion::test_support
