// An owner that can go before its window: its coroutine, asking its watch after a wait, runs nothing once the owner
// has gone or ended, and runs on while it lives.
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/lifetime.h"
#include "tests/support/scope_trace.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using korvid::test::FrameWitness;
using korvid::test::Trace;

constexpr int kWaitMs = 1'000;

struct Owner {
    glaze::Lifetime lifetime;

    QCoro::Task<> waitThenTouch(const glaze::Clock& clock, Trace& trace)
    {
        FrameWitness witness{trace.frameGone};
        const glaze::Lifetime::Watch watch = lifetime.watch();
        co_await clock.sleep(kWaitMs);
        if (watch.ended())
            co_return;
        trace.touched = true;  // where the owner would be touched
    }
};

enum class During { Nothing, OwnerGoes, OwnerEnds };

TEST(LifetimeTest, TheOwnersCoroutineRunsOnOnlyWhileItsOwnerLives)
{
    const struct {
        During during;
        bool touched;
    } cases[] = {{During::Nothing, true}, {During::OwnerGoes, false}, {During::OwnerEnds, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.during));
        glaze::VirtualClock clock;
        Trace trace;
        auto owner = std::make_unique<Owner>();
        glaze::startGuarded(owner->waitThenTouch(clock, trace), {});
        if (c.during == During::OwnerGoes)
            owner.reset();
        else if (c.during == During::OwnerEnds)
            owner->lifetime.end();
        clock.advance(kWaitMs);
        EXPECT_EQ(trace.touched, c.touched);
        EXPECT_TRUE(trace.frameGone);
        if (owner) {
            EXPECT_EQ(owner->lifetime.ended(), c.during == During::OwnerEnds);
        }
    }
}

}  // namespace
