#include "platform/background_attempt.h"

#include "../support/ui_test_support.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ardvion::platform {
namespace {

using test_support::ProcessUntil;

class BackgroundAttemptTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

TEST_F(BackgroundAttemptTest, ResultReachesTheReceiverOnTheUiThread)
{
    QObject dialog;
    BackgroundAttempt attempt(&dialog);
    std::thread::id workerThread, callbackThread;
    std::atomic<bool> delivered = false;
    attempt.Start([&](const BackgroundAttempt& self) {
        workerThread = std::this_thread::get_id();
        self.Post([&] {
            callbackThread = std::this_thread::get_id();
            delivered = true;
        });
    });
    ProcessUntil([&] { return delivered.load(); });
    ASSERT_TRUE(delivered);
    EXPECT_NE(workerThread, callbackThread);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
}

TEST_F(BackgroundAttemptTest, NothingReachesTheDialogOnceAbandonedOrDestroyed)
{
    for (bool destroyDialog : {false, true}) {
        auto dialog = std::make_unique<QObject>();
        BackgroundAttempt attempt(dialog.get());
        std::atomic<bool> workerDone = false;
        bool delivered = false;
        std::promise<void> abandoned;
        auto abandonedFuture = abandoned.get_future().share();
        attempt.Start([&, abandonedFuture](const BackgroundAttempt& self) {
            abandonedFuture.wait();
            EXPECT_TRUE(self.Token()->IsCancelled() || destroyDialog);
            self.Post([&] { delivered = true; });
            workerDone = true;
        });
        if (destroyDialog)
            dialog.reset();
        else
            attempt.Abandon();
        abandoned.set_value();
        ProcessUntil([&] { return workerDone.load(); });
        QCoreApplication::processEvents();
        EXPECT_FALSE(delivered) << (destroyDialog ? "dialog destroyed" : "abandoned");
    }
}

// The outcome of Run reaches its callbacks; once the attempt is abandoned,
// neither a result nor a failure does.
TEST_F(BackgroundAttemptTest, RunPostsTheResultOrTheFailureUnlessAbandoned)
{
    struct Case {
        bool fails;
        bool abandon;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        QObject dialog;
        BackgroundAttempt attempt(&dialog);
        std::promise<void> release;
        auto released = release.get_future().share();
        // Held by the worker until its thread has ended, posts included.
        auto alive = std::make_shared<int>(0);
        std::weak_ptr<int> workerRunning = alive;
        std::optional<int> result;
        std::optional<std::string> failure;
        attempt.Run<int>(
            [c, released, alive = std::move(alive)](const BackgroundAttempt&) {
                released.wait();
                if (c.fails)
                    throw std::runtime_error("Сервер не отвечает");
                return 42;
            },
            [&](const int& value) { result = value; },
            [&](const service::FailureReport& report) { failure = report.Text; });
        if (c.abandon)
            attempt.Abandon();
        release.set_value();
        ProcessUntil([&] { return workerRunning.expired() && (c.abandon || result || failure); });
        QCoreApplication::processEvents();
        const std::string label = std::string(c.fails ? "failing" : "answering") + (c.abandon ? ", abandoned" : "");
        if (c.abandon) {
            EXPECT_FALSE(result) << label;
            EXPECT_FALSE(failure) << label;
        } else if (c.fails) {
            EXPECT_EQ(failure, "Сервер не отвечает") << label;
            EXPECT_FALSE(result) << label;
        } else {
            EXPECT_EQ(result, 42) << label;
            EXPECT_FALSE(failure) << label;
        }
    }
}

// A worker that ends after the application has left its event loop, or after
// the application object is gone, posts nothing, not even to a later one.
TEST(BackgroundAttemptShutdownTest, NothingIsPostedOnceTheApplicationGoesDown)
{
    for (const bool destroyApplication : {false, true}) {
        int argc = 1;
        char name[8] = "test";
        char* argv[1] = {name};
        auto application = std::make_unique<QCoreApplication>(argc, argv);
        QObject dialog;
        BackgroundAttempt attempt(&dialog);
        std::promise<void> goneDown;
        auto down = goneDown.get_future().share();
        std::promise<void> posted;
        bool delivered = false;
        attempt.Start([&, down](const BackgroundAttempt& self) {
            down.wait();
            self.Post([&] { delivered = true; });
            posted.set_value();
        });
        QTimer::singleShot(0, application.get(), &QCoreApplication::quit);
        QCoreApplication::exec();
        if (destroyApplication)
            application.reset();
        goneDown.set_value();
        posted.get_future().wait();

        if (!application)
            application = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::processEvents();
        EXPECT_FALSE(delivered) << (destroyApplication ? "application destroyed" : "event loop left");
    }
}

} // namespace
} // namespace ardvion::platform
