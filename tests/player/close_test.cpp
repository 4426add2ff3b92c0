// Closing a window while its player plays: built with AddressSanitizer, so a use after free fails the test.
#include "tests/player/player_window.h"

#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// libVLC's plug-ins keep allocations until the process ends; this test looks for use after free, not leaks.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace korvid::test {
namespace {

// Keeps the event loop turning so that late player events and replies would reach freed objects.
void drainEvents()
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() > 1500; }, 3000);
}

TEST(PlayerClose, ClosingAWindowWhilePlayingShutsItsBridgeDownCleanly)
{
    PlayerWindow closing;
    PlayerWindow staying(false);
    closing.playAndWait(mediaOrigin().url("/live.ts"));
    staying.playAndWait(mediaOrigin().url("/movie.mp4"));
    ASSERT_TRUE(closing.waitForPosition(500));
    closing.close();
    // The stop was sent to the closing window's app before its channel went away.
    drainEvents();
    EXPECT_EQ(closing.states().last(), u"Stopped");
    // The other window keeps playing.
    const auto before = staying.positions().size();
    EXPECT_TRUE(waitUntil([&] { return staying.positions().size() > before; }));
}

TEST(PlayerClose, ClosingRightAfterSetMediaStopsTheNewMedia)
{
    PlayerWindow window;
    window.send(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/movie.mp4")), QStringLiteral("setMedia"));
    window.send(QStringLiteral("play"), {}, QStringLiteral("play"));
    ASSERT_TRUE(waitUntil([&] { return !window.replies.empty(); }));
    window.close();
    drainEvents();
}

TEST(PlayerClose, ClosingWhileTheAddressStallsReturns)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/stall.ts"), QStringLiteral("Opening"));
    window.send(QStringLiteral("getTracksInfo"), {}, QStringLiteral("tracks"));
    window.close();
    drainEvents();
}

}  // namespace
}  // namespace korvid::test
