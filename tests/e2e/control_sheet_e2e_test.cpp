// The real korvid under a private X server, driven by XTEST keys only, with channels that play the media origin's live
// TS and a channel history of two older channels. The browser's keys start a channel; Down then opens the live
// control sheet over the playing video with the older channels as its recent row, Right moves along it and Back
// closes it. On the stand-in Xtream panel's archive channel, Left held on the sheet's archive scrubber plays the
// panel's archive once and shows the timeshift badge, and the "Audio" card opens the audio dialog over the sheet.
// Screenshots of the sheets and the dialog are kept.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
constexpr int kChannels = 4;

// One playlist source and two channels watched before ("Pattern 1", then "Pattern 2").
QByteArray preferences(const QString& playlistUrl)
{
    return korvid::test::preferencesWith(
        {korvid::test::playlistSource(QStringLiteral("Playlist"), playlistUrl)},
        {{QStringLiteral("channel_history_full"),
          korvid::test::channelHistory(QStringLiteral("Playlist"),
                                       {QStringLiteral("Pattern 1"), QStringLiteral("Pattern 2")})}});
}

// kChannels channels, all playing the media origin's live TS.
std::string playlistOf(const std::string& origin)
{
    std::vector<korvid::test::PlaylistChannel> channels;
    for (int i = 1; i <= kChannels; ++i)
        channels.push_back({QStringLiteral("Pattern %1").arg(i), origin + "/live.ts"});
    return korvid::test::livePlaylist(channels);
}

using ControlSheetEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(ControlSheetEndToEnd, DownOpensTheLiveSheetOverPlayingVideo)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-control-sheet");
    korvid::test::PlaylistStandIns peers(home);
    peers.host.setDocument("/lists/patterns.m3u", playlistOf(peers.originUrl));

    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(home, preferences(peers.hostUrl("/lists/patterns.m3u"))));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    // The recent channels are in memory, read by the playback start-up or by the main screen, whichever ran first.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            return korvid.out().contains(
                       QStringLiteral("loadAndSaveTVChannelHistory: Reloaded 2 channel history items")) ||
                   korvid.out().contains(QStringLiteral("loadAndSaveTVChannelHistory: 2 items already in memory"));
        },
        30000))
        << korvid.log();

    // The browser: its source column, the playlist's TV button, its category, then the third channel.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Playlist"), QStringLiteral("Pattern 3"), 0, 2)) << korvid.log();
    korvid.pause(1500);

    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
    // The video still plays above the sheet; the sheet's darker action box covers the bottom edge.
    const auto aboveTheSheetOf = [](const QImage& image) {
        return QRect(image.width() / 4, image.height() / 8, image.width() / 2, image.height() / 4);
    };
    const QImage sheet = korvid.grabWhen(*window, [&](const QImage& image) {
        return korvid::test::colourfulSamples(image, aboveTheSheetOf(image)) > 50 &&
               image.pixelColor(image.width() - 20, image.height() - 30).value() < 140;
    });
    sheet.save(QStringLiteral(E2E_ARTIFACT_DIR "/control_sheet_live.png"));
    const QRect aboveTheSheet = aboveTheSheetOf(sheet);
    EXPECT_GT(korvid::test::colourfulSamples(sheet, aboveTheSheet), 50) << "no video picture above the sheet";
    const QColor bottom = sheet.pixelColor(sheet.width() - 20, sheet.height() - 30);
    EXPECT_LT(bottom.value(), 140) << "no action row at the bottom";

    korvid.tap(kRight);
    korvid.pause(400);
    korvid.tap(kEscape);
    EXPECT_TRUE(
        korvid.waitForLog(QStringLiteral("[BS Focus] Bottom Sheet Focus Nodes Disposed and Notifiers Reset"), 30000))
        << korvid.log();
    korvid.pause(600);
    const QImage closed = display.grab(*window);
    closed.save(QStringLiteral(E2E_ARTIFACT_DIR "/control_sheet_closed.png"));

    korvid.stop();
    peers.origin.stop();
}

// Pixels of the timeshift badge's orange in the band above the action row.
int orangeSamples(const QImage& image)
{
    int hits = 0;
    for (int y = image.height() / 3; y < image.height() - 120; y += 2) {
        for (int x = 0; x < image.width() / 2; x += 2)
            hits += korvid::test::nearColour(image.pixelColor(x, y), 0xff9800) ? 1 : 0;
    }
    return hits;
}

TEST_F(ControlSheetEndToEnd, OnAnArchiveChannelTheScrubberPlaysTheArchiveOnceAndAudioOpensItsDialog)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-live-sheet");
    const QString mediaDir = home + QStringLiteral("/media");
    QDir().mkpath(mediaDir);
    const std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    korvid::peers::MediaOrigin origin(mediaDir.toStdString());
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 3;
    options.sizes.categories = 1;
    options.sizes.movies = 0;
    options.mediaOrigin = origin.start();
    korvid::peers::XtreamPanel panel(options);
    const QString panelUrl = QString::fromStdString(panel.start());
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::xtreamSource(QStringLiteral("Panel"), panelUrl, false)},
                  {{QStringLiteral("channel_history_full"),
                    korvid::test::channelHistory(QStringLiteral("Panel"),
                                                 {QStringLiteral("Channel 2"), QStringLiteral("Channel 3")})}})));
    const auto archiveRequests = [&] {
        int count = 0;
        for (const korvid::peers::PeerRequest& request : panel.requests())
            count += request.path.rfind("/timeshift/", 0) == 0 ? 1 : 0;
        return count;
    };

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();
    // Channel 1 keeps a 7-day archive.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Panel"), QStringLiteral("Channel 1"))) << korvid.log();
    korvid.pause(1500);

    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
    korvid.pause(800);
    // From the first recent channel: Up to the menu control, along the transport row to the programme history
    // control, Up to the scrubber.
    korvid.tap(kUp);
    korvid.pause(300);
    korvid.taps(kRight, 6, 200);
    korvid.tap(kUp);
    korvid.pause(300);
    keyboard.press(kLeft);
    korvid.pause(2000);
    keyboard.release(kLeft);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return archiveRequests() > 0; }, 20000)) << korvid.log();
    const QImage scrubbed = korvid.grabWhen(*window, [](const QImage& image) { return orangeSamples(image) > 20; });
    scrubbed.save(QStringLiteral(E2E_ARTIFACT_DIR "/live_sheet_scrubbed.png"));
    EXPECT_GT(orangeSamples(scrubbed), 20) << "no timeshift badge";
    korvid.pause(2000);
    EXPECT_EQ(archiveRequests(), 1) << "the held key played the archive more than once";
    EXPECT_EQ(korvid.out().count(QStringLiteral("showToastShort: Scrubbed to -")), 1) << korvid.log();

    // Down to the recent channels, Down to the actions, along them to "Audio" (the tenth in timeshift).
    korvid.tap(kDown);
    korvid.pause(300);
    korvid.tap(kDown);
    korvid.pause(300);
    korvid.taps(kRight, 9, 200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[LiveTV BottomSheet] Audio tracks"), 30000)) << korvid.log();
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/live_sheet_audio_dialog.png"));

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("/user/pass/"))) << "credentials in the log";
    origin.stop();
}

}  // namespace
