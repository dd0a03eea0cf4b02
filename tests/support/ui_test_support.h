#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace ardvion::test_support {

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

// Runs `action` once on a window of that type as soon as one shows, as a user
// would act on it; for windows the code under test shows modally. Gives up
// after 20 s.
template <class Window> void WhenShown(std::function<void(Window&)> action)
{
    auto* poll = new QTimer(qApp);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action = std::move(action)] {
        Window* window = VisibleWindow<Window>();
        if (!window && std::chrono::steady_clock::now() < deadline)
            return;
        poll->stop();
        poll->deleteLater();
        if (window)
            action(*window);
    });
    poll->start(2);
}

}  // namespace ardvion::test_support
