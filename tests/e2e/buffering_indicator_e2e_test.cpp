// The real korvid under a private X server, driven by XTEST keys: a playlist source whose first channel plays the
// media origin's live TS and whose second channel answers with headers and then stalls. Once the live channel
// plays, the indicator over the video is gone; the stalled channel chosen next keeps the indicator up over the
// picture. Screenshots of both are kept.
#include "tests/e2e/x_display.h"
#include "tests/e2e/x_keyboard.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/playlist_host.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

QString registryEntry(const QJsonObject& details)
{
    return QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

// The playlist as the only source: its live TV is the browser's first button.
QByteArray preferences(const QString& playlistUrl)
{
    const QJsonObject playlist{{QStringLiteral("n"), QStringLiteral("Playlist")},
                               {QStringLiteral("3"), playlistUrl},
                               {QStringLiteral("epg"), false}};
    const QJsonObject registry{
        {QStringLiteral("Playlist"), QJsonObject{{QStringLiteral("providerDetail"), registryEntry(playlist)}}}};
    const QJsonObject all{
        {QStringLiteral("providerDetails"), QString::fromUtf8(QJsonDocument(registry).toJson(QJsonDocument::Compact))}};
    return QJsonDocument(all).toJson();
}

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

TEST(BufferingIndicatorEndToEnd, GoneOncePlayingAndUpOverAStalledChannel)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-indicator");
    const QString mediaDir = home + QStringLiteral("/media");
    QDir().mkpath(mediaDir);
    korvid::peers::MediaOrigin origin(mediaDir.toStdString());
    const std::string originUrl = origin.start();

    korvid::peers::PlaylistHost host;
    const std::string hostUrl = host.start();
    host.setDocument("/lists/indicator.m3u",
                     "#EXTM3U\n"
                     "#EXTINF:-1 tvg-id=\"live.tv\" group-title=\"News\",Live Pattern\n" +
                         originUrl + "/live.ts\n" + "#EXTINF:-1 tvg-id=\"stall.tv\" group-title=\"News\",Stalled\n" +
                         originUrl + "/stall.ts\n");

    korvid::test::XDisplay display(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display.isRunning()) << "Xvfb could not be started";
    korvid::test::XKeyboard keyboard(display.connection());
    ASSERT_TRUE(keyboard.isAvailable()) << "the X server has no XTEST";

    const QString config = home + QStringLiteral("/xdg_config_home");
    QDir().mkpath(config + QStringLiteral("/korvid"));
    QFile prefs(config + QStringLiteral("/korvid/preferences.json"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(preferences(QString::fromStdString(hostUrl + "/lists/indicator.m3u")));
    prefs.close();

    QProcess korvid;
    QString out;
    ASSERT_TRUE(korvid::test::startKorvid(korvid, out, korvid::test::korvidEnvironment(display, home)));
    auto waitForLog = [&](const QString& text, int timeoutMs = 20000) {
        return korvid::test::waitUntil([&] { return out.contains(text); }, timeoutMs);
    };
    auto pause = [](int ms) {
        korvid::test::waitUntil([] { return false; }, ms);
    };
    auto taps = [&](std::uint32_t key, int times) {
        for (int i = 0; i < times; ++i) {
            keyboard.tap(key);
            pause(250);
        }
    };
    // From anywhere in the browser to the channels of the playlist's first category.
    auto openPlaylistChannels = [&] {
        keyboard.tap(kLeft);
        pause(1200);
        taps(kLeft, 2);
        taps(kUp, 4);
        keyboard.tap(kRight);
        pause(600);
        keyboard.tap(kRight);
        pause(600);
    };
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (window = display.findWindow(QStringLiteral("Korvid"))).has_value(); }, 20000))
        << out.toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("processCategories (categories_full): Future completed"), 90000))
        << out.toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("initState: Set Glaze view to full opacity after delay")));
    pause(3000);
    keyboard.focus(*window);
    pause(500);

    openPlaylistChannels();
    keyboard.tap(kReturn);
    ASSERT_TRUE(waitForLog(QStringLiteral("channel=Live Pattern"), 5000)) << out.toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 30000))
        << out.toStdString();
    pause(2000);
    const QImage playing = display.grab(*window);
    playing.save(QStringLiteral(E2E_ARTIFACT_DIR "/buffering_indicator_playing.png"));
    EXPECT_LT(whitePixelsInTheMiddle(playing), 5) << "the indicator is still up over the playing channel";

    openPlaylistChannels();
    taps(kDown, 1);
    keyboard.tap(kReturn);
    ASSERT_TRUE(waitForLog(QStringLiteral("channel=Stalled"), 5000)) << out.toStdString();
    pause(2000);
    const QImage stalled = display.grab(*window);
    stalled.save(QStringLiteral(E2E_ARTIFACT_DIR "/buffering_indicator_stalled.png"));
    EXPECT_GT(whitePixelsInTheMiddle(stalled), 40) << "no indicator over the stalled channel";

    korvid.terminate();
    korvid.waitForFinished(10000);
    origin.stop();
}

}  // namespace
