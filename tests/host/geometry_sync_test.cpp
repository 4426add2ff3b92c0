// The video follows the video area: a resize burst is spaced to 1/30 s with one sync after the last resize.
#include "host/player/video_geometry_sync.h"

#include "glaze/clock.h"

#include <QResizeEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvid::host {
namespace {

class GeometrySyncFixture : public testing::Test {
protected:
    GeometrySyncFixture()
    {
        container.resize(640, 360);
        sync = new VideoGeometrySync(&container, clock, [this] { syncTimesMs.push_back(clock.monotonicMs()); });
    }

    void resizeTo(int width)
    {
        container.resize(width, 360);
        QResizeEvent event(QSize(width, 360), container.size());
        QCoreApplication::sendEvent(&container, &event);
    }

    glaze::VirtualClock clock;
    QWidget container;
    VideoGeometrySync* sync = nullptr;
    std::vector<std::int64_t> syncTimesMs;
};

TEST_F(GeometrySyncFixture, AResizeBurstIsSpacedAndEndsWithASyncAfterTheLastResize)
{
    for (int i = 0; i < 100; ++i) {
        resizeTo(640 + i);
        clock.advance(10);
    }
    const std::int64_t lastResizeMs = clock.monotonicMs() - 10;
    clock.advance(100);
    // One second of resizing: about 30 syncs, and one after the last resize.
    ASSERT_GE(syncTimesMs.size(), 25U);
    EXPECT_LE(syncTimesMs.size(), 32U);
    EXPECT_GE(syncTimesMs.back(), lastResizeMs);
    for (std::size_t i = 1; i < syncTimesMs.size(); ++i)
        EXPECT_GE(syncTimesMs[i] - syncTimesMs[i - 1], 33) << "syncs " << i - 1 << " and " << i;
}

TEST_F(GeometrySyncFixture, AResizeAfterAQuietMomentIsFollowedAtOnce)
{
    clock.advance(1000);
    resizeTo(800);
    ASSERT_EQ(syncTimesMs.size(), 1U);
    clock.advance(1000);
    resizeTo(900);
    EXPECT_EQ(syncTimesMs.size(), 2U);
}

TEST_F(GeometrySyncFixture, AForcedSyncRunsAtOnceAndDropsTheScheduledOne)
{
    resizeTo(700);
    resizeTo(710);  // within 1/30 s: scheduled
    ASSERT_EQ(syncTimesMs.size(), 1U);
    sync->forceGeometrySync();
    EXPECT_EQ(syncTimesMs.size(), 2U);
    clock.advance(100);
    EXPECT_EQ(syncTimesMs.size(), 2U);
}

}  // namespace
}  // namespace korvid::host
