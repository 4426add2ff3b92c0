// A window's scope: work that waits in it when the window closes resumes with WaitAbandoned at once, runs nothing
// after its wait and leaves no frame behind; its timers stop for good.
#include "glaze/guarded_task.h"
#include "glaze/scope.h"
#include "tests/support/scope_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using korvid::test::FrameWitness;
using korvid::test::startTraced;
using korvid::test::Trace;

constexpr int kLongMs = 60'000;

QCoro::Task<> sleepThenTouch(const glaze::Clock& clock, Trace& trace)
{
    FrameWitness witness{trace.frameGone};
    co_await clock.sleep(kLongMs);
    trace.touched = true;
}

// Waits for something the scope cannot end early (here a sleep on the engine's own clock, as work on the thread
// pool would be), through the scope's check.
QCoro::Task<> outliveThenTouch(std::shared_ptr<const glaze::Scope> scope, const glaze::Clock& engine, Trace& trace)
{
    FrameWitness witness{trace.frameGone};
    auto waiting = glaze::withinScope(std::move(scope), engine.sleep(kLongMs));
    co_await std::move(waiting);
    trace.touched = true;
}

QCoro::Task<> failAfter(const glaze::Clock& clock, int ms)
{
    co_await clock.sleep(ms);
    throw std::runtime_error("the reply was unreadable");
}

// The same wait, whose work fails after the scope ended: the failure is not handled for a window that is gone.
QCoro::Task<> outliveThenHandleAFailure(std::shared_ptr<const glaze::Scope> scope, const glaze::Clock& engine,
                                        Trace& trace)
{
    FrameWitness witness{trace.frameGone};
    try {
        auto waiting = glaze::withinScope(std::move(scope), failAfter(engine, kLongMs));
        co_await std::move(waiting);
    } catch (const std::exception&) {
        trace.touched = true;  // where a handler would log to the window
    }
}

QCoro::Task<int> answerAfter(const glaze::Clock& clock, int ms, int value)
{
    co_await clock.sleep(ms);
    co_return value;
}

TEST(Scope, EndingItResumesItsSleepersWithNothingRunAfterTheirWait)
{
    glaze::VirtualClock engine;
    auto scope = std::make_shared<glaze::Scope>(engine);
    Trace sleeper;
    Trace outliver;
    Trace failing;
    startTraced(sleepThenTouch(scope->clock(), sleeper), sleeper);
    startTraced(outliveThenTouch(scope, engine, outliver), outliver);
    startTraced(outliveThenHandleAFailure(scope, engine, failing), failing);

    scope->end();
    // The scope's own waits end at once; a wait it cannot end ends when its work does, and goes no further.
    EXPECT_TRUE(sleeper.frameGone);
    EXPECT_FALSE(outliver.frameGone);
    engine.advance(2 * kLongMs);
    for (const Trace* trace : {&sleeper, &outliver, &failing}) {
        EXPECT_TRUE(trace->frameGone);
        EXPECT_FALSE(trace->touched);
        EXPECT_FALSE(trace->failed);
    }

    // Later waits end at once.
    Trace late;
    startTraced(sleepThenTouch(scope->clock(), late), late);
    EXPECT_TRUE(late.frameGone);
    EXPECT_FALSE(late.touched);
}

TEST(Scope, WorkOfAnOpenScopeOrOfNoneRunsOn)
{
    glaze::VirtualClock engine;
    auto scope = std::make_shared<glaze::Scope>(engine);
    Trace sleeper;
    startTraced(sleepThenTouch(scope->clock(), sleeper), sleeper);
    std::optional<int> answered;
    std::optional<int> unscoped;
    auto answer = [](std::shared_ptr<const glaze::Scope> within, QCoro::Task<int> task,
                     std::optional<int>& into) -> QCoro::Task<> {
        auto waiting = glaze::withinScope(std::move(within), std::move(task));
        into = co_await std::move(waiting);
    };
    glaze::startGuarded(answer(scope, answerAfter(engine, 10, 7), answered), {});
    glaze::startGuarded(answer(nullptr, answerAfter(engine, 10, 8), unscoped), {});
    engine.advance(kLongMs);
    EXPECT_TRUE(sleeper.touched);
    EXPECT_EQ(answered, 7);
    EXPECT_EQ(unscoped, 8);
}

TEST(Scope, ItsTimersStopForGoodWhenItEndsAndTheEnginesRunOn)
{
    glaze::VirtualClock engine;
    auto scope = std::make_shared<glaze::Scope>(engine);
    const std::unique_ptr<glaze::Timer> windowTimer = scope->clock().createTimer();
    const std::unique_ptr<glaze::Timer> engineTimer = engine.createTimer();
    int windowTicks = 0;
    int engineTicks = 0;
    QObject::connect(windowTimer.get(), &glaze::Timer::timeout, [&] { ++windowTicks; });
    QObject::connect(engineTimer.get(), &glaze::Timer::timeout, [&] { ++engineTicks; });
    windowTimer->start(1000);
    engineTimer->start(1000);
    engine.advance(1000);
    EXPECT_EQ(windowTicks, 1);

    scope->end();
    EXPECT_FALSE(windowTimer->isActive());
    windowTimer->start(1000);
    engine.advance(3000);
    EXPECT_EQ(windowTicks, 1);
    EXPECT_EQ(engineTicks, 4);
}

TEST(Scope, ItsClockStillTellsTheTimeAfterTheScopeIsGone)
{
    glaze::VirtualClock engine(5'000);
    auto scope = std::make_shared<glaze::Scope>(engine);
    const glaze::Clock& clock = scope->clock();
    scope.reset();
    engine.advance(250);
    // Work on another thread may read the time of a window that closed meanwhile.
    EXPECT_EQ(clock.nowMs(), engine.nowMs());
    EXPECT_EQ(clock.monotonicUs(), engine.monotonicUs());
    bool fired = false;
    const std::unique_ptr<glaze::Timer> timer = clock.createTimer();
    QObject::connect(timer.get(), &glaze::Timer::timeout, [&] { fired = true; });
    timer->start(10);
    engine.advance(100);
    EXPECT_FALSE(fired);
}

}  // namespace
