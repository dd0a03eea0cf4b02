#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ardvion::test_support {

// A test of windows: they need the application object (ctest runs them on the
// offscreen platform).
class WidgetTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QApplication app{argc, argv};
};

// Runs the event loop until `done` holds or the limit passes; returns done().
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop for a while, letting whatever is queued arrive.
inline void ProcessFor(std::chrono::milliseconds duration)
{
    ProcessUntil([] { return false; }, duration);
}

// The first visible top-level window of that type, or nullptr.
template <class Window> Window* VisibleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Notes every window shown while it lives, however briefly.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }

    template <class Window> bool Saw() const
    {
        return std::find(m_classes.begin(), m_classes.end(), Window::staticMetaObject.className()) !=
               m_classes.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            m_classes.push_back(watched->metaObject()->className());
        return false;
    }

private:
    std::vector<std::string> m_classes;
};

// While it lives, runs `action` once on a window of that type as soon as one
// shows, as a user would act on it; for windows the code under test shows
// modally. Keep it in a named variable for as long as the window may show.
template <class Window> class WhenShown {
public:
    explicit WhenShown(std::function<void(Window&)> action) : m_action(std::move(action))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (Window* window = VisibleWindow<Window>()) {
                m_poll.stop();
                m_action(*window);
            }
        });
        m_poll.start(2);
    }
    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;

private:
    std::function<void(Window&)> m_action;
    QTimer m_poll;
};

}  // namespace ardvion::test_support
