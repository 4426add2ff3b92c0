// Playback end to end: the real korvid under a private X server, driven by XTEST keys only, with real libVLC. The
// stand-in Xtream panel sends its live channels to the media origin's live TS, Movie 2 to the origin's MP4 and
// Movie 1 to the origin's file with two audio tracks (eng, fra). The browser plays a channel, the
// poster grid's details page plays the first movie; each reaches "Playing" with the test pattern on screen
// (screenshots kept) and both end up in the histories. Movie 1's track list gives the audio ids 0 and 1,
// the preferred language "fra" makes the app select id 1, and the host reports libVLC playing the second track. A
// playlist's link to a web page shows the playback error.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// The share of the middle of the window that shows the test pattern.
double patternShare(const QImage& shot)
{
    return korvid::test::colourShare(shot,
                                     QRect(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2),
                                     MediaOrigin::kTestPatternLeft, MediaOrigin::kTestPatternRight);
}

using PlaybackEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(PlaybackEndToEnd, KeysPlayAChannelThenAMovieThenTheSecondAudioTrack)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-playback");
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 3;
    options.sizes.categories = 1;
    options.sizes.movies = 2;
    options.vodOriginPaths = {{"100001", "/tracks.mkv"}};
    korvid::test::PanelStandIns peers(home, options);
    const QString prefsPath = korvid::test::KorvidSession::preferencesPath(home);

    // The picture under the transparent UI, grabbed until the test pattern fills the middle of the window.
    const auto patternShown = [&](xcb_window_t window, const char* artifact) {
        QImage shot;
        const bool shown = korvid::test::waitUntil(
            [&] {
                shot = display.grab(window);
                return patternShare(shot) > 0.5;
            },
            15000);
        shot.save(QString::fromUtf8(artifact));
        return shown;
    };
    // A person who added the panel and prefers French audio.
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(
        home, korvid::test::preferencesWith({peers.source(true)},
                                            {{QStringLiteral("default_audio_language"), QStringLiteral("fra")}}));
    ASSERT_TRUE(window) << korvid.log();

    // The channel: Left opens the browser, Up to the panel's TV button, Right into its category and its channels,
    // Return plays the first channel.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Panel"), QStringLiteral("Channel 1"))) << korvid.log();
    EXPECT_TRUE(patternShown(*window, E2E_ARTIFACT_DIR "/playback_live.png")) << "no picture of the channel";

    // The grid's first movie (the newest, Movie 2): the panel's Movies button, its category's grid, Return on the
    // first poster opens its details page, Return there plays it.
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    ASSERT_TRUE(korvid.openMovieDetails(QStringLiteral("Movie 2"))) << korvid.log();
    ASSERT_TRUE(korvid.playMovie(QStringLiteral("Movie 2"))) << korvid.log();
    EXPECT_TRUE(patternShown(*window, E2E_ARTIFACT_DIR "/playback_movie.png")) << "no picture of the movie";

    const QJsonArray channels = korvid::test::storedList(prefsPath, QStringLiteral("channel_history_full"));
    ASSERT_EQ(channels.size(), 1) << korvid.log();
    EXPECT_EQ(channels[0][QStringLiteral("x")][QStringLiteral("name")].toString(), QStringLiteral("Channel 1"));
    const QJsonArray streams = korvid::test::storedList(prefsPath, QStringLiteral("stream_history_full"));
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0][QStringLiteral("x")][QStringLiteral("name")].toString(), QStringLiteral("Movie 2"));

    // Movie 1, with two audio tracks: Left goes straight back to the grid on the movie played, Right to the next,
    // Return twice plays it.
    ASSERT_TRUE(korvid.reopenPosterGrid()) << korvid.log();
    korvid.tap(kRight);
    ASSERT_TRUE(korvid.openMovieDetails(QStringLiteral("Movie 1"))) << korvid.log();
    ASSERT_TRUE(korvid.playMovie(QStringLiteral("Movie 1"))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("autoSelectAudio choosing track 1 for language fra"), 30000))
        << korvid.log();
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("[selectTrack] audio tracks: 0 (eng), 1 (fra); selected: 1"), 30000))
        << korvid.log();

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@")) || korvid.out().contains(QStringLiteral("/user/pass/")))
        << "credentials in the log";
    peers.origin.stop();
}

// A community playlist's link to a site's web player: the address answers a page (text/html), not a stream. The
// browser plays it and within 15 s the user gets the playback error, as for an address that refuses; the next
// channel then plays.
TEST_F(PlaybackEndToEnd, AWebPageAddressShowsThePlaybackError)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-web_page");
    QDir(home).removeRecursively();
    korvid::test::PlaylistStandIns peers(home);
    peers.host.setDocument("/list.m3u",
                           korvid::test::livePlaylist({{QStringLiteral("Web Player"), peers.originUrl + "/watch.html"},
                                                       {QStringLiteral("Channel Two"), peers.originUrl + "/live.ts"}}));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("List"), peers.hostUrl("/list.m3u"))}));
    ASSERT_TRUE(window) << korvid.log();

    ASSERT_TRUE(korvid.openChannels()) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showToastLong: Playback Error"), 15000)) << korvid.log();
    korvid.pause(300);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/playback_web_page_error.png"));
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("NativeAppCommunication: the player is playing")));

    ASSERT_TRUE(korvid.playChannel(QStringLiteral("List"), QStringLiteral("Channel Two"), 0, 1)) << korvid.log();
    const bool shown = korvid::test::waitUntil([&] { return patternShare(display.grab(*window)) > 0.5; }, 15000);
    EXPECT_TRUE(shown) << "the next channel does not play";
    korvid.stop();
}

}  // namespace
