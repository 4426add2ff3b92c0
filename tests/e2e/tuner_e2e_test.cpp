// Network tuners end to end: the real korvid under a private X server, driven by XTEST keys only, with real libVLC.
// A tuner that answers as current firmwares do (its own discover.json names no address, its lineup and streams are
// on "hdhr-<id>.local") is found by a form's save, lists its lineup, plays a channel and lists it again after a
// restart. A tuner source known by its device id lists the stand-in tuner's lineup, whose channels stream the media
// origin's live TS over HTTP; a playlist entry "hdhomerun://<DeviceID>/ch5-3" makes korvid lock a free tuner of the
// control stand-in and tune it, and the stand-in then sends the test pattern as MPEG-TS over RTP to the target korvid
// set. Both reach the screen (screenshots kept). Moving on to another channel frees the tuner, and so does closing
// the window. The test-only variable KORVID_TUNER_PORTS maps the tuner's fixed ports on 127.0.0.1 to the stand-ins.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/e2e/x_typist.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/tuner_control_peer.h"
#include "tests/peers/tuner_discover_peer.h"
#include "tests/peers/tuner_web_peer.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
const QString kDeviceId = QStringLiteral("1050ABCD");

// The tuner source and a playlist whose one entry is a channel of that tuner; the device as discovery stored it: its
// own reply and the address it answered from.
QByteArray preferences(const QString& playlistUrl)
{
    const QJsonObject tuner{
        {QStringLiteral("n"), QStringLiteral("Den")}, {QStringLiteral("h"), kDeviceId}, {QStringLiteral("epg"), false}};
    const QJsonObject device{{QStringLiteral("FriendlyName"), QStringLiteral("HDHomeRun DUO")},
                             {QStringLiteral("DeviceID"), kDeviceId},
                             {QStringLiteral("LineupURL"), QStringLiteral("http://hdhr-1050ABCD.local/lineup.json")},
                             {QStringLiteral("TunerCount"), 2},
                             {QStringLiteral("LocalIP"), QStringLiteral("127.0.0.1")}};
    return korvid::test::preferencesWith(
        {tuner, korvid::test::playlistSource(QStringLiteral("Antenna"), playlistUrl)},
        {{QStringLiteral("hdhomerunMap"), korvid::test::compactJson(QJsonObject{{kDeviceId, device}})}});
}

using TunerEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

// Whether the window shows the test pattern in its middle within 20 s; the last picture is kept as `artifact`.
bool patternShown(korvid::test::XDisplay& display, xcb_window_t window, const QString& artifact)
{
    QImage shot;
    const bool shown = korvid::test::waitUntil(
        [&] {
            shot = display.grab(window);
            return korvid::test::colourShare(
                       shot, QRect(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2),
                       MediaOrigin::kTestPatternLeft, MediaOrigin::kTestPatternRight) > 0.5;
        },
        20000);
    shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/") + artifact + QStringLiteral(".png"));
    return shown;
}

// A new tuner on the network, as current firmwares answer: no "LocalIP" in its own discover.json, and its lineup and
// streams on "hdhr-1050ABCD.local". A form's save finds it, its record and its address are stored, its lineup lists
// and a channel plays; after a restart the catalogue reaches it again at the stored address.
TEST_F(TunerEndToEnd, ATunerFoundOnTheNetworkPlaysAndListsItsChannelsAfterARestart)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-tuner_found");
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/media")));
    MediaOrigin origin((home + QStringLiteral("/media")).toStdString());
    origin.start();
    korvid::peers::TunerDiscoverPeer discover;
    const int discoverPort = discover.start();
    korvid::peers::TunerWebOptions webOptions;
    webOptions.streamPath = "/live.ts";
    korvid::peers::TunerWebPeer web(webOptions);
    web.startDevice();
    korvid::peers::PlaylistHostOptions listOptions;
    listOptions.entries = 2;
    korvid::peers::PlaylistHost list(listOptions);
    list.start();

    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("List"), QString::fromStdString(list.playlistUrl()))})));
    const QString preferencesPath = korvid::test::KorvidSession::preferencesPath(home);
    std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    env->insert(QStringLiteral("KORVID_TUNER_PORTS"),
                QStringLiteral("127.0.0.1:65001=%1,127.0.0.1:80=%2,127.0.0.1:5004=%3")
                    .arg(discoverPort)
                    .arg(web.port())
                    .arg(QUrl(QString::fromStdString(origin.url("/"))).port()));
    env->insert(QStringLiteral("KORVID_TUNER_NETWORKS"), QStringLiteral("127.0.0.1/32"));
    std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // The menu's "Add Provider" row, the chooser's "HDHomeRun Tuner"; a name typed and, with no address, Save.
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.taps(kUp, 1);
    korvid.tap(kReturn);
    korvid.pause(1500);
    korvid.taps(kDown, 2, 200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("AppMenuActions: Navigating to AddHomerun"))) << korvid.log();
    korvid.pause(1200);
    korvid.tap(kReturn);
    korvid.pause(500);
    korvid::test::Typist(display.connection()).type(QStringLiteral("Den"));
    korvid.pause(200);
    korvid.tap(kReturn);
    korvid.pause(500);
    korvid.taps(kDown, 3, 150);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("homerun Den legacy: false -- 3"), 30000)) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("was not added"))) << korvid.log();
    EXPECT_EQ(web.countRequests("/lineup.json"), 1u) << "the lineup on the device's own name was not read";
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const QJsonObject devices =
                QJsonDocument::fromJson(
                    korvid::test::storedValue(preferencesPath, QStringLiteral("hdhomerunMap")).toString().toUtf8())
                    .object();
            return korvid::test::storedSource(preferencesPath, QStringLiteral("Den")).value(QStringLiteral("h")) ==
                       kDeviceId &&
                   devices.value(kDeviceId).toObject().value(QStringLiteral("LocalIP")) == QStringLiteral("127.0.0.1");
        },
        10000))
        << "the device or the address it answered from was not stored";

    // Its first channel, in the second source's list, plays from the device's stream port.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Den"), QStringLiteral("1.1 - Channel 1"), 1)) << korvid.log();
    EXPECT_TRUE(patternShown(display, *window, QStringLiteral("tuner_found_channel"))) << "no picture of the channel";

    // Closed and started again: the catalogue reads the lineup at the stored address, and the channel plays again.
    display.requestClose(*window);
    ASSERT_TRUE(korvid.waitForExit(20000)) << korvid.log();
    const qsizetype lineupsBefore =
        korvid.out().count(QStringLiteral("Processed HDHomerun data for Den (channels: 3)"));
    window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(
        korvid.waitForMoreOf(QStringLiteral("Processed HDHomerun data for Den (channels: 3)"), lineupsBefore, 30000))
        << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("Unable to resolve IP for HDHomeRun device"))) << korvid.log();
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Den"), QStringLiteral("2.1 - Channel 2"), 1, 1)) << korvid.log();
    EXPECT_TRUE(patternShown(display, *window, QStringLiteral("tuner_found_after_restart")))
        << "no picture after the restart";
    // Before the stand-ins go: the origin's live stream ends with its last reader.
    korvid.stop();
}

TEST_F(TunerEndToEnd, ALineupChannelAndATunedEntryPlayAndTheTunerIsFreedAfterwards)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-tuner");
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/media")));
    MediaOrigin origin((home + QStringLiteral("/media")).toStdString());
    origin.start();
    korvid::peers::TunerWebOptions webOptions;
    webOptions.streamPath = "/live.ts";
    korvid::peers::TunerWebPeer web(webOptions);
    web.startDevice();
    // Tuner 0 is busy with another client: korvid takes tuner 1.
    korvid::peers::TunerControlOptions controlOptions;
    controlOptions.busy = {0};
    controlOptions.sendRtp = true;
    korvid::peers::TunerControlPeer control(controlOptions);
    const int controlPort = control.start();
    korvid::peers::PlaylistHostOptions listOptions;
    listOptions.playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"Tuner\",Tuned 5.3\nhdhomerun://1050ABCD/ch5-3\n";
    korvid::peers::PlaylistHost list(listOptions);
    list.start();

    ASSERT_TRUE(
        korvid::test::KorvidSession::writePreferences(home, preferences(QString::fromStdString(list.playlistUrl()))));
    std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    env->insert(QStringLiteral("KORVID_TUNER_PORTS"),
                QStringLiteral("127.0.0.1:65001=%1,127.0.0.1:80=%2,127.0.0.1:5004=%3")
                    .arg(controlPort)
                    .arg(web.port())
                    .arg(QUrl(QString::fromStdString(origin.url("/"))).port()));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    const auto tunerFree = [&] {
        return korvid::test::waitUntil([&] { return !control.lockOf(1) && control.targetOf(1) == "none"; }, 20000);
    };

    // The tuner source, the second of the source column, lists the lineup; its first channel plays over HTTP.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Den"), QStringLiteral("1.1 - Channel 1"), 1)) << korvid.log();
    EXPECT_TRUE(patternShown(display, *window, QStringLiteral("tuner_lineup_channel")))
        << "no picture of the lineup channel";
    EXPECT_EQ(control.requests().size(), 0u) << "a lineup channel streams over HTTP, without the tuner's control";

    // The playlist's tuner entry, the first source's: a free tuner is locked and tuned, and its RTP stream reaches the
    // screen.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Antenna"), QStringLiteral("Tuned 5.3"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return control.rtpStreamsStarted() == 1; }, 20000)) << korvid.log();
    EXPECT_TRUE(patternShown(display, *window, QStringLiteral("tuner_rtp_channel")))
        << "no picture of the tuned channel";
    ASSERT_TRUE(control.lockOf(1)) << korvid.log();
    EXPECT_NE(*control.lockOf(1), 1u) << "the lock key is the listen address's last octet";
    EXPECT_EQ(control.lockOf(0), std::optional<std::uint32_t>(1)) << "the busy tuner was taken";
    EXPECT_TRUE(QString::fromStdString(control.targetOf(1)).startsWith(QStringLiteral("rtp://127.0.0.1:")));
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("No network interface reaches this tuner.")));

    // Another channel frees the tuner.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Den"), QStringLiteral("2.1 - Channel 2"), 1, 1)) << korvid.log();
    EXPECT_TRUE(tunerFree()) << korvid.log();
    EXPECT_TRUE(patternShown(display, *window, QStringLiteral("tuner_after_release")))
        << "no picture of the next channel";

    // Tuned again, then the window closes: the tuner is freed before the program ends.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Antenna"), QStringLiteral("Tuned 5.3"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return control.rtpStreamsStarted() == 2; }, 20000)) << korvid.log();
    korvid.stop();
    EXPECT_TRUE(tunerFree()) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("Could not free tuner"))) << korvid.log();
}

}  // namespace
