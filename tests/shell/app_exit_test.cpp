/*
 * Drives AppExit through its whole shutdown sequence against services that only write down what
 * was asked of them. The recorded calls give the order of the steps, captured standard output
 * gives the log lines, and the toast sink gives what the user would see. Time is virtual: a
 * sequence stays suspended in its pause until a test advances the clock by 200 ms, and that gap is
 * where a second request, or the end of the AppExit itself, is placed.
 */
#include "app/foundation/log/logger.h"
#include "app/shell/app_exit.h"
#include "glaze/clock.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <stdexcept>

namespace korvid::shell {
namespace {

// Records what the exit drives; the pause takes 200 ms of the window's clock so that a second request can arrive
// while the first waits.
class RecordingServices final : public AppExitServices {
public:
    explicit RecordingServices(const glaze::Clock& clock) : _clock(clock) {}

    QCoro::Task<> pause() override
    {
        // Recorded before the wait, so the call is listed even when the pause later throws.
        calls << QStringLiteral("pause");
        co_await _clock.sleep(200);
        // Read only after the sleep, so the failure arrives in a resumed coroutine and not during
        // the first call.
        if (pauseFails)
            throw std::runtime_error("player gone");
    }
    QCoro::Task<> releaseUiWakelock() override
    {
        calls << QStringLiteral("uiWakelock");
        co_return;
    }
    bool hasNativeAppCommunication() const override { return hasNative; }
    QCoro::Task<bool> disableNativeWakelock() override
    {
        calls << QStringLiteral("nativeWakelock");
        co_return true;
    }
    QCoro::Task<> requestEngineExit() override
    {
        calls << QStringLiteral("engineExit");
        co_return;
    }
    void setHostState(const QString& state) override { calls << QStringLiteral("hostState=") + state; }

    QStringList calls;
    bool pauseFails = false;
    bool hasNative = true;

private:
    const glaze::Clock& _clock;
};

class AppExitTest : public testing::Test {
protected:
    AppExitTest()
    {
        logger.setToastSink([this](const QString& message, int durationMs) {
            // The duration comes first, so a test can check it with startsWith("5000|") without
            // knowing the message.
            toasts << QStringLiteral("%1|%2").arg(durationMs).arg(message);
        });
    }

    // The order of these members matters: the logger and the services are built on the clock, and
    // the exit on both of them, so each must be declared after what it refers to.
    glaze::VirtualClock clock;
    Logger logger{clock};
    RecordingServices services{clock};
    AppExit exit{logger, services};
    QStringList toasts;
};

TEST_F(AppExitTest, TwoQuickRequestsRunTheSequenceOnce)
{
    testing::internal::CaptureStdout();
    // The task starts running when it is called, so the first request is already waiting in its
    // pause when the second is made. The second must then return without adding calls of its own.
    QCoro::Task<> first = exit.performAppExit();
    QCoro::Task<> second = exit.performAppExit();
    EXPECT_TRUE(exit.inProgress());
    clock.advance(200);
    ASSERT_TRUE(test::waitUntil([&] { return exit.completed(); }));
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());

    // The whole list is compared, so a missing, repeated or reordered step fails. The two host
    // states enclose all the other steps.
    EXPECT_EQ(services.calls, (QStringList{QStringLiteral("hostState=shutdown_requested"), QStringLiteral("pause"),
                                           QStringLiteral("uiWakelock"), QStringLiteral("nativeWakelock"),
                                           QStringLiteral("engineExit"), QStringLiteral("hostState=shutdown")}));
    EXPECT_EQ(printed.count(QStringLiteral("AppExit: Exit already in progress, ignoring duplicate request.")), 1);
    EXPECT_TRUE(printed.contains(QStringLiteral("(nativeHandled=false)")));
    EXPECT_TRUE(printed.contains(QStringLiteral("AppExit: Shutdown sequence completed.")));
    // The in-progress state ends with the sequence, so a later request is turned away by the
    // completed state instead, with a log line of its own.
    EXPECT_FALSE(exit.inProgress());
    EXPECT_TRUE(toasts.isEmpty());

    testing::internal::CaptureStdout();
    test::runTask(exit.performAppExit());
    const QString later = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(later.contains(QStringLiteral("AppExit: Exit already completed, ignoring duplicate request.")));
    // Still the six calls of the first run.
    EXPECT_EQ(services.calls.size(), 6);
}

TEST_F(AppExitTest, PauseFailureShowsLongToastAndStillEnds)
{
    services.pauseFails = true;
    services.hasNative = false;
    testing::internal::CaptureStdout();
    QCoro::Task<> run = exit.performAppExit();
    clock.advance(200);
    ASSERT_TRUE(test::waitUntil([&] { return exit.completed(); }));
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_TRUE(printed.contains(QStringLiteral("Error in EXIT: ")));
    EXPECT_TRUE(printed.contains(QStringLiteral("AppExit: Error while pausing before exit: player gone")));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("5000|")));
    EXPECT_TRUE(services.calls.contains(QStringLiteral("engineExit")));
    // With hasNative false the sequence must ask for the capability first and leave this call out,
    // while the failed pause alone skips nothing after it.
    EXPECT_FALSE(services.calls.contains(QStringLiteral("nativeWakelock"))) << "no channel endpoint: step skipped";
    EXPECT_EQ(services.calls.last(), QStringLiteral("hostState=shutdown"));
}

TEST_F(AppExitTest, WindowGoneWhilePausingEndsQuietly)
{
    auto owned = std::make_unique<AppExit>(logger, services);
    QCoro::Task<> run = owned->performAppExit();
    // The AppExit goes while its coroutine is suspended in the pause. The task, the logger and the
    // services live on, so advancing the clock resumes the pause with its owner gone, and the
    // sequence must stop there without asking for the engine's exit.
    owned.reset();
    clock.advance(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(services.calls.contains(QStringLiteral("engineExit")));
}

}  // namespace
}  // namespace korvid::shell
