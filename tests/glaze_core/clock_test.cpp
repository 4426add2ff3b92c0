/*
 * Moves a virtual clock by hand and checks what falls due: one-off callbacks, a repeating timer
 * and a coroutine's sleep. Callbacks run inside advance(), so results are checked right after it
 * without an event loop.
 */
#include "glaze/clock.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <QObject>

TEST(VirtualClock, FiresTimersInDueOrderOnlyWhenAdvanced)
{
    glaze::VirtualClock clock(1'000'000);
    QObject owner;
    QStringList fired;
    clock.singleShot(300, &owner, [&] { fired << QStringLiteral("300"); });
    clock.singleShot(100, &owner, [&] { fired << QStringLiteral("100"); });
    clock.singleShot(100, &owner, [&] { fired << QStringLiteral("100b"); });
    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // From 99 to 349 ms in one step. Equal due times run in the order they were set, and the clock
    // ends at 349, not at the last timer's 300.
    clock.advance(250);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("100"), QStringLiteral("100b"), QStringLiteral("300")}));
    EXPECT_EQ(clock.nowMs(), 1'000'349);
}

TEST(VirtualClock, RepeatingTimerFiresOncePerIntervalAndStops)
{
    glaze::VirtualClock clock;
    auto timer = clock.createTimer();
    int count = 0;
    QObject::connect(timer.get(), &glaze::Timer::timeout, [&] { ++count; });
    timer->start(30'000);
    // Ticks fall at 30, 60 and 90 seconds, so one long step gives three.
    clock.advance(95'000);
    EXPECT_EQ(count, 3);
    timer->stop();
    clock.advance(60'000);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(VirtualClock, DeadContextCancelsSingleShotAndSleepResumes)
{
    glaze::VirtualClock clock;
    bool ran = false;
    {
        QObject owner;
        clock.singleShot(10, &owner, [&] { ran = true; });
    }
    clock.advance(20);
    EXPECT_FALSE(ran);

    bool woke = false;
    // Takes what it uses as parameters: a capturing temporary lambda would die before the coroutine resumes.
    auto sleepThenWake = [](glaze::VirtualClock& sleepClock, bool& wokeUp) -> QCoro::Task<> {
        co_await sleepClock.sleep(15'000);
        wokeUp = true;
    };
    // Runs up to its sleep during this call. The clock already stands at 20 ms, so the wake is due
    // at 15,020.
    auto sleeper = sleepThenWake(clock, woke);
    clock.advance(14'999);
    EXPECT_FALSE(woke);
    clock.advance(1);
    EXPECT_TRUE(woke);
}
