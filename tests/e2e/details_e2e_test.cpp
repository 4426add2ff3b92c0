// The detail pages end to end: the real korvid under a private X server, driven by XTEST keys only, with real
// libVLC. The stand-in panel sends its movies and its series' episodes to the media origin's MP4. Return on the
// poster grid's first movie opens its details page, Return there plays it; the browser's "Watch History" then lists
// it; a series page expands a season with Down and Return and plays an episode. Screenshots of both pages and of
// the history page are kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

using DetailsEndToEnd = korvid::test::KeyDrivenTest<1280, 720>;

TEST_F(DetailsEndToEnd, AMoviePlaysFromItsPageShowsInTheHistoryAndASeriesEpisodePlays)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-details");
    const QString mediaDir = home + QStringLiteral("/media");
    QDir().mkpath(mediaDir);
    const std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    MediaOrigin origin(mediaDir.toStdString());
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 2;
    options.sizes.categories = 1;
    options.sizes.movies = 2;
    options.sizes.series = 2;
    options.seasonsPerSeries = 2;
    options.mediaOrigin = origin.start();
    korvid::peers::XtreamPanel panel(options);
    const QString panelUrl = QString::fromStdString(panel.start());
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith({korvid::test::xtreamSource(QStringLiteral("Panel"), panelUrl, true)})));
    const auto playingCount = [&] {
        return korvid.out().count(QStringLiteral("NativeAppCommunication: the player is playing"));
    };

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // The panel's Movies button, its category's grid, Return on the first poster: its details page.
    korvid.openSourceColumn();
    korvid.taps(kDown, 1);
    korvid.tap(kRight);
    korvid.pause(800);
    korvid.tap(kReturn);
    korvid.pause(2500);
    korvid.tap(kReturn);
    korvid.pause(2500);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_movie_page.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("launchVideoStream: Movie 2"), 5000)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return playingCount() >= 1; }, 30000)) << korvid.log();

    // The browser's "Watch History" (after TV, Movies, TV Series and Search) lists the movie.
    korvid.tap(kEscape);
    korvid.pause(800);
    korvid.openSourceColumn();
    korvid.taps(kDown, 4);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("WatchHistoryDialog: 0 channels, 1 movies, 0 series"), 5000))
        << korvid.log();
    korvid.pause(1000);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_watch_history.png"));
    korvid.tap(kEscape);
    korvid.pause(800);

    // The panel's TV Series button, the grid's first series: its page; Down to the first season's header, Return
    // expands it, Down to its first episode, Return plays it.
    korvid.openSourceColumn();
    korvid.taps(kDown, 2);
    korvid.tap(kRight);
    korvid.pause(800);
    korvid.tap(kReturn);
    korvid.pause(2500);
    korvid.tap(kReturn);
    korvid.pause(3000);
    korvid.tap(kDown);
    korvid.tap(kReturn);
    korvid.pause(500);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_series_page.png"));
    korvid.tap(kDown);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("SeriesDetails: Launching with progress = 0 ms"), 8000))
        << korvid.log();
    EXPECT_TRUE(korvid::test::waitUntil([&] { return playingCount() >= 2; }, 30000)) << korvid.log();

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("/user/pass/"))) << "credentials in the log";
    origin.stop();
}

}  // namespace
