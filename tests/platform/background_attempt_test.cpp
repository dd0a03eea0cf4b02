#include "platform/background_attempt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace ardvion::platform {
namespace {

// Runs the event loop until `done` or a generous limit.
void ProcessUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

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

} // namespace
} // namespace ardvion::platform
