// Multi-view end to end: the real korvid under a private X server, driven by XTEST keys only, with real libVLC. A
// playlist source's channels play flat colours from the media origin. The browser plays "Red"; Down opens the live
// sheet, its "Multi-View" card shows the overlay with its panel; "Add Program" opens the browser, where "Green"
// becomes a second tile: red and green stand side by side under the transparent UI with the active tile's white
// frame. "Full Screen" shows the active red tile alone over the window; Back returns to the grid. Back asks
// "Exit Multi-View?", Exit leaves: red fills the window again, and a channel chosen in the browser then plays in
// the window, not as a tile. Screenshots are kept.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr unsigned kRed = 0xE02020;
constexpr unsigned kGreen = 0x20C020;

// The share of the sampled pixels of region that show colour.
double share(const QImage& shot, const QRect& region, unsigned colour)
{
    long hits = 0;
    long total = 0;
    for (int y = region.top(); y < region.bottom(); y += 8) {
        for (int x = region.left(); x < region.right(); x += 8) {
            ++total;
            hits += korvid::test::nearColour(shot.pixelColor(x, y), colour) ? 1 : 0;
        }
    }
    return total ? static_cast<double>(hits) / static_cast<double>(total) : 0;
}

// The middle of the left and the right half of the window.
QRect leftMiddle(const QImage& shot)
{
    return {shot.width() / 8, shot.height() / 3, shot.width() / 4, shot.height() / 3};
}

QRect rightMiddle(const QImage& shot)
{
    return {shot.width() * 5 / 8, shot.height() / 3, shot.width() / 4, shot.height() / 3};
}

// Near-white pixels in the left tile's left edge strip: the active tile's frame.
int whiteEdgePixels(const QImage& shot)
{
    int white = 0;
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 4) {
        for (int x = 0; x < 4; ++x)
            white += shot.pixelColor(x, y).value() > 220 && shot.pixelColor(x, y).hsvSaturation() < 40 ? 1 : 0;
    }
    return white;
}

using MultiViewEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(MultiViewEndToEnd, TheLiveSheetsCardAddsASecondChannelFullScreenShowsOneAndExitRestoresTheWindow)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-multiview");
    korvid::test::PlaylistStandIns peers(home);
    const std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    peers.host.setDocument("/lists/colours.m3u", korvid::test::livePlaylist({
                                                     {QStringLiteral("Red"), peers.originUrl + "/colour/E02020.ts"},
                                                     {QStringLiteral("Green"), peers.originUrl + "/colour/20C020.ts"},
                                                 }));

    // Two channels watched before, so the live sheet opens on its recent row.
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("Playlist"), peers.hostUrl("/lists/colours.m3u"))},
                  {{QStringLiteral("channel_history_full"),
                    korvid::test::channelHistory(QStringLiteral("Playlist"),
                                                 {QStringLiteral("Earlier 1"), QStringLiteral("Earlier 2")})}})));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // The browser: the source column, the playlist's TV button, its category, Return plays "Red".
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Playlist"), QStringLiteral("Red"))) << korvid.log();
    korvid.pause(1500);

    // Down: the live sheet on its recent row; Down to the action cards, along them to the last ("Settings"), and back
    // past "Clear History" to "Multi-View" (the cards before it depend on the channel's archive).
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
    korvid.pause(1000);
    korvid.tap(kDown);
    korvid.pause(300);
    korvid.taps(kRight, 16, 150);
    korvid.taps(kLeft, 2, 300);
    korvid.pause(300);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[MV] enableMultiViewMode called"), 30000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Multi-view enabled using existing original player view"), 30000))
        << korvid.log();
    korvid.pause(800);
    const QImage panel = display.grab(*window);
    panel.save(QStringLiteral(E2E_ARTIFACT_DIR "/multiview_panel.png"));

    // "Add Program" (the panel's first button): the browser opens; Down to "Green", Return adds it as a tile.
    korvid.tap(kReturn);
    korvid.pause(1500);
    korvid.tap(kDown);
    korvid.pause(400);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[mvAddStream] Added tile for Green"), 30000)) << korvid.log();
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("showToastShort: Added Green"), 30000)) << korvid.log();

    QImage tiles;
    const bool sideBySide = korvid::test::waitUntil(
        [&] {
            tiles = display.grab(*window);
            return share(tiles, leftMiddle(tiles), kRed) > 0.8 && share(tiles, rightMiddle(tiles), kGreen) > 0.8;
        },
        20000);
    tiles.save(QStringLiteral(E2E_ARTIFACT_DIR "/multiview_two_tiles.png"));
    EXPECT_TRUE(sideBySide) << "red left " << share(tiles, leftMiddle(tiles), kRed) << ", green right "
                            << share(tiles, rightMiddle(tiles), kGreen) << "\n"
                            << korvid.log();
    EXPECT_GT(whiteEdgePixels(tiles), 20) << "no frame on the active tile";

    // Up shows the panel again; Left twice reaches "Full Screen": red alone fills the window, with no frame.
    korvid.tap(kUp);
    korvid.pause(400);
    korvid.taps(kLeft, 2, 300);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[mvEnterFullscreen] Tile 0 fills the area"), 30000)) << korvid.log();
    QImage fullScreen;
    const bool alone = korvid::test::waitUntil(
        [&] {
            fullScreen = display.grab(*window);
            return share(fullScreen, leftMiddle(fullScreen), kRed) > 0.8 &&
                   share(fullScreen, rightMiddle(fullScreen), kRed) > 0.8 && whiteEdgePixels(fullScreen) == 0;
        },
        10000);
    fullScreen.save(QStringLiteral(E2E_ARTIFACT_DIR "/multiview_fullscreen_tile.png"));
    EXPECT_TRUE(alone) << "red right " << share(fullScreen, rightMiddle(fullScreen), kRed) << "\n" << korvid.log();

    // Back: the grid again, green still playing beside red.
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[mvExitFullscreen] Back to the grid"), 30000)) << korvid.log();
    QImage grid;
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] {
            grid = display.grab(*window);
            return share(grid, leftMiddle(grid), kRed) > 0.8 && share(grid, rightMiddle(grid), kGreen) > 0.8;
        },
        10000))
        << "green right " << share(grid, rightMiddle(grid), kGreen);

    // Back: "Exit Multi-View?" with Cancel chosen; Right, Return: Exit.
    korvid.tap(kEscape);
    korvid.pause(800);
    const QImage dialog = display.grab(*window);
    dialog.save(QStringLiteral(E2E_ARTIFACT_DIR "/multiview_exit_dialog.png"));
    korvid.tap(kRight);
    korvid.pause(300);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(
        QStringLiteral("Multi-view disabled, original player restored with full constraints and audio"), 30000))
        << korvid.log();
    QImage single;
    const bool restored = korvid::test::waitUntil(
        [&] {
            single = display.grab(*window);
            return share(single, leftMiddle(single), kRed) > 0.8 && share(single, rightMiddle(single), kRed) > 0.8;
        },
        10000);
    single.save(QStringLiteral(E2E_ARTIFACT_DIR "/multiview_exited.png"));
    EXPECT_TRUE(restored) << "red right " << share(single, rightMiddle(single), kRed);

    // The browser's "Green" now plays in the window itself.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Playlist"), QStringLiteral("Green"), 0, 1)) << korvid.log();
    QImage green;
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] {
            green = display.grab(*window);
            return share(green, leftMiddle(green), kGreen) > 0.8 && share(green, rightMiddle(green), kGreen) > 0.8;
        },
        20000))
        << "green left " << share(green, leftMiddle(green), kGreen) << "\n"
        << korvid.log();
    EXPECT_EQ(korvid.log().find("Add failed"), std::string::npos);

    korvid.stop();
    peers.origin.stop();
}

}  // namespace
