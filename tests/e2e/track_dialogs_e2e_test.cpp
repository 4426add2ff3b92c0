// The track dialogs as a person reaches them: the real korvid under a private X server, driven by XTEST keys only,
// plays a playlist channel whose stream is the media origin's file with two audio tracks (eng, fra) and one subtitle
// track. Down opens the live control sheet; its "Audio" card opens the audio dialog, where Down and Return choose
// the second audio track; its "CC" card opens the subtitle dialog, where Down and Return choose the subtitle track,
// and then "Turn off subtitles"; Escape leaves a dialog without a choice. After each choice the host's report of
// what libVLC plays names the track. Screenshots of both dialogs over the video are kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// Between keys in the sheet and the dialogs, which say nothing of the keys they take.
constexpr int kKeyGapMs = 600;

using TrackDialogsEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(TrackDialogsEndToEnd, TheSheetsCardsOpenTheDialogsWhoseKeysChooseTheTracks)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-track-dialogs");
    korvid::test::PlaylistStandIns peers(home);
    peers.host.setDocument("/lists/tracks.m3u",
                           korvid::test::livePlaylist({{QStringLiteral("Tracks"), peers.originUrl + "/tracks.mkv"}}));
    // Two channels watched before, so the sheet opens on its recent row with the actions below it.
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("Playlist"), peers.hostUrl("/lists/tracks.m3u"))},
                  {{QStringLiteral("channel_history_full"),
                    korvid::test::channelHistory(QStringLiteral("Playlist"),
                                                 {QStringLiteral("Older 1"), QStringLiteral("Older 2")})}})));
    const std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Playlist"), QStringLiteral("Tracks"))) << korvid.log();
    // The default audio language (English) picks the first audio track once the host lists the tracks.
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[selectTrack] audio tracks: 0 (eng), 1 (fra); selected: 0"), 30000))
        << korvid.log();

    // The sheet's actions: "Search", "Favorite", "Audio", "CC", ...
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
    korvid.pause(1000);
    korvid.tap(kDown);
    korvid.pause(kKeyGapMs);
    korvid.taps(kRight, 2, kKeyGapMs);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[LiveTV BottomSheet] Audio tracks dialog"), 30000)) << korvid.log();
    korvid.pause(1000);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/track_dialog_audio.png"));
    korvid.tap(kDown);
    korvid.pause(kKeyGapMs);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[selectTrack] audio tracks: 0 (eng), 1 (fra); selected: 1"), 30000))
        << korvid.log();

    // The dialog gave the keys back to the "Audio" card; Right to "CC".
    const auto subtitleChoices = [&] {
        return korvid.out().count(QStringLiteral("[selectTrack] text tracks: "));
    };
    korvid.pause(1000);
    korvid.tap(kRight);
    korvid.pause(kKeyGapMs);
    korvid.tap(kReturn);
    korvid.pause(1000);
    korvid.tap(kDown);
    korvid.pause(kKeyGapMs);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return subtitleChoices() == 1; }, 30000)) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("; selected: -1"))) << korvid.log();

    // Again "CC": its first row turns the subtitles off.
    korvid.pause(1000);
    korvid.tap(kReturn);
    korvid.pause(1000);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/track_dialog_subtitles.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return subtitleChoices() == 2; }, 30000)) << korvid.log();
    EXPECT_TRUE(korvid.out().contains(QStringLiteral("; selected: -1"))) << "subtitles were not turned off";

    // "Audio" once more, left by Escape: nothing is sent.
    const qsizetype audioChoices = korvid.out().count(QStringLiteral("[selectTrack] audio tracks: "));
    korvid.pause(1000);
    korvid.tap(kLeft);
    korvid.pause(kKeyGapMs);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return korvid.out().count(QStringLiteral("[LiveTV BottomSheet] Audio tracks dialog")) == 2; }, 30000))
        << korvid.log();
    korvid.pause(1000);
    korvid.tap(kEscape);
    korvid.pause(2000);
    EXPECT_EQ(korvid.out().count(QStringLiteral("[selectTrack] audio tracks: ")), audioChoices) << korvid.log();

    korvid.stop();
    peers.origin.stop();
}

}  // namespace
