// The real korvid under a private X server, driven by XTEST keys only: an Xtream source on the stand-in panel and
// a playlist source on the stand-in playlist host, whose channels play the media origin's live TS and whose logos
// come from the same host. Left opens the browser, the keys choose the playlist's TV button, a category and a
// channel, Return closes the browser and starts that channel; later the movie button of the panel opens a poster
// grid. Screenshots of the three columns and of the grid are kept.
#include "tests/support/flat_png.h"
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
constexpr int kPlaylistChannels = 6;

// Six channels in one group, each playing the origin's live TS, each with a logo on the playlist host.
std::string playlistOf(const std::string& origin, const std::string& host)
{
    std::string text = "#EXTM3U\n";
    for (int i = 1; i <= kPlaylistChannels; ++i) {
        const std::string n = std::to_string(i);
        text += "#EXTINF:-1 tvg-id=\"pl" + n + ".tv\" tvg-logo=\"" + host + "/logo/" + n +
                ".png\" group-title=\"News\"," + "Pattern " + n + "\n" + origin + "/live.ts\n";
    }
    return text;
}

using BrowserEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(BrowserEndToEnd, KeysChooseTheSecondSourcesChannelAndAMovieGrid)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-browser");
    korvid::test::PlaylistStandIns peers(home);
    for (int i = 1; i <= kPlaylistChannels; ++i)
        peers.host.setDocument("/logo/" + std::to_string(i) + ".png",
                               korvid::test::pngOf(QColor::fromHsv(i * 50, 200, 230)), "image/png");
    peers.host.setDocument("/lists/patterns.m3u", playlistOf(peers.originUrl, peers.hostBase));

    korvid::peers::XtreamPanelOptions options;
    options.sizes.imageBase = peers.hostBase;
    options.sizes.channels = 12;
    options.sizes.categories = 2;
    options.sizes.movies = 24;
    korvid::peers::XtreamPanel panel(options);
    const QString panelUrl = QString::fromStdString(panel.start());

    // The posters of the panel's movies, on the same image stand-in.
    for (int i = 1; i <= options.sizes.movies; ++i)
        peers.host.setDocument("/poster/" + std::to_string(i) + ".jpg",
                               korvid::test::pngOf(QColor::fromHsv(i * 15, 160, 200)), "image/png");

    // The preferences of a person who added the panel first and the playlist second.
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::xtreamSource(QStringLiteral("Panel"), panelUrl, true),
                   korvid::test::playlistSource(QStringLiteral("Playlist"), peers.hostUrl("/lists/patterns.m3u"))})));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();

    // Left opens the browser; Left again keeps the keys in (or brings them to) the source column, whatever
    // place it restored; Up to the first button, then down to the playlist's TV button (after the panel's TV
    // and Movies buttons), Right into its first category and its channels.
    ASSERT_TRUE(korvid.openChannels(2)) << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kDown, 2)) << korvid.log();
    korvid.pause(1000);  // logos arrive
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/browser_three_columns.png"));

    // Return launches that channel and it plays: the player reports "Playing" and its test pattern shows under the
    // transparent UI.
    ASSERT_TRUE(korvid.playFocusedChannel(QStringLiteral("Playlist"), QStringLiteral("Pattern 3"))) << korvid.log();
    const auto middleOf = [](const QImage& image) {
        return QRect(QPoint(image.width() / 4, image.height() / 4),
                     QPoint(image.width() * 3 / 4, image.height() * 3 / 4));
    };
    const QImage playing = korvid.grabWhen(
        *window, [&](const QImage& image) { return korvid::test::colourfulSamples(image, middleOf(image)) > 50; });
    playing.save(QStringLiteral(E2E_ARTIFACT_DIR "/browser_after_launch.png"));
    EXPECT_GT(korvid::test::colourfulSamples(playing, middleOf(playing)), 50) << "no video picture under the UI";

    // The panel's movies: back to the source column, its Movies button, Return on its first category.
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    // The first tile shows its poster (a coloured image from the stand-in), not the grey placeholder.
    const auto posterIn = [](const QImage& image) {
        return image.pixelColor(image.width() / 12, image.height() * 3 / 10);
    };
    const QImage gridShot =
        korvid.grabWhen(*window, [&](const QImage& image) { return posterIn(image).hsvSaturation() > 60; });
    gridShot.save(QStringLiteral(E2E_ARTIFACT_DIR "/browser_movie_grid.png"));
    const QColor poster = posterIn(gridShot);
    EXPECT_GT(poster.hsvSaturation(), 60) << "no poster in the first tile";

    // Back leaves the grid for the browser (which takes Up once it has the keys again; the grid would take it too,
    // harmlessly) and closes the browser; Left then reopens the same grid directly, and Back from that grid opens the
    // browser. Each key waits for korvid's answer to the one before.
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid.browserTap(kUp)) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kEscape)) << korvid.log();
    const QString gridShown = QStringLiteral("GridStreams: showing ");
    const qsizetype gridsBefore = korvid.out().count(gridShown);
    ASSERT_TRUE(korvid.tapUntil(kLeft, QStringLiteral("handleLeftArrow: Direct navigation to GridStreams for vods")))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForMoreOf(gridShown, gridsBefore)) << korvid.log();
    EXPECT_TRUE(korvid.tapUntil(
        kEscape, QStringLiteral("GridStreams popped (opened via shortcut). Triggering ListLevels open.")))
        << korvid.log();

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
    peers.origin.stop();
}

}  // namespace
