// The real korvid under a private X server, driven by XTEST keys: a playlist source whose first channel plays the
// media origin's live TS and whose second channel answers with headers and then stalls. Once the live channel
// plays, the indicator over the video is gone; the stalled channel chosen next keeps the indicator up over the
// picture. Screenshots of both are kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

// The indicator's white label and ring in the middle of the window: the test pattern has no white.
int whitePixelsInTheMiddle(const QImage& frame)
{
    int count = 0;
    const QPoint centre = frame.rect().center();
    for (int y = centre.y() - 150; y < centre.y() + 150; y += 2) {
        for (int x = centre.x() - 150; x < centre.x() + 150; x += 2) {
            const QColor c = frame.pixelColor(x, y);
            count += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
        }
    }
    return count;
}

using BufferingIndicatorEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(BufferingIndicatorEndToEnd, GoneOncePlayingAndUpOverAStalledChannel)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-indicator");
    korvid::test::PlaylistStandIns peers(home);
    peers.host.setDocument("/lists/indicator.m3u",
                           "#EXTM3U\n"
                           "#EXTINF:-1 tvg-id=\"live.tv\" group-title=\"News\",Live Pattern\n" +
                               peers.originUrl + "/live.ts\n" +
                               "#EXTINF:-1 tvg-id=\"stall.tv\" group-title=\"News\",Stalled\n" + peers.originUrl +
                               "/stall.ts\n");

    // The playlist as the only source: its live TV is the browser's first button.
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("Playlist"), peers.hostUrl("/lists/indicator.m3u"))})));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();

    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Playlist"), QStringLiteral("Live Pattern"))) << korvid.log();
    const QImage playing =
        korvid.grabWhen(*window, [](const QImage& image) { return whitePixelsInTheMiddle(image) < 5; });
    playing.save(QStringLiteral(E2E_ARTIFACT_DIR "/buffering_indicator_playing.png"));
    EXPECT_LT(whitePixelsInTheMiddle(playing), 5) << "the indicator is still up over the playing channel";

    ASSERT_TRUE(korvid.openChannels()) << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kDown, 1)) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLaunch(QStringLiteral("Playlist"), QStringLiteral("Stalled"))) << korvid.log();
    const QImage stalled =
        korvid.grabWhen(*window, [](const QImage& image) { return whitePixelsInTheMiddle(image) > 40; });
    stalled.save(QStringLiteral(E2E_ARTIFACT_DIR "/buffering_indicator_stalled.png"));
    EXPECT_GT(whitePixelsInTheMiddle(stalled), 40) << "no indicator over the stalled channel";

    korvid.stop();
    peers.origin.stop();
}

}  // namespace
