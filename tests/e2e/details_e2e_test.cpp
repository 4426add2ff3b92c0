// The detail pages, the favourites manager and the programme history end to end: the real korvid under a private X
// server, driven by XTEST keys only, with real libVLC and the stand-in Xtream panel, whose streams play the media
// origin's files.
// - Movies: from the browser's poster grid Return opens the newest movie's page and Return there plays it; Left then
//   reopens the grid directly, Right and Return open the other movie's page, which must take the keys as the first
//   one did: Right and Return there play it by "VLC", which shows the movie as Play does. Back to the browser, its
//   "Watch History" row lists the movies played.
// - A series: Return expands its first season, Down and Return play the first episode (a one-minute file). Some way
//   in, the grid and the same episode again ask "Resume playback?", and Return plays on from the recorded position.
// - The guide's toolbar opens the favourites manager, where Return makes the first channel a favourite.
// - The live sheet's programme history control lists the archive's programmes; Return on the second plays the
//   archive from its start.
// Screenshots of the pages, the prompt, the history page and the dialogs are kept.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;
using korvid::test::guideAroundNow;
using korvid::test::PanelStandIns;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr std::int64_t kSlot = 1800;

korvid::peers::XtreamPanelOptions panelWith(int channels, int movies, int series)
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = channels;
    options.sizes.categories = 1;
    options.sizes.movies = movies;
    options.sizes.series = series;
    return options;
}

// `channels` live channels whose guide has `programmes` half-hour programmes, the first `before` half hours before
// the one on air.
korvid::peers::XtreamPanelOptions guidePanel(int channels, int before, int programmes)
{
    korvid::peers::XtreamPanelOptions options = panelWith(channels, 0, 0);
    guideAroundNow(options, before, programmes);
    return options;
}

class DetailsEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    // korvid with the guide panel of `peers` as its source and `settings`, once its main screen is up and the guide
    // of the panel's `channels` channels is loaded. The window; none when either did not come.
    std::optional<xcb_window_t> startWithGuide(const QString& home, const PanelStandIns& peers, int channels,
                                               QJsonObject settings)
    {
        const std::optional<xcb_window_t> window =
            korvid.startOnMainScreen(home, korvid::test::preferencesWith({peers.source(false, true)}, settings));
        if (!window ||
            !korvid.waitForLog(QStringLiteral("[EpgCache] Refreshed cache: %1 channels").arg(channels), 60000))
            return std::nullopt;
        return window;
    }
    // Return, then korvid's line `said`; the screen Return brought is kept as `artifact`. The picture it changed to;
    // none when korvid did not say it.
    std::optional<QImage> returnShows(xcb_window_t window, const QString& said, const char* artifact)
    {
        const QImage before = display.grab(window);
        korvid.tap(kReturn);
        if (!korvid.waitForLog(said))
            return std::nullopt;
        QImage shown = korvid.grabSettled(window, before);
        shown.save(QStringLiteral(E2E_ARTIFACT_DIR "/") + QString::fromUtf8(artifact));
        return shown;
    }
};

// The positions korvid saved for the progress key `key` in what it printed from `from` on.
std::vector<qint64> savedPositions(const QString& out, const QString& key, qsizetype from)
{
    const QRegularExpression saved(
        QStringLiteral("SAVE_VOD_PROGRESS: Saved progress for %1: (\\d+) ms").arg(QRegularExpression::escape(key)));
    std::vector<qint64> positions;
    for (QRegularExpressionMatchIterator it = saved.globalMatch(out, from); it.hasNext();)
        positions.push_back(it.next().captured(1).toLongLong());
    return positions;
}

TEST_F(DetailsEndToEnd, TheNextMoviesPageTakesTheKeysAfterAMoviePlayed)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-details");
    PanelStandIns peers(home, panelWith(1, 2, 0));
    const std::optional<xcb_window_t> window =
        korvid.startOnMainScreen(home, korvid::test::preferencesWith({peers.source(true)}));
    ASSERT_TRUE(window) << korvid.log();

    // The panel's Movies button, its category's grid (newest first), Return on the first poster.
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    ASSERT_TRUE(korvid.openMovieDetails(QStringLiteral("Movie 2"))) << korvid.log();
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_movie.png"));
    ASSERT_TRUE(korvid.playMovie(QStringLiteral("Movie 2"))) << korvid.log();

    // Left reopens the grid on the movie that played; the other movie's page opens and plays by keys alone.
    ASSERT_TRUE(korvid.reopenPosterGrid()) << korvid.log();
    korvid.tap(kRight);
    ASSERT_TRUE(korvid.openMovieDetails(QStringLiteral("Movie 1"))) << korvid.log();
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_second_movie.png"));
    // This one by "VLC" (Right from Play): like Play, it leaves the page for the playing movie.
    korvid.tap(kRight);
    ASSERT_TRUE(korvid.playMovie(QStringLiteral("Movie 1"))) << korvid.log();
    QImage shot;
    const QRect middle(kScreenWidth / 4, kScreenHeight / 4, kScreenWidth / 2, kScreenHeight / 2);
    const bool moviePictured = korvid::test::waitUntil(
        [&] {
            shot = display.grab(*window);
            return korvid::test::colourShare(shot, middle, MediaOrigin::kTestPatternLeft,
                                             MediaOrigin::kTestPatternRight) > 0.5;
        },
        20000);
    shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/details_vlc_movie_playing.png"));
    EXPECT_TRUE(moviePictured) << "the page stayed over the movie that \"VLC\" played";
    // Position tracking keeps the playing movie in the history.
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("SAVE_VOD_PROGRESS: Saved progress for vod_progress_movie_movie 1"), 30000))
        << korvid.log();

    // Left reopens the grid, Back leaves it for the browser, whose "Watch History" row lists the movies played.
    ASSERT_TRUE(korvid.reopenPosterGrid()) << korvid.log();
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
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_watch_history.png"));

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
    peers.origin.stop();
}

TEST_F(DetailsEndToEnd, AStartedEpisodeAsksToResumeAndPlaysOnFromItsPosition)
{
    // Series 1's first episode (id 2000011) plays the origin's one-minute file.
    const QString progressKey = QStringLiteral("vod_progress_series_series 1 s01e01_200001");
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-details-series");
    korvid::peers::XtreamPanelOptions options = panelWith(1, 0, 1);
    options.vodOriginPaths = {{"2000011", "/tracks.mkv"}};
    PanelStandIns peers(home, options);
    const std::optional<xcb_window_t> window =
        korvid.startOnMainScreen(home, korvid::test::preferencesWith({peers.source(true)}));
    ASSERT_TRUE(window) << korvid.log();

    // The panel's TV Series button, its grid, Return on the series: neither season is open, the first is focused.
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("SeriesDetails: \"Series 1\" shown, focus on season 1")))
        << korvid.log();
    ASSERT_TRUE(returnShows(*window, QStringLiteral("SeriesDetails: season 1 expanded"), "details_series.png"))
        << korvid.log();
    korvid.tap(kDown);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("SeriesDetails: Launching with progress = 0 ms"))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("launchVideoStream: Series 1 S01E01\n"))) << korvid.log();

    // Some way in (far enough that a start from the beginning cannot pass for the resumed position below), the grid
    // and the same episode again: the page focuses the episode and asks.
    const auto furthest = [&](qsizetype from) {
        const std::vector<qint64> positions = savedPositions(korvid.out(), progressKey, from);
        return positions.empty() ? qint64{0} : *std::max_element(positions.begin(), positions.end());
    };
    ASSERT_TRUE(korvid::test::waitUntil([&] { return furthest(0) >= 25'000; }, 120000)) << korvid.log();
    ASSERT_TRUE(korvid.reopenPosterGrid()) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("SeriesDetails: \"Series 1\" shown, focus on episode 1 of season 1")))
        << korvid.log();
    ASSERT_TRUE(
        returnShows(*window, QStringLiteral("SeriesDetails: asking to resume at 00:"), "details_resume_prompt.png"))
        << korvid.log();

    // Return on the focused "Resume": the episode plays from the recorded position on.
    const qsizetype resumedAt = korvid.out().size();
    korvid.tap(kReturn);
    const QRegularExpression launching(QStringLiteral("SeriesDetails: Launching with progress = (\\d+) ms"));
    QRegularExpressionMatch launch;
    ASSERT_TRUE(
        korvid::test::waitUntil([&] { return (launch = launching.match(korvid.out(), resumedAt)).hasMatch(); }, 20000))
        << korvid.log();
    // The page offers the watch history's position, which may trail the furthest save by one tick.
    const qint64 recorded = launch.captured(1).toLongLong();
    EXPECT_GE(recorded, 15'000) << korvid.log();
    // The positions saved once the player reports the episode handed over with that position playing: the one
    // that played before reported positions ahead of the recorded one too.
    const QString handedOver = QStringLiteral("Passing initialSeekPositionMs=%1 to native setMedia").arg(recorded);
    ASSERT_TRUE(korvid.waitForLog(handedOver)) << korvid.log();
    const QString playing = QStringLiteral("NativeAppCommunication: the player is playing");
    qsizetype started = -1;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (started = korvid.out().indexOf(playing, korvid.out().indexOf(handedOver))) >= 0; }, 30000))
        << korvid.log();
    // Positions beyond the resume target's tolerance are the player's own: it went on from there.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return furthest(started) >= recorded + 4000; }, 60000)) << korvid.log();
    for (const qint64 position : savedPositions(korvid.out(), progressKey, started))
        EXPECT_GE(position, recorded - 3000) << "the episode started over";

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("/user/pass/"))) << "credentials in the log";
    peers.origin.stop();
}

TEST_F(DetailsEndToEnd, TheGuidesToolbarOpensTheFavouritesWhereReturnKeepsAChannel)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-details-favourites");
    PanelStandIns peers(home, guidePanel(4, 1, 12));
    const std::optional<xcb_window_t> window = startWithGuide(home, peers, 4, {{QStringLiteral("experimental"), true}});
    ASSERT_TRUE(window) << korvid.log();

    // Left opens the guide on the first channel's programme on air; Left again reaches the toolbar ("Search"), Down
    // its "Favorites", Return opens the manager.
    korvid.tap(kLeft);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("TV guide: Channel 1, programme 0: "), 30000)) << korvid.log();
    korvid.tap(kLeft);
    korvid.tap(kDown);
    const std::optional<QImage> manager = returnShows(
        *window, QStringLiteral("Favorites: 4 channels in 1 categories, 0 favourites"), "details_favourites.png");
    ASSERT_TRUE(manager) << korvid.log();

    // Right to the first tile, Return: Channel 1 of the panel is kept, and the guide is to show favourites only.
    korvid.tap(kRight);
    korvid.tap(kReturn);
    const QString prefsPath = korvid::test::KorvidSession::preferencesPath(home);
    QJsonArray favourites;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return !(favourites = korvid::test::storedList(prefsPath, QStringLiteral("favorites"))).isEmpty(); },
        20000))
        << korvid.log();
    ASSERT_EQ(favourites.size(), 1);
    EXPECT_EQ(favourites[0][QStringLiteral("p")].toString(), QStringLiteral("Panel"));
    EXPECT_EQ(favourites[0][QStringLiteral("x")][QStringLiteral("name")].toString(), QStringLiteral("Channel 1"));
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] { return korvid::test::storedValue(prefsPath, QStringLiteral("show_favorites_only")).toBool(); }, 20000));
    korvid.grabSettled(*window, *manager).save(QStringLiteral(E2E_ARTIFACT_DIR "/details_favourite_chosen.png"));

    korvid.stop();
    peers.origin.stop();
}

TEST_F(DetailsEndToEnd, TheLiveSheetsHistoryControlJumpsToAnArchivedProgramme)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-details-programmes");
    // Four programmes ended, one on air, three to come (as the guide is made); Channel 1 keeps a 7-day archive.
    const korvid::peers::XtreamPanelOptions options = guidePanel(3, 4, 8);
    PanelStandIns peers(home, options);
    // Two channels watched before give the sheet its recent row, from which Up reaches the transport row.
    const std::optional<xcb_window_t> window =
        startWithGuide(home, peers, 3,
                       {{QStringLiteral("channel_history_full"),
                         korvid::test::channelHistory(QStringLiteral("Panel"),
                                                      {QStringLiteral("Channel 2"), QStringLiteral("Channel 3")})}});
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Panel"), QStringLiteral("Channel 1"))) << korvid.log();

    // Down opens the live sheet; once its dark action box is drawn its first recent channel has the keys.
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
    const auto sheetShown = [](const QImage& image) {
        return image.pixelColor(image.width() / 2 + 40, image.height() - 30).value() < 140;
    };
    ASSERT_TRUE(sheetShown(korvid.grabWhen(*window, sheetShown))) << "no live sheet";
    // Up to the menu control, Right along the transport row to its last control, the programme history.
    // Taps of one key apart, as X takes a release and a press at the same instant for the desktop's own repeat.
    korvid.tap(kUp);
    korvid.taps(kRight, 8, 200);
    ASSERT_TRUE(returnShows(*window, QStringLiteral("History Dialog: Found 8 total programs, "),
                            "details_programme_history.png"))
        << korvid.log();
    // The programmes started by now: five, or six once the next half hour has begun since the guide was made.
    const QRegularExpressionMatch listed =
        QRegularExpression(QStringLiteral("History Dialog: Found 8 total programs, (\\d+) available in 7 day archive "
                                          "window for Channel 1"))
            .match(korvid.out());
    ASSERT_TRUE(listed.hasMatch()) << korvid.log();
    const int started = listed.captured(1).toInt();
    ASSERT_TRUE(started == 5 || started == 6) << korvid.log();

    // The programme on air is the first row; Down and Return jump to the start of the one before it.
    const int before = started - 1;  // its number in the guide, "Show <n> on 1"
    korvid.tap(kDown);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("LiveTVHistoryDialog: Updated globals for channel Channel 1 - "
                                                 "Provider: Panel"),
                                  30000))
        << korvid.log();
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("showToastShort: Jumped to \"Show %1 on 1\"").arg(before)))
        << korvid.log();
    const QString start = QDateTime::fromSecsSinceEpoch(options.guideStartUnix + (before - 1) * kSlot, QTimeZone::utc())
                              .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    const auto askedForTheArchive = [&] {
        const std::vector<korvid::peers::PeerRequest> requests = peers.panel.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const korvid::peers::PeerRequest& request) {
            return request.path.rfind("/timeshift/", 0) == 0 &&
                   request.path.find("/" + start.toStdString() + "/1.") != std::string::npos;
        });
    };
    EXPECT_TRUE(korvid::test::waitUntil(askedForTheArchive, 30000))
        << "the archive was not asked from " << start.toStdString();

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("/user/pass/"))) << "credentials in the log";
    peers.origin.stop();
}

}  // namespace
