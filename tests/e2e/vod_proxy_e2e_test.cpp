// The caching VOD proxy end to end: the real korvid under a private X server, driven by XTEST keys only, with real
// libVLC. A fresh user's Xtream stand-in lists a movie whose address leads to the media origin (the stand-in
// answers on 127.0.0.2: addresses on 127.0.0.1 are the player's own and never proxied); from the browser's poster
// grid Return opens its page and Return there plays it. The player opens the window's loopback proxy, which fetches
// from the origin: an MP4 in byte ranges, or an encrypted HLS movie with its playlist, key and segments. A longer
// movie quit mid-way resumes after a restart with the origin gone, from what the proxy cached. Screenshots of the
// playing movies are kept.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

class VodProxyEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    QString home(const char* name) const
    {
        return korvid::test::sandboxRoot() + QStringLiteral("/") + QString::fromLatin1(name);
    }

    // Starts korvid (again) on the XDG folders below folder: its main screen, or none.
    std::optional<xcb_window_t> startKorvid(const QString& folder)
    {
        const std::optional<QProcessEnvironment> env =
            korvid::test::KorvidSession::nullAudioEnvironment(display, folder);
        return env ? korvid.startOnMainScreen(*env) : std::nullopt;
    }

    // Starts korvid on a panel whose newest movie ("Movie 2") plays the origin's path with the given extension,
    // opens that movie's page and plays it; true once the player plays it through the proxy.
    bool playNewestMovie(const QString& folder, const std::string& originBase, const std::string& path,
                         const std::string& extension)
    {
        korvid::peers::XtreamPanelOptions options;
        options.sizes.channels = 1;
        options.sizes.categories = 1;
        options.sizes.movies = 2;
        options.sizes.movieExtensions = {{2, extension}};
        options.mediaOrigin = originBase;
        options.vodOriginPaths = {{"100002", path}};
        _panel = std::make_unique<korvid::peers::XtreamPanel>(options);
        const QString panelUrl = QString::fromStdString(_panel->start("127.0.0.2"));
        if (!korvid::test::KorvidSession::writePreferences(
                folder, korvid::test::preferencesWith(
                            {korvid::test::xtreamSource(QStringLiteral("Panel"), QString(panelUrl), true)}, {})))
            return false;
        QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
        _window = startKorvid(folder);
        if (!_window)
            return false;
        // The panel's Movies button, its category's grid (newest first), Return on the first poster and on its page.
        if (!korvid.openSourceColumn() || !korvid.browserTaps(kDown, 1) || !korvid.browserTap(kRight))
            return false;
        const QString gridShown = QStringLiteral("GridStreams: showing 2 items");
        for (int attempt = 0; attempt < 5 && !korvid.out().contains(gridShown); ++attempt) {
            korvid.tap(kReturn);
            korvid::test::waitUntil([&] { return korvid.out().contains(gridShown); }, 4000);
        }
        korvid.tap(kReturn);
        if (!korvid.waitForLog(QStringLiteral("StreamDetails: details of \"Movie 2\" shown")))
            return false;
        korvid.tap(kReturn);
        return korvid.waitForLog(QStringLiteral("launchVideoStream: Movie 2")) &&
               korvid.waitForLog(QStringLiteral("LocalVodProxyManager: Proxy ready on http://127.0.0.1:"), 30000) &&
               korvid.waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 30000);
    }

    // Waits for the movie's picture (the test pattern) and keeps it; false when it never showed.
    bool keepPicture(const char* file)
    {
        const auto showsPattern = [](const QImage& image) {
            return korvid::test::colourShare(image, image.rect(), MediaOrigin::kTestPatternLeft,
                                             MediaOrigin::kTestPatternRight) > 0.5;
        };
        const QImage shot = korvid.grabWhen(*_window, showsPattern);
        shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/") + QString::fromLatin1(file));
        return showsPattern(shot);
    }

    // Whether the origin saw requests for path, and none from the player itself.
    static testing::AssertionResult onlyTheProxyFetched(const MediaOrigin& origin, const std::string& path, bool ranged)
    {
        const std::vector<MediaOrigin::SeenRequest> seen = origin.requestsFor(path);
        if (seen.empty())
            return testing::AssertionFailure() << "nobody fetched " << path;
        for (const MediaOrigin::SeenRequest& request : seen) {
            if (request.userAgent.find("VLC") != std::string::npos)
                return testing::AssertionFailure() << "the player fetched " << path << " itself";
            if (ranged && !request.range.starts_with("bytes="))
                return testing::AssertionFailure() << "a GET of " << path << " without a range";
        }
        return testing::AssertionSuccess();
    }

    // The playback position korvid stored below folder, in ms (0 when none is stored yet).
    static qint64 storedPosition(const QString& folder)
    {
        QFile file(korvid::test::KorvidSession::preferencesPath(folder));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("current_progress")).toInteger();
    }

    std::unique_ptr<korvid::peers::XtreamPanel> _panel;
    std::optional<xcb_window_t> _window;
};

TEST_F(VodProxyEndToEnd, AMoviePlaysToItsEndThroughTheProxysRangeRequests)
{
    const QString folder = home("e2e-vod-proxy");
    QDir().mkpath(folder + QStringLiteral("/media"));
    MediaOrigin origin((folder + QStringLiteral("/media")).toStdString());
    ASSERT_TRUE(playNewestMovie(folder, origin.start(), "/short.mp4", "mp4")) << korvid.log();
    EXPECT_TRUE(keepPicture("vod_proxy_playing.png")) << "no picture of the movie";
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("CLEAR_VOD_PROGRESS: Cleared progress for "), 60000))
        << "the movie did not play to its end\n"
        << korvid.log();
    EXPECT_TRUE(onlyTheProxyFetched(origin, "/short.mp4", true));
    const QString cache = folder + QStringLiteral("/xdg_cache_home/korvid/vod_cache");
    EXPECT_FALSE(QDir(cache).entryList({QStringLiteral("mp4_*")}, QDir::Dirs).isEmpty())
        << "nothing cached under " << cache.toStdString();
    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
    origin.stop();
}

TEST_F(VodProxyEndToEnd, AnEncryptedHlsMoviePlaysWithItsKeyAndSegmentsThroughTheProxy)
{
    const QString folder = home("e2e-vod-proxy-hls");
    QDir().mkpath(folder + QStringLiteral("/media"));
    MediaOrigin origin((folder + QStringLiteral("/media")).toStdString());
    origin.generateEncryptedHls();
    ASSERT_TRUE(playNewestMovie(folder, origin.start(), "/hls_key/index.m3u8", "m3u8")) << korvid.log();
    EXPECT_TRUE(keepPicture("vod_proxy_hls_playing.png")) << "no picture of the movie";
    EXPECT_TRUE(onlyTheProxyFetched(origin, "/hls_key/index.m3u8", false));
    EXPECT_TRUE(onlyTheProxyFetched(origin, "/hls_key/key.bin", false));
    EXPECT_TRUE(onlyTheProxyFetched(origin, "/hls_key/segment000.ts", false));
    korvid.stop();
    origin.stop();
}

TEST_F(VodProxyEndToEnd, AMovieQuitMidWayResumesFromTheCacheWithTheOriginDown)
{
    const QString folder = home("e2e-vod-proxy-resume");
    QDir().mkpath(folder + QStringLiteral("/media"));
    MediaOrigin origin((folder + QStringLiteral("/media")).toStdString());
    origin.generateLongMovie();
    ASSERT_TRUE(playNewestMovie(folder, origin.start(), "/long.mp4", "mp4")) << korvid.log();
    // Mid-way: once korvid has stored a position (its progress is saved every 15 s of playback).
    ASSERT_TRUE(korvid::test::waitUntil([&] { return storedPosition(folder) >= 5000; }, 90000))
        << "no playback position was stored\n"
        << korvid.log();
    korvid.tapWith(kControl, kKeyQ);
    ASSERT_TRUE(korvid.waitForExit(20000)) << "korvid did not end after Ctrl+Q\n" << korvid.log();
    const qint64 stored = storedPosition(folder);
    origin.stop();
    EXPECT_TRUE(onlyTheProxyFetched(origin, "/long.mp4", true));
    const qsizetype playedBefore = korvid.out().count(QStringLiteral("NativeAppCommunication: the player is playing"));

    // The same user starts korvid again: the restore plays the movie on, and only the cache can serve it.
    _window = startKorvid(folder);
    ASSERT_TRUE(_window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("initState: Found valid playback state"), 30000)) << korvid.log();
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("Passing initialSeekPositionMs=%1 to native setMedia").arg(stored), 30000))
        << "the restore did not resume at " << stored << " ms\n"
        << korvid.log();
    ASSERT_TRUE(
        korvid.waitForMoreOf(QStringLiteral("NativeAppCommunication: the player is playing"), playedBefore, 60000))
        << korvid.log();
    EXPECT_TRUE(keepPicture("vod_proxy_resumed_from_cache.png")) << "no picture of the resumed movie";

    // The VOD sheet: a short hold of Right scrubs ahead inside the cached movie, and the movie plays on from there.
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showing VOD bottom sheet UI"), 30000)) << korvid.log();
    // The sheet has the keys once its dark box is drawn over the bottom of the window.
    const QImage sheet = korvid.grabWhen(*_window, [](const QImage& image) {
        return image.pixelColor(image.width() / 2, image.height() - 20).value() < 90;
    });
    sheet.save(QStringLiteral(E2E_ARTIFACT_DIR "/vod_proxy_sheet_over_cached_movie.png"));
    korvid.tap(kUp);
    korvid.pause(300);
    keyboard.press(kRight);
    korvid.pause(500);
    keyboard.release(kRight);
    const QString seeking = QStringLiteral("Debounced seeking to ");
    ASSERT_TRUE(korvid.waitForLog(seeking, 10000)) << korvid.log();
    const qint64 target =
        korvid.out().mid(korvid.out().lastIndexOf(seeking) + seeking.size()).section(u' ', 0, 0).toLongLong();
    EXPECT_GT(target, stored);
    EXPECT_LT(target, MediaOrigin::kLongMovieMs) << "the hold went past the movie's end";
    EXPECT_TRUE(korvid::test::waitUntil([&] { return storedPosition(folder) > target; }, 60000))
        << "the movie did not play on after the seek\n"
        << korvid.log();
    korvid.stop();
}

}  // namespace
