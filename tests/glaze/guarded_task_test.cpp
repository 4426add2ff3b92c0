#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Failure {
    int calls = 0;
    QString text;
};

glaze::ErrorSink recordInto(Failure& failure)
{
    return [&failure](const QString& text, std::exception_ptr) {
        ++failure.calls;
        failure.text = text;
    };
}

QCoro::Task<> throwAfter(const glaze::Clock& clock, int ms)
{
    if (ms > 0)
        co_await clock.sleep(ms);
    throw std::runtime_error("guide broke");
}

QCoro::Task<> throwNonStandard()
{
    throw 42;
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
    EXPECT_EQ(failure.calls, 1);
    glaze::startGuarded(throwNonStandard(), recordInto(failure));
    EXPECT_EQ(failure.calls, 2);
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

TEST(GuardedTask, ThrowingSinkDoesNotEscape)
{
    glaze::VirtualClock clock;
    glaze::startGuarded(throwAfter(clock, 5), [](const QString&, std::exception_ptr) { throw std::logic_error("x"); });
    clock.advance(5);
    SUCCEED();
}

}  // namespace
