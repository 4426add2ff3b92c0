// The caching VOD proxy end to end: the real korvid under a private X server, driven by XTEST keys only, with real
// libVLC. A fresh user's Xtream stand-in lists a short movie whose address leads to the media origin (the stand-in
// answers on 127.0.0.2: addresses on 127.0.0.1 are the player's own and never proxied); from the
// browser's poster grid Return opens its page and Return there plays it. The player opens the window's loopback
// proxy, which fetches the file from the origin in byte ranges, and the movie plays to its end. A screenshot of the
// playing movie is kept.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

using VodProxyEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(VodProxyEndToEnd, AMoviePlaysToItsEndThroughTheProxysRangeRequests)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-vod-proxy");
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
    options.movieOriginPaths = {{"100002", "/short.mp4"}};
    korvid::peers::XtreamPanel panel(options);
    const QString panelUrl = QString::fromStdString(panel.start("127.0.0.2"));
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::xtreamSource(QStringLiteral("Panel"), QString(panelUrl), true)}, {})));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // The panel's Movies button, its category's grid (newest first), Return on the first poster, Return on its page.
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kDown, 1)) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    for (int attempt = 0; attempt < 5 && !korvid.out().contains(QStringLiteral("GridStreams: showing 2 items"));
         ++attempt) {
        korvid.tap(kReturn);
        korvid::test::waitUntil([&] { return korvid.out().contains(QStringLiteral("GridStreams: showing 2 items")); },
                                4000);
    }
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("StreamDetails: details of \"Movie 2\" shown"))) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("launchVideoStream: Movie 2"))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("LocalVodProxyManager: Proxy ready on http://127.0.0.1:"), 30000))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 30000))
        << korvid.log();
    // The movie's picture (the test pattern) fills the window once the proxy's bytes are decoded.
    const QImage playing = korvid.grabWhen(*window, [](const QImage& image) {
        return korvid::test::colourShare(image, image.rect(), MediaOrigin::kTestPatternLeft,
                                         MediaOrigin::kTestPatternRight) > 0.5;
    });
    playing.save(QStringLiteral(E2E_ARTIFACT_DIR "/vod_proxy_playing.png"));
    EXPECT_GT(korvid::test::colourShare(playing, playing.rect(), MediaOrigin::kTestPatternLeft,
                                        MediaOrigin::kTestPatternRight),
              0.5)
        << "no picture of the movie";
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("CLEAR_VOD_PROGRESS: Cleared progress for "), 60000))
        << "the movie did not play to its end\n"
        << korvid.log();

    // Only the proxy reached the origin, and only ever for ranges.
    const std::vector<MediaOrigin::SeenRequest> seen = origin.requestsFor("/short.mp4");
    ASSERT_FALSE(seen.empty());
    for (const MediaOrigin::SeenRequest& request : seen) {
        EXPECT_TRUE(request.range.starts_with("bytes=")) << "a GET without a range";
        EXPECT_EQ(request.userAgent.find("VLC"), std::string::npos) << "the player went to the origin itself";
    }
    const QString cache = home + QStringLiteral("/xdg_cache_home/korvid/vod_cache");
    EXPECT_FALSE(QDir(cache).entryList({QStringLiteral("mp4_*")}, QDir::Dirs).isEmpty())
        << "nothing cached under " << cache.toStdString();

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
    origin.stop();
}

}  // namespace
