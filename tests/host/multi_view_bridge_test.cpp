// Multi-view through the window's channel, with real players and local live streams (offscreen).
#include "host/player/native_multi_view_store.h"
#include "host/player/video_view.h"
#include "host/player/vlc_player.h"
#include "tests/peers/media_origin.h"
#include "tests/player/player_window.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

glaze::Value stream(const std::string& path, const QString& name)
{
    return glaze::ValueMap{{QStringLiteral("url"), QString::fromStdString(mediaOrigin().url(path))},
                           {QStringLiteral("name"), name}};
}

// Builds the two-integer arguments of mvSwapTiles.
glaze::Value pair(const QString& a, int x, const QString& b, int y)
{
    return glaze::ValueMap{{a, x}, {b, y}};
}

// One channel call with the boolean it must return and the tile count and active index it must
// leave behind. The steps share one window, so each starts from the state the last one left.
struct Step {
    const char* method;
    glaze::Value arguments;
    bool reply;
    int tiles;
    int active;
};

// Every tile's player is heard at 100 when it is the active one and at 0 otherwise.
bool onlyTheActiveTileIsHeard(const host::NativeMultiViewStore& store)
{
    for (int i = 0; i < store.count(); ++i) {
        // A tile without a player counts as a failure, so the wait built on this goes on until
        // each tile has one.
        const host::VlcPlayer* player = store.tiles()[static_cast<std::size_t>(i)].player;
        if (!player || player->volume() != (i == store.activeIndex() ? 100 : 0))
            return false;
    }
    return true;
}

TEST(MultiViewBridge, ChannelCallsGiveTheirRepliesTilesAndActiveIndex)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/live.ts")).isSuccess());
    const QString index = QStringLiteral("index");
    // The limit is four tiles, so the fifth stream is refused. The selection follows its tile:
    // swapping 2 and 3 with 2 active makes 3 active. Removing tile 3 leaves three and selects the
    // new last one, 2. The main tile at 0 cannot be removed. mvExitFullscreen returns to the grid
    // after mvEnterFullscreen, but without it leaves multi-view, hence 3 tiles after one call and
    // 0 after the other. Outside multi-view the remaining commands answer false and change
    // nothing.
    const std::vector<Step> steps{
        {"enableMultiView", {}, true, 1, 0},
        {"enableMultiView", {}, true, 1, 0},
        {"mvAddStream", stream("/colour/20C020.ts", QStringLiteral("Green")), true, 2, 0},
        {"mvAddStream", stream("/colour/E0E0E0.ts", QStringLiteral("White")), true, 3, 0},
        {"mvAddStream", stream("/colour/C000C0.ts", QStringLiteral("Purple")), true, 4, 0},
        {"mvAddStream", stream("/colour/E0E020.ts", QStringLiteral("Yellow")), false, 4, 0},
        {"mvAddStream", glaze::ValueMap{{QStringLiteral("url"), 5}}, false, 4, 0},
        {"mvSetActiveIndex", glaze::ValueMap{{index, 2}}, true, 4, 2},
        {"mvSetActiveIndex", glaze::ValueMap{{index, 7}}, false, 4, 2},
        {"mvSwapTiles", pair(QStringLiteral("from"), 1, QStringLiteral("to"), 1), false, 4, 2},
        {"mvSwapTiles", pair(QStringLiteral("from"), 2, QStringLiteral("to"), 3), true, 4, 3},
        {"mvRemoveActive", {}, true, 3, 2},
        {"mvSetActiveIndex", glaze::ValueMap{{index, 0}}, true, 3, 0},
        {"mvRemoveActive", {}, false, 3, 0},
        {"mvSetActiveIndex", glaze::ValueMap{{index, 1}}, true, 3, 1},
        {"mvReplaceActive", stream("/colour/E0E020.ts", QStringLiteral("Yellow")), true, 3, 1},
        {"mvEnterFullscreen", {}, true, 3, 1},
        {"mvExitFullscreen", {}, true, 3, 1},
        {"mvPromoteActiveAndExit", {}, true, 0, 0},
        {"disableMultiView", {}, false, 0, 0},
        {"enableMultiView", {}, true, 1, 0},
        {"mvExitFullscreen", {}, true, 0, 0},
        {"disableMultiView", {}, false, 0, 0},
        {"mvRemoveActive", {}, false, 0, 0},
        {"mvReplaceActive", stream("/colour/E0E020.ts", QStringLiteral("Yellow")), false, 0, 0},
        {"mvEnterFullscreen", {}, false, 0, 0},
        {"mvTogglePlayPause", {}, false, 0, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const glaze::MethodReply reply = window.call(QString::fromUtf8(step.method), step.arguments);
        const std::string where = "step " + std::to_string(i) + " " + step.method;
        // A refused command is still a successful reply, with false as its value; an error reply
        // would mean that the channel call itself went wrong.
        ASSERT_TRUE(reply.isSuccess()) << where;
        EXPECT_EQ(reply.result, glaze::Value(step.reply)) << where;
        EXPECT_EQ(window.bridge->multiViewStore().count(), step.tiles) << where;
        EXPECT_EQ(window.bridge->multiViewStore().activeIndex(), step.active) << where;
        // With one tile or none there are no other tiles to silence. The volumes are waited for,
        // as they may take effect after the reply.
        if (step.tiles > 1) {
            EXPECT_TRUE(waitUntil([&] { return onlyTheActiveTileIsHeard(window.bridge->multiViewStore()); })) << where;
        }
    }
    // Leaving: the window's video fills the area again; the player is heard, unmuted, at 100. The promoted
    // tile's stream plays in the window's own player.
    EXPECT_EQ(window.bridge->videoView()->geometry(), window.videoHost->rect());
    // Yellow had replaced the active tile before the promotion, and entering and leaving
    // multi-view once more must not lose its title.
    EXPECT_EQ(window.call(QStringLiteral("getCurrentMediaTitle")).result, glaze::Value(QStringLiteral("Yellow")));
    EXPECT_TRUE(waitUntil([&] {
        const auto state = window.call(QStringLiteral("getPlayerState")).result;
        return state[QStringLiteral("isPlaying")].toBool();
    }));
    EXPECT_EQ(window.call(QStringLiteral("getVolume")).result, glaze::Value(100));
}

TEST(MultiViewBridge, TheGridPutsThreeTilesWithTheMainTileOnTopAndFollowsResizes)
{
    // Nothing is playing yet, but enabling still makes a main tile, so two added streams give
    // three.
    PlayerWindow window;
    window.call(QStringLiteral("enableMultiView"));
    window.call(QStringLiteral("mvAddStream"), stream("/colour/20C020.ts", QStringLiteral("Green")));
    window.call(QStringLiteral("mvAddStream"), stream("/colour/E0E0E0.ts", QStringLiteral("White")));
    const auto& tiles = window.bridge->multiViewStore().tiles();
    ASSERT_EQ(tiles.size(), 3U);
    // 640 × 360: the main tile over the top half, the others side by side below, one pixel past the edges.
    EXPECT_EQ(tiles[0].view->geometry(), QRect(-1, -1, 642, 181));
    // The area is halved both ways at 320 and 180, and only outer edges reach one pixel out: this
    // tile starts at -1 and is 321 wide, so it ends exactly where its neighbour begins at 320.
    EXPECT_EQ(tiles[1].view->geometry(), QRect(-1, 180, 321, 181));
    EXPECT_EQ(tiles[2].view->geometry(), QRect(320, 180, 321, 181));
    window.videoHost->resize(800, 400);
    // Layouts after a resize are spaced in time, so this asks for one now and saves waiting. At
    // 800 × 400 the split moves to 400 and 200.
    window.bridge->forceGeometrySync();
    EXPECT_EQ(tiles[0].view->geometry(), QRect(-1, -1, 802, 201));
    EXPECT_EQ(tiles[2].view->geometry(), QRect(400, 200, 401, 201));
}

TEST(MultiViewBridge, FullScreenShowsTheActiveTileAloneAndBackReturnsToTheGrid)
{
    PlayerWindow window;
    window.call(QStringLiteral("enableMultiView"));
    window.call(QStringLiteral("mvAddStream"), stream("/colour/20C020.ts", QStringLiteral("Green")));
    window.call(QStringLiteral("mvAddStream"), stream("/colour/E0E0E0.ts", QStringLiteral("White")));
    window.call(QStringLiteral("mvSetActiveIndex"), glaze::ValueMap{{QStringLiteral("index"), 1}});
    // A reference to the store's own list, so later reads see its current state. It must not be
    // indexed once multi-view has ended and the list is empty.
    const auto& tiles = window.bridge->multiViewStore().tiles();
    ASSERT_EQ(tiles.size(), 3U);
    const QRect whole(-1, -1, 642, 362);  // a single tile over 640 x 360, one pixel past the edges
    // True when the shown tile alone is visible and covers the area. The comparison fails both for
    // a shown tile that is hidden and for another that is not.
    const auto alone = [&](std::size_t shown) {
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].view->isHidden() == (i == shown))
                return false;
        }
        return tiles[shown].view->geometry() == whole;
    };
    ASSERT_EQ(window.call(QStringLiteral("mvEnterFullscreen")).result, glaze::Value(true));
    EXPECT_TRUE(alone(1));
    // Another tile made active takes the area; the hidden ones keep playing.
    window.call(QStringLiteral("mvSetActiveIndex"), glaze::ValueMap{{QStringLiteral("index"), 2}});
    EXPECT_TRUE(alone(2));
    // Hiding a tile must not pause its player, or returning to the grid would show a stopped
    // picture.
    EXPECT_TRUE(waitUntil([&] { return tiles[1].player->state() == host::PlayerState::Playing; }));
    // Back: the grid again, still in multi-view.
    ASSERT_EQ(window.call(QStringLiteral("mvExitFullscreen")).result, glaze::Value(true));
    EXPECT_EQ(window.bridge->multiViewStore().count(), 3);
    EXPECT_EQ(tiles[0].view->geometry(), QRect(-1, -1, 642, 181));
    EXPECT_EQ(tiles[2].view->geometry(), QRect(320, 180, 321, 181));
    for (const auto& tile : tiles)
        EXPECT_FALSE(tile.view->isHidden());
    // Without the full-screen tile it leaves multi-view, as the exit dialog expects.
    ASSERT_EQ(window.call(QStringLiteral("mvExitFullscreen")).result, glaze::Value(true));
    EXPECT_EQ(window.bridge->multiViewStore().count(), 0);
}

TEST(MultiViewBridge, SelectPausesTheActiveTileUntilSelectedAgainAndLayoutsDoNotRestartIt)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/live.ts")).isSuccess());
    window.call(QStringLiteral("enableMultiView"));
    window.call(QStringLiteral("mvAddStream"), stream("/colour/20C020.ts", QStringLiteral("Green")));
    const auto& tiles = window.bridge->multiViewStore().tiles();
    ASSERT_EQ(tiles.size(), 2U);
    const auto stateOf = [&](std::size_t i) {
        return tiles[i].player->state();
    };
    // The tile has to be playing first, otherwise the toggle below might not mean a pause.
    ASSERT_TRUE(waitUntil([&] { return stateOf(1) == host::PlayerState::Playing; }));
    window.call(QStringLiteral("mvSetActiveIndex"), glaze::ValueMap{{QStringLiteral("index"), 1}});
    ASSERT_EQ(window.call(QStringLiteral("mvTogglePlayPause")).result, glaze::Value(true));
    EXPECT_TRUE(waitUntil([&] { return stateOf(1) == host::PlayerState::Paused; }));
    // The overlay's redraws lay the tiles out again; the paused tile stays paused behind the queue's commands.
    window.call(QStringLiteral("enableMultiView"));
    // Enabling again while already in multi-view only repeats the layout. This further call puts a
    // round trip behind it before the states are read without a wait.
    window.call(QStringLiteral("getVolume"));
    EXPECT_EQ(stateOf(1), host::PlayerState::Paused);
    EXPECT_EQ(stateOf(0), host::PlayerState::Playing) << "only the active tile pauses";
    ASSERT_EQ(window.call(QStringLiteral("mvTogglePlayPause")).result, glaze::Value(true));
    EXPECT_TRUE(waitUntil([&] { return stateOf(1) == host::PlayerState::Playing; }));
    // The window's own stream, paused as a tile, plays on when multi-view ends.
    window.call(QStringLiteral("mvSetActiveIndex"), glaze::ValueMap{{QStringLiteral("index"), 0}});
    ASSERT_EQ(window.call(QStringLiteral("mvTogglePlayPause")).result, glaze::Value(true));
    EXPECT_TRUE(waitUntil([&] { return stateOf(0) == host::PlayerState::Paused; }));
    // The player is kept aside because the tile list is emptied when multi-view ends, while the
    // window's own player lives on.
    host::VlcPlayer* main = tiles[0].player;
    window.call(QStringLiteral("disableMultiView"));
    EXPECT_TRUE(waitUntil([&] { return main->state() == host::PlayerState::Playing; }));
}

TEST(MultiViewBridge, ResizeBurstsLayTheGridOutAgainAtMostEveryThirtiethOfASecond)
{
    // Time moves only when the test advances it, so the spacing can be checked to the millisecond.
    // Declared before the window, which uses it until it is destroyed.
    glaze::VirtualClock clock;
    PlayerWindow window(true, &clock);
    window.call(QStringLiteral("enableMultiView"));
    window.call(QStringLiteral("mvAddStream"), stream("/colour/20C020.ts", QStringLiteral("Green")));
    const auto& tiles = window.bridge->multiViewStore().tiles();
    ASSERT_EQ(tiles.size(), 2U);
    const auto rightTile = [&] {
        return tiles[1].view->geometry();
    };
    clock.advance(1000);
    window.videoHost->resize(700, 360);  // after a quiet moment: laid out at once
    // Two tiles stand side by side: the second starts at 700 / 2 = 350 and is 350 + 1 wide, and
    // the height is 360 plus one pixel at each end.
    EXPECT_EQ(rightTile(), QRect(350, -1, 351, 362));
    clock.advance(10);
    window.videoHost->resize(720, 360);  // 10 ms later: waits for the 1/30 s spacing
    EXPECT_EQ(rightTile(), QRect(350, -1, 351, 362));
    // Makes 34 ms since the last layout, just past the 33.3 ms spacing, so the waiting one runs
    // and uses the newest width: 720 / 2 = 360.
    clock.advance(24);
    EXPECT_EQ(rightTile(), QRect(360, -1, 361, 362));
    // A hundred resizes 10 ms apart, each sooner than the spacing allows. If a new resize started
    // the wait afresh or the last one were dropped, the grid would end up behind the window.
    for (int width = 721; width <= 820; ++width) {
        window.videoHost->resize(width, 360);
        clock.advance(10);
    }
    // Longer than one spacing, so a layout still waiting has run and the final width of 820 shows:
    // 820 / 2 = 410.
    clock.advance(40);
    EXPECT_EQ(rightTile(), QRect(410, -1, 411, 362));
}

TEST(MultiViewBridge, ATileReportsNothingToTheAppAndEngineErrorsStillArrive)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/live.ts")).isSuccess());
    window.call(QStringLiteral("enableMultiView"));
    // Drops what the window's own stream reported while starting, so the checks below see only
    // what came after the new tile.
    window.clearAppCalls();
    // The tile's stream is missing: its player fails, which the app must not take for its own item.
    ASSERT_EQ(window.call(QStringLiteral("mvAddStream"), stream("/missing.ts", QStringLiteral("Gone"))).result,
              glaze::Value(true));
    // Adding the tile succeeds because its stream fails only later. The error must still reach the
    // app as onVLCError, while a state of Error or an onEndReached would look like the end of the
    // window's own item.
    ASSERT_TRUE(waitUntil([&] { return window.appMethods().contains(u"onVLCError"); }, 20000));
    EXPECT_FALSE(window.states().contains(u"Error"));
    EXPECT_FALSE(window.appMethods().contains(u"onEndReached"));
}

}  // namespace
}  // namespace korvid::test
