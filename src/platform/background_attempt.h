#pragma once

#include "service/cancellation_token.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace ardvion::platform {

// One network exchange of a dialog, run on a thread of its own so the dialog
// stays responsive. The thread reaches the dialog only through Post(), which
// runs a callback on the user-interface thread; once the attempt is abandoned
// (Abandon(), or the dialog destroyed) no callback of it runs any more, and the
// transfer stops at its next progress check (Token() goes to the transport).
//
// Create it on the user-interface thread. The worker copies the attempt, which
// shares one state; the receiver's guard is read only on the user-interface thread.
class BackgroundAttempt {
public:
    explicit BackgroundAttempt(QObject* receiver) : m_state(std::make_shared<State>(receiver)) {}

    std::shared_ptr<const service::CancellationToken> Token() const { return {m_state, &m_state->token}; }
    bool Abandoned() const { return m_state->token.IsCancelled(); }
    void Abandon() { m_state->token.Cancel(); }

    // Runs `callback` on the user-interface thread unless the attempt has been
    // abandoned or the receiver destroyed by then. Safe from any thread.
    void Post(std::function<void()> callback) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = m_state, callback = std::move(callback)] {
                if (state->receiver && !state->token.IsCancelled())
                    callback();
            },
            Qt::QueuedConnection);
    }

    // Starts `work` on a thread that ends by itself; `work` receives a copy of
    // this attempt to post its results and to hand the token to its transport.
    void Start(std::function<void(const BackgroundAttempt&)> work) const
    {
        std::thread([attempt = *this, work = std::move(work)] { work(attempt); }).detach();
    }

private:
    struct State {
        explicit State(QObject* r) : receiver(r) {}
        QPointer<QObject> receiver;
        service::CancellationToken token;
    };
    std::shared_ptr<State> m_state;
};

} // namespace ardvion::platform
