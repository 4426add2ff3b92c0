// The movie details page end to end: the real korvid under a private X server, driven by XTEST keys only, with real
// libVLC. The stand-in Xtream panel's movies play the media origin's MP4. From the browser's poster grid Return opens
// the newest movie's page and Return there plays it; Left then reopens the grid directly, Right and Return open the
// other movie's page, which must take the keys as the first one did: Return plays that movie. The grid again, Back to
// the browser and its "Watch History" row then list the movies played. Screenshots of the pages and the history are
// kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

using DetailsEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

// Taps `key` until korvid has printed `text` more than `seen` times (a column that was still being built missed
// the tap); false when it never did.
bool tapUntilLog(korvid::test::KorvidSession& korvid, std::uint32_t key, const QString& text, int seen = 0)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        korvid.tap(key);
        if (korvid::test::waitUntil([&] { return korvid.out().count(text) > seen; }, 4000))
            return true;
    }
    return false;
}

TEST_F(DetailsEndToEnd, TheNextMoviesPageTakesTheKeysAfterAMoviePlayed)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-details");
    const QString mediaDir = home + QStringLiteral("/media");
    QDir().mkpath(mediaDir);
    const std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);

    MediaOrigin origin(mediaDir.toStdString());
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 1;
    options.sizes.categories = 1;
    options.sizes.movies = 2;
    options.mediaOrigin = origin.start();
    korvid::peers::XtreamPanel panel(options);
    const QString panelUrl = QString::fromStdString(panel.start());
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::xtreamSource(QStringLiteral("Panel"), QString(panelUrl), true)}, {})));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // The panel's Movies button, its category's grid (newest first), Return on the first poster.
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kDown, 1)) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    const QString gridShown = QStringLiteral("GridStreams: showing 2 items");
    ASSERT_TRUE(tapUntilLog(korvid, kReturn, gridShown)) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("StreamDetails: showing \"Movie 2\""))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("StreamDetails: details of \"Movie 2\" shown"))) << korvid.log();
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_movie.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("launchVideoStream: Movie 2"))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 30000))
        << korvid.log();

    // Left reopens the grid on the movie that played; the other movie's page opens and plays by keys alone.
    korvid.tap(kLeft);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("handleLeftArrow: Direct navigation to GridStreams for vods")))
        << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return korvid.out().count(gridShown) >= 2; }, 20000)) << korvid.log();
    korvid.tap(kRight);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("StreamDetails: showing \"Movie 1\""))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("StreamDetails: details of \"Movie 1\" shown"))) << korvid.log();
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_second_movie.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("launchVideoStream: Movie 1"))) << korvid.log();
    // Position tracking keeps the playing movie in the history.
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("SAVE_VOD_PROGRESS: Saved progress for vod_progress_movie_movie 1"), 30000))
        << korvid.log();

    // Left reopens the grid, Back leaves it for the browser, whose "Watch History" row lists the movies played.
    korvid.tap(kLeft);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return korvid.out().count(gridShown) >= 3; }, 20000)) << korvid.log();
    korvid.tap(kEscape);
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("GridStreams popped (opened via shortcut). Triggering ListLevels open.")))
        << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kLeft, 2) && korvid.browserTaps(kUp, 4)) << korvid.log();
    // TV, Movies, Search, then Watch History.
    ASSERT_TRUE(korvid.browserTaps(kDown, 3) && korvid.browserTap(kReturn)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("WatchHistoryDialog: "))) << korvid.log();
    const QRegularExpressionMatch listed =
        QRegularExpression(QStringLiteral("WatchHistoryDialog: \\d+ channels, (\\d+) movies")).match(korvid.out());
    ASSERT_TRUE(listed.hasMatch());
    EXPECT_GE(listed.captured(1).toInt(), 1) << "the movie played last is in the history";
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_watch_history.png"));

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
    origin.stop();
}

}  // namespace
