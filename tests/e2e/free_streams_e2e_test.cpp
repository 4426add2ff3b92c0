// A new user plays and keeps a free community playlist by keys only: the real korvid under a private X server,
// nothing stored, the index and its playlist served by stand-ins on 127.0.0.1 and the channel by the media origin.
// The first-run screen's "Free Streams" card opens the browser; the recommended tile's preview plays a channel
// whose picture shows around the info panel; Back, Up and Select save the playlist; Back from the browser shows the
// main view with the channel still playing, and its browser lists the new source.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/peers/http_origin.h"
#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

// The share of the window's sampled pixels, outside its bottom quarter (the info panel), that show the pattern.
double patternShare(const QImage& shot)
{
    long hits = 0;
    long total = 0;
    for (int y = shot.height() / 8; y < shot.height() * 5 / 8; y += 8) {
        for (int x = shot.width() / 8; x < shot.width() * 7 / 8; x += 8) {
            const QColor pixel = shot.pixelColor(x, y);
            ++total;
            if (korvid::test::nearColour(pixel, MediaOrigin::kTestPatternLeft) ||
                korvid::test::nearColour(pixel, MediaOrigin::kTestPatternRight))
                ++hits;
        }
    }
    return total ? static_cast<double>(hits) / static_cast<double>(total) : 0;
}

QStringList storedSourceNames(const QString& preferencesPath)
{
    QFile file(preferencesPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    return QJsonDocument::fromJson(all.value(QStringLiteral("providerDetails")).toString().toUtf8()).object().keys();
}

// The real korvid for a new user, the index and its playlists served by a stand-in and the channels by the media
// origin.
class FreeStreamsEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    // Starts korvid on an empty profile named `name`, opens the free streams by keys and the recommended tile's
    // preview of a playlist whose two channels play `first` and `second` (paths of the media origin).
    void openPreview(const QString& name, const std::string& first, const std::string& second)
    {
        home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-") + name;
        QDir(home).removeRecursively();
        const QString mediaDir = home + QStringLiteral("/media");
        QDir().mkpath(mediaDir);
        std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
        ASSERT_TRUE(env);

        media = std::make_unique<MediaOrigin>(mediaDir.toStdString());
        const std::string origin = media->start();
        const std::string base = index.start();
        index.set("/repos/iptv-org/iptv/contents/streams",
                  korvid::peers::OriginResource::text(
                      R"([{"type":"file","name":"us.m3u","download_url":")" + base + R"(/streams/us.m3u"},)" +
                      R"({"type":"file","name":"fr.m3u","download_url":")" + base + R"(/streams/fr.m3u"}])"));
        const std::string playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Pattern One\n" + origin + first +
                                     "\n#EXTINF:-1 group-title=\"News\",Pattern Two\n" + origin + second + "\n";
        index.set("/streams/us.m3u", korvid::peers::OriginResource::text(playlist));
        index.set("/streams/fr.m3u", korvid::peers::OriginResource::text(playlist));
        env->insert(QStringLiteral("KORVID_FREE_STREAMS_API"), QString::fromStdString(base));
        env->insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env->insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));

        QDir().mkpath(artifacts);
        ASSERT_TRUE(korvid.start(*env));
        window = korvid.waitForWindow(QStringLiteral("Korvid"));
        ASSERT_TRUE(window) << korvid.log();
        ASSERT_TRUE(korvid.waitForLog(QStringLiteral("No providers found, setting bodyWidget to FirstTime."), 60000))
            << korvid.log();
        korvid.focus(*window, 1500);
        display.grab(*window).save(artifacts + QStringLiteral("/free_streams_first_run.png"));

        // Right four times reaches "Free Streams"; the browser loads the index; Return on the first recommended
        // tile.
        korvid.taps(kRight, 4, 150);
        korvid.tap(kReturn);
        ASSERT_TRUE(korvid::test::waitUntil(
            [&] { return index.countRequests("/repos/iptv-org/iptv/contents/streams"); }, 20000))
            << korvid.log();
        korvid.pause(1500);
        display.grab(*window).save(artifacts + QStringLiteral("/free_streams_browser.png"));
        korvid.tap(kReturn);
        ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Loaded 2 channels from us.m3u"), 20000)) << korvid.log();
        korvid.pause(800);
    }

    QString home;
    std::unique_ptr<MediaOrigin> media;
    korvid::peers::HttpOrigin index;
    std::optional<xcb_window_t> window;
    const QString artifacts = QStringLiteral(E2E_ARTIFACT_DIR);
};

TEST_F(FreeStreamsEndToEnd, ANewUserPlaysAndSavesAFreePlaylistByKeys)
{
    openPreview(QStringLiteral("free-streams"), "/live.ts", "/live.ts");
    if (HasFatalFailure())
        return;

    // Return plays the first channel beneath the UI.
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 30000))
        << korvid.log();
    QImage playing;
    const bool shown = korvid::test::waitUntil(
        [&] {
            playing = display.grab(*window);
            return patternShare(playing) > 0.5;
        },
        15000);
    playing.save(artifacts + QStringLiteral("/free_streams_playing.png"));
    EXPECT_TRUE(shown) << "the channel's picture does not show around the info panel";

    // Back closes the overlay, Up reaches the save card, Return saves.
    korvid.tap(kEscape);
    korvid.pause(600);
    korvid.tap(kUp);
    korvid.pause(300);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(
        QStringLiteral("showToastLong: Saved Free Streams - United States. Loading channels..."), 20000))
        << korvid.log();
    korvid.pause(1500);
    const QString preferencesPath = korvid::test::KorvidSession::preferencesPath(home);
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] { return storedSourceNames(preferencesPath).contains(QStringLiteral("Free Streams - United States")); },
        10000));

    // The new source's catalogue loads. Playing a channel gave the main screen its video view in place of the
    // first-run screen, so Back from the browser shows the main view, and Left there lists the new source.
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("processCategories (categories_full): Future completed"), 90000))
        << korvid.log();
    korvid.pause(1000);
    EXPECT_EQ(index.countRequests("/streams/us.m3u"), 2u) << "the preview read the playlist once, the saving once";
    korvid.tap(kEscape);
    korvid.pause(1500);
    const QImage mainView = display.grab(*window);
    mainView.save(artifacts + QStringLiteral("/free_streams_main_view.png"));
    EXPECT_GT(patternShare(mainView), 0.5) << "the main view does not show the playing channel";
    korvid.tap(kLeft);
    korvid.pause(2000);
    const QImage browser = display.grab(*window);
    browser.save(artifacts + QStringLiteral("/free_streams_main_browser.png"));
    EXPECT_GT(korvid::test::leftPartChange(mainView, browser), 0.1) << "Left did not open the browser";

    display.requestClose(*window);
    (void)korvid.waitForExit(20000);
    QFile printed(artifacts + QStringLiteral("/free_streams_korvid.log"));
    if (printed.open(QIODevice::WriteOnly))
        printed.write(korvid.out().toUtf8());
    media->stop();
    index.stop();
}

// A playlist's channel that links to a site's web player: its page (text/html) plays nothing, and within 15 s the
// preview tells the playback error, as for an address that refuses.
TEST_F(FreeStreamsEndToEnd, AWebPageChannelShowsThePlaybackError)
{
    openPreview(QStringLiteral("free-streams-web-page"), "/watch.html", "/live.ts");
    if (HasFatalFailure())
        return;
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showToastLong: Playback Error"), 15000)) << korvid.log();
    korvid.pause(300);
    display.grab(*window).save(artifacts + QStringLiteral("/free_streams_web_page_error.png"));
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("NativeAppCommunication: the player is playing")));
    display.requestClose(*window);
    (void)korvid.waitForExit(20000);
}

}  // namespace
