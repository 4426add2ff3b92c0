// A wait for a signal ends when the signal comes, at once, or when its sender goes first: it is never left pending
// with its coroutine frames when nothing will run the event loop again.
#include "glaze/signal_wait.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace {

enum class Outcome { waiting, emitted, abandoned };

QCoro::Task<> waitForRename(QObject* sender, Outcome& outcome)
{
    try {
        glaze::SignalWait wait(sender, &QObject::objectNameChanged);
        co_await wait;
        outcome = Outcome::emitted;
    } catch (const glaze::WaitAbandoned&) {
        outcome = Outcome::abandoned;
    }
}

TEST(SignalWait, EndsInsideTheEmissionAndOnlyOnce)
{
    QObject sender;
    Outcome outcome = Outcome::waiting;
    QCoro::Task<> task = waitForRename(&sender, outcome);
    EXPECT_EQ(outcome, Outcome::waiting);
    sender.setObjectName(QStringLiteral("renamed"));
    EXPECT_EQ(outcome, Outcome::emitted);
    outcome = Outcome::waiting;
    sender.setObjectName(QStringLiteral("again"));
    EXPECT_EQ(outcome, Outcome::waiting) << "the wait is over: a later emission resumes nothing";
}

TEST(SignalWait, ASenderThatGoesFirstAbandonsTheWaitAtOnce)
{
    auto sender = std::make_unique<QObject>();
    Outcome outcome = Outcome::waiting;
    QCoro::Task<> task = waitForRename(sender.get(), outcome);
    sender.reset();
    EXPECT_EQ(outcome, Outcome::abandoned);
}

}  // namespace
