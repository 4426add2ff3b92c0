/*
 * Checks how glaze::startGuarded() runs a coroutine that nobody holds, and where its failure ends
 * up. Small coroutines throw, finish or sleep on a glaze::Clock, and recordInto() builds the sink
 * that notes what was reported. Time moves by VirtualClock::advance(), so a test decides when a
 * sleeper wakes. The later tests stop or destroy the clock, which ends a sleep with WaitAbandoned
 * instead of a report to the sink.
 */
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "tests/support/case_names.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Counting the calls, besides keeping the last text, shows a failure reported twice or not at all.
struct Failure {
    int calls = 0;
    QString text;
};

// The sink keeps a reference, so the Failure has to outlive the guarded task.
glaze::ErrorSink recordInto(Failure& failure)
{
    return [&failure](const QString& text, std::exception_ptr) {
        ++failure.calls;
        failure.text = text;
    };
}

// With ms at 0 nothing is awaited, and the throw happens before the first suspension, while the
// coroutine is still being started.
QCoro::Task<> throwAfter(const glaze::Clock& clock, int ms)
{
    if (ms > 0)
        co_await clock.sleep(ms);
    throw std::runtime_error("guide broke");
}

QCoro::Task<> throwNonStandard()
{
    throw 42;
    // Never reached, but it makes the function a coroutine. Without it the throw would leave the
    // plain call before startGuarded() had a task to guard.
    co_return;
}

QCoro::Task<> finish(const glaze::Clock& clock, bool& done)
{
    co_await clock.sleep(10);
    done = true;
}

TEST(GuardedTask, FailureAfterASuspensionGoesToTheSink)
{
    glaze::VirtualClock clock;
    Failure failure;
    glaze::startGuarded(throwAfter(clock, 50), recordInto(failure));
    EXPECT_EQ(failure.calls, 0);
    clock.advance(50);
    EXPECT_EQ(failure.calls, 1);
    EXPECT_EQ(failure.text, QStringLiteral("guide broke"));
}

TEST(GuardedTask, FailureBeforeTheFirstSuspensionAndUnknownErrors)
{
    glaze::VirtualClock clock;
    Failure failure;
    glaze::startGuarded(throwAfter(clock, 0), recordInto(failure));
    // No time was advanced: the failure is reported before startGuarded() returns.
    EXPECT_EQ(failure.calls, 1);
    glaze::startGuarded(throwNonStandard(), recordInto(failure));
    EXPECT_EQ(failure.calls, 2);
    // An int carries no what(), so the sink gets a fixed text instead.
    EXPECT_EQ(failure.text, QStringLiteral("Unknown error"));
}

TEST(GuardedTask, UnheldTaskRunsToItsEndAndSuccessCallsNoSink)
{
    glaze::VirtualClock clock;
    Failure failure;
    bool done = false;
    glaze::startGuarded(finish(clock, done), recordInto(failure));
    clock.advance(10);
    EXPECT_TRUE(done);
    EXPECT_EQ(failure.calls, 0);
}

// Holds `token` while asleep: the token is freed only when the coroutine's frame is.
QCoro::Task<> sleepHolding(const glaze::Clock& clock, [[maybe_unused]] std::shared_ptr<int> token, bool& woke)
{
    co_await clock.sleep(60'000);
    woke = true;
}

QCoro::Task<> awaitSleeper(const glaze::Clock& clock, std::shared_ptr<int> token, bool& woke)
{
    // The token is copied, not moved, so both frames hold it. It expires only when the inner and
    // the outer frame are both freed.
    auto sleeping = sleepHolding(clock, token, woke);
    co_await std::move(sleeping);
    woke = true;
}

// Holds a factory rather than a clock, since the test has to own the clock in order to destroy it.
struct ClockCase {
    std::string name;
    std::function<std::unique_ptr<glaze::Clock>()> make;
};

class AbandonedSleep : public testing::TestWithParam<ClockCase> {};

// A clock that goes away under sleeping coroutines ends them: the whole chain of awaiting coroutines unwinds and
// frees its frames (nothing is left suspended for good), and the abandonment is nobody's error.
TEST_P(AbandonedSleep, EndsTheWholeChainAndReportsNothing)
{
    std::unique_ptr<glaze::Clock> clock = GetParam().make();
    Failure failure;
    bool woke = false;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    // Moving the token in leaves the test with only the weak pointer, so `held` tells whether the
    // frames still exist.
    glaze::startGuarded(awaitSleeper(*clock, std::move(token), woke), recordInto(failure));
    QCoreApplication::processEvents();
    // Proves the chain is really asleep before the clock goes; otherwise the expiry below would
    // say nothing.
    EXPECT_FALSE(held.expired());
    clock.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(woke);
    EXPECT_EQ(failure.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(GuardedTask, AbandonedSleep,
                         testing::Values(ClockCase{"VirtualClock",
                                                   [] {
                                                       return std::make_unique<glaze::VirtualClock>();
                                                   }},
                                         ClockCase{"SystemClock",
                                                   [] {
                                                       return std::make_unique<glaze::SystemClock>();
                                                   }}),
                         korvid::test::CaseName());

// After stop() a sleep does not wait: it throws at once, so a coroutine cannot suspend on a clock that will never
// fire again.
TEST(GuardedTask, ASleepOnAStoppedClockThrowsAtOnce)
{
    glaze::VirtualClock clock;
    clock.stop();
    bool abandoned = false;
    auto sleeper = [](const glaze::Clock& stopped, bool& caught) -> QCoro::Task<> {
        try {
            co_await stopped.sleep(10);
        } catch (const glaze::WaitAbandoned&) {
            caught = true;
        }
    };
    // The coroutine runs within this call up to its end, so the result can be checked without
    // advancing the clock.
    auto task = sleeper(clock, abandoned);
    EXPECT_TRUE(abandoned);
    // The refused sleep left no timer behind.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(GuardedTask, ThrowingSinkDoesNotEscape)
{
    glaze::VirtualClock clock;
    glaze::startGuarded(throwAfter(clock, 5), [](const QString&, std::exception_ptr) { throw std::logic_error("x"); });
    // The sink throws during this call; getting past it is the whole check.
    clock.advance(5);
    SUCCEED();
}

}  // namespace
