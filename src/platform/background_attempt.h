#pragma once

#include "service/cancellation_token.h"
#include "service/failure_report.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ardvion::platform {

// One network exchange of a dialog, run on a thread of its own so the dialog
// stays responsive. The thread reaches the dialog only through Post(), which
// runs a callback on the user-interface thread; once the attempt is abandoned
// (Abandon()), the dialog destroyed or the application going down, no callback
// of it runs any more, and the transfer stops at its next progress check
// (Token() goes to the transport).
//
// Create it on the user-interface thread. The worker copies the attempt, which
// shares one state.
class BackgroundAttempt {
public:
    explicit BackgroundAttempt(QObject* receiver) : m_state(std::make_shared<State>())
    {
        // Callbacks are queued to a child of the receiver: Qt drops the queued
        // ones when it goes, and its going closes the attempt to new ones.
        m_state->inbox = new QObject(receiver);
        const auto close = [state = m_state] { state->Close(); };
        QObject::connect(m_state->inbox, &QObject::destroyed, close);
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QObject::connect(application, &QCoreApplication::aboutToQuit, m_state->inbox, close);
            QObject::connect(application, &QObject::destroyed, m_state->inbox, close);
        }
    }

    std::shared_ptr<const service::CancellationToken> Token() const { return {m_state, &m_state->token}; }
    bool Abandoned() const { return m_state->token.IsCancelled(); }
    // On the user-interface thread.
    void Abandon()
    {
        m_state->token.Cancel();
        if (QObject* inbox = m_state->Close())
            inbox->deleteLater();
    }

    // Runs `callback` on the user-interface thread unless the attempt has been
    // abandoned or closed by then. Safe from any thread.
    void Post(std::function<void()> callback) const
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->closed || m_state->token.IsCancelled())
            return;
        QMetaObject::invokeMethod(
            m_state->inbox,
            [state = m_state, callback = std::move(callback)] {
                if (!state->token.IsCancelled())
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

    // The usual attempt: `work` runs on the attempt's thread and its result goes
    // to `onResult`, or its failure, worded for the user, to `onFailure`, both
    // on the user-interface thread and neither once the attempt is over.
    template <class Result>
    void Run(std::function<Result(const BackgroundAttempt&)> work, std::function<void(const Result&)> onResult,
             std::function<void(const service::FailureReport&)> onFailure,
             service::ErrorWording wording = service::ErrorWording::Directory) const
    {
        Start([work = std::move(work), onResult = std::move(onResult), onFailure = std::move(onFailure),
               wording](const BackgroundAttempt& self) {
            try {
                self.Post([onResult, result = work(self)] { onResult(result); });
            } catch (const std::exception& error) {
                if (!self.Abandoned())
                    self.Post([onFailure, report = service::ReportOf(error, wording)] { onFailure(report); });
            }
        });
    }

private:
    struct State {
        // The inbox, when this closed it.
        QObject* Close()
        {
            const std::lock_guard lock(mutex);
            return std::exchange(closed, true) ? nullptr : inbox;
        }

        std::mutex mutex;
        bool closed = false;     // the inbox is gone or going, with the application
        QObject* inbox = nullptr; // only posted to while open
        service::CancellationToken token;
    };
    std::shared_ptr<State> m_state;
};

} // namespace ardvion::platform
