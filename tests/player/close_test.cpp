// Closing a window while its player plays: built with AddressSanitizer, so a use after free fails the test.
#include "tests/player/player_window.h"

#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// libVLC's plug-ins keep allocations until the process ends; this test looks for use after free, not leaks. It
// replaces the shared defaults of tests/sanitizers/asan_default_options.cpp, so it repeats their option.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:intercept_tls_get_addr=0";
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
    window.send(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/movie.mp4")),
                QStringLiteral("setMedia"));
    window.send(QStringLiteral("play"), {}, QStringLiteral("play"));
    ASSERT_TRUE(window.waitForState(QStringLiteral("Opening")));
    ASSERT_TRUE(window.close());
    drainEvents();
    // The new media was started, then the stop ran after it; both commands were answered.
    const QStringList states = window.states();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last(), u"Stopped");
    EXPECT_LT(states.lastIndexOf(QStringLiteral("Opening")), states.lastIndexOf(QStringLiteral("Stopped")));
    QStringList answered;
    for (const auto& [tag, reply] : window.replies) {
        EXPECT_TRUE(reply.isSuccess()) << tag.toStdString();
        answered << tag;
    }
    EXPECT_EQ(answered, QStringList({QStringLiteral("setMedia"), QStringLiteral("play")}));
}

TEST(PlayerClose, ClosingWhileTheAddressStallsReturns)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/stall.ts"), QStringLiteral("Opening"));
    window.send(QStringLiteral("getTracksInfo"), {}, QStringLiteral("tracks"));
    // Answered on the GUI thread: once it is back, the tracks query has reached the bridge and is queued.
    window.call(QStringLiteral("getWindowInfo"));
    ASSERT_TRUE(window.close());
    drainEvents();
    EXPECT_EQ(window.states().last(), u"Stopped");
    ASSERT_EQ(window.replies.size(), 1U);
    EXPECT_EQ(window.replies.front().first, u"tracks");
    EXPECT_TRUE(window.replies.front().second.isSuccess());
}

TEST(PlayerClose, ShutdownReturnsBeforeTheStopAndTheStopIsReportedAfter)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/live.ts"));
    window.clearAppCalls();
    window.bridge->shutdown();
    // Nothing of the stop has reached the app yet: the GUI thread did not wait for the player queue. (A late
    // report of the live stream itself may have.)
    EXPECT_FALSE(window.states().contains(QStringLiteral("Stopped")));
    ASSERT_TRUE(window.close());
    // The bridge has sent its last reports, but the window's pipe hands them to the app on the GUI thread's queue:
    // when the GUI thread was late, they are still on their way.
    drainEvents();
    ASSERT_FALSE(window.states().isEmpty());
    EXPECT_EQ(window.states().last(), u"Stopped");
}

TEST(PlayerClose, CallsAfterShutdownAreDroppedUnanswered)
{
    PlayerWindow window;
    window.bridge->shutdown();
    const QStringList methods{QStringLiteral("getWindowInfo"), QStringLiteral("setMedia"), QStringLiteral("play"),
                              QStringLiteral("noSuchMethod")};
    for (const QString& method : methods)
        window.send(method, mediaArguments(mediaOrigin().url("/movie.mp4")), method);
    ASSERT_TRUE(window.close());
    // And once the bridge is gone.
    for (const QString& method : methods)
        window.send(method, {}, method);
    drainEvents();
    EXPECT_TRUE(window.replies.empty()) << window.replies.front().first.toStdString();
}

}  // namespace
}  // namespace korvid::test
