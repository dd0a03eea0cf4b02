#include "platform/call_wait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace ardvion::platform {

namespace {

// A call quicker than this passes without a change of cursor.
constexpr int BusyCursorDelayMs = 300;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Drops what the user does while a call is waited for. Only events from the
// window system count: a window the program closes itself still closes.
// Shortcuts come from keys even when the program passes them on.
class UserInputDrop : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        return type == QEvent::Shortcut || type == QEvent::ShortcutOverride ||
               (event->spontaneous() && IsUserInput(type));
    }
};

struct HeldWork {
    QPointer<QObject> context;
    std::function<void()> work;
};

// Of the user-interface thread only.
struct WaitState {
    int depth = 0;
    UserInputDrop inputDrop;
    std::vector<HeldWork> held;
};

WaitState& State()
{
    static WaitState state;
    return state;
}

bool OnUserInterfaceThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// One wait, nested or not: the first one drops user input, the last one to end
// lets the held work go.
class WaitScope {
public:
    WaitScope()
    {
        if (State().depth++ == 0)
            QCoreApplication::instance()->installEventFilter(&State().inputDrop);
        m_busyCursor.setSingleShot(true);
        QObject::connect(&m_busyCursor, &QTimer::timeout, [this] {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursorShown = true;
        });
        m_busyCursor.start(BusyCursorDelayMs);
    }
    ~WaitScope()
    {
        if (m_cursorShown)
            QGuiApplication::restoreOverrideCursor();
        WaitState& state = State();
        if (--state.depth > 0)
            return;
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(&state.inputDrop);
        // From the event loop, where a new wait may have begun: then they are held again.
        for (HeldWork& held : std::exchange(state.held, {})) {
            QObject* context = held.context;
            if (!context)
                continue;
            auto again = [context, work = std::move(held.work)]() mutable {
                WhenNotWaiting(context, std::move(work));
            };
            QMetaObject::invokeMethod(context, std::move(again), Qt::QueuedConnection);
        }
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    QTimer m_busyCursor;
    bool m_cursorShown = false;
};

} // namespace

bool WaitingForCall()
{
    return OnUserInterfaceThread() && State().depth > 0;
}

void WaitForCall(const std::function<void()>& call)
{
    if (!OnUserInterfaceThread()) {
        call();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    try {
        const WaitScope wait;
        // Returns early only when the application is leaving its event loops;
        // the call is then waited for below without painting.
        loop.exec();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void WhenNotWaiting(QObject* context, std::function<void()> work)
{
    if (WaitingForCall())
        State().held.push_back({context, std::move(work)});
    else
        work();
}

} // namespace ardvion::platform
