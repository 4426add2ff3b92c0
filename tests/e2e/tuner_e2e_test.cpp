// Network tuners end to end: the real korvid under a private X server, driven by XTEST keys only, with real libVLC.
// A tuner source known by its device id lists the stand-in tuner's lineup, whose channels stream the media origin's
// live TS over HTTP; a playlist entry "hdhomerun://<DeviceID>/ch5-3" makes korvid lock a free tuner of the control
// stand-in and tune it, and the stand-in then sends the test pattern as MPEG-TS over RTP to the target korvid set.
// Both reach the screen (screenshots kept). Moving on to another channel frees the tuner, and so does closing the
// window. The test-only variable KORVID_TUNER_PORTS maps the tuner's fixed ports on 127.0.0.1 to the stand-ins.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/tuner_control_peer.h"
#include "tests/peers/tuner_web_peer.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
const QString kDeviceId = QStringLiteral("1050ABCD");

// The tuner source and a playlist whose one entry is a channel of that tuner; the device as discovery stored it.
QByteArray preferences(const QString& playlistUrl)
{
    const QJsonObject tuner{
        {QStringLiteral("n"), QStringLiteral("Den")}, {QStringLiteral("h"), kDeviceId}, {QStringLiteral("epg"), false}};
    const QJsonObject device{{QStringLiteral("DeviceID"), kDeviceId},
                             {QStringLiteral("FriendlyName"), QStringLiteral("HDHomeRun DUO")},
                             {QStringLiteral("LocalIP"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("TunerCount"), 2}};
    return korvid::test::preferencesWith(
        {tuner, korvid::test::playlistSource(QStringLiteral("Antenna"), playlistUrl)},
        {{QStringLiteral("hdhomerunMap"), korvid::test::compactJson(QJsonObject{{kDeviceId, device}})}});
}

using TunerEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(TunerEndToEnd, ALineupChannelAndATunedEntryPlayAndTheTunerIsFreedAfterwards)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-tuner");
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/media")));
    MediaOrigin origin((home + QStringLiteral("/media")).toStdString());
    origin.start();
    korvid::peers::TunerWebOptions webOptions;
    webOptions.streamUrl = origin.url("/live.ts");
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
                QStringLiteral("127.0.0.1:65001=%1,127.0.0.1:80=%2").arg(controlPort).arg(web.port()));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    const auto patternShown = [&](const QString& artifact) {
        QImage shot;
        const bool shown = korvid::test::waitUntil(
            [&] {
                shot = display.grab(*window);
                return korvid::test::colourShare(
                           shot, QRect(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2),
                           MediaOrigin::kTestPatternLeft, MediaOrigin::kTestPatternRight) > 0.5;
            },
            20000);
        shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/") + artifact + QStringLiteral(".png"));
        return shown;
    };
    const auto tunerFree = [&] {
        return korvid::test::waitUntil([&] { return !control.lockOf(1) && control.targetOf(1) == "none"; }, 20000);
    };

    // The tuner source, the second of the source column, lists the lineup; its first channel plays over HTTP.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Den"), QStringLiteral("1.1 - Channel 1"), 1)) << korvid.log();
    EXPECT_TRUE(patternShown(QStringLiteral("tuner_lineup_channel"))) << "no picture of the lineup channel";
    EXPECT_EQ(control.requests().size(), 0u) << "a lineup channel streams over HTTP, without the tuner's control";

    // The playlist's tuner entry, the first source's: a free tuner is locked and tuned, and its RTP stream reaches the
    // screen.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Antenna"), QStringLiteral("Tuned 5.3"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return control.rtpStreamsStarted() == 1; }, 20000)) << korvid.log();
    EXPECT_TRUE(patternShown(QStringLiteral("tuner_rtp_channel"))) << "no picture of the tuned channel";
    ASSERT_TRUE(control.lockOf(1)) << korvid.log();
    EXPECT_NE(*control.lockOf(1), 1u) << "the lock key is the listen address's last octet";
    EXPECT_EQ(control.lockOf(0), std::optional<std::uint32_t>(1)) << "the busy tuner was taken";
    EXPECT_TRUE(QString::fromStdString(control.targetOf(1)).startsWith(QStringLiteral("rtp://127.0.0.1:")));
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("No network interface reaches this tuner.")));

    // Another channel frees the tuner.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Den"), QStringLiteral("2.1 - Channel 2"), 1, 1)) << korvid.log();
    EXPECT_TRUE(tunerFree()) << korvid.log();
    EXPECT_TRUE(patternShown(QStringLiteral("tuner_after_release"))) << "no picture of the next channel";

    // Tuned again, then the window closes: the tuner is freed before the program ends.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Antenna"), QStringLiteral("Tuned 5.3"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return control.rtpStreamsStarted() == 2; }, 20000)) << korvid.log();
    korvid.stop();
    EXPECT_TRUE(tunerFree()) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("Could not free tuner"))) << korvid.log();
}

}  // namespace
