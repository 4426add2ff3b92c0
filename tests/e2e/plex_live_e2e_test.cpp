// A returning user whose last playback was a Plex live channel: the real korvid under a private X server, keys only,
// with a playlist of two channels, one linked Plex server (account service and media server as stand-ins on
// 127.0.0.1, the media server's transcoder serving the media origin's HLS) and a channel history of playlist channel
// A, the Plex channel and playlist channel B. At start the Plex channel is tuned again and plays, its session kept
// alive every 30 s; Down opens the live sheet with the Plex channel among its history cards; channel A from the
// browser ends the keep-alive; the Plex card of the sheet tunes the channel again. Neither the output nor the
// host's defaults show the token or another user's session.
#include "app/foundation/util/text_hash.h"
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/plex_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
const QString kToken = QStringLiteral("e2e-live-token-31");
const QString kPlexChannel = QStringLiteral("Plex Two");
const char* const kTunePath = "/livetv/dvrs/1/channels/ch-2/tune";

QJsonObject historyEntry(const QString& source, const QString& category, const QJsonObject& channel, qint64 time)
{
    return QJsonObject{{QStringLiteral("p"), source},
                       {QStringLiteral("c"), category},
                       {QStringLiteral("t"), time},
                       {QStringLiteral("x"), channel}};
}

QJsonObject channelOf(const QString& name, qint64 streamId, const QString& category, const QString& guideId)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("stream_id"), streamId},
                       {QStringLiteral("category_id"), category},
                       {QStringLiteral("stream_icon"), QString()},
                       {QStringLiteral("epg_channel_id"), guideId},
                       {QStringLiteral("tv_archive"), 0},
                       {QStringLiteral("tv_archive_duration"), 0},
                       {QStringLiteral("link"), QString()}};
}

// Channel A, the Plex channel, channel B, in the order watched; and the Plex channel as the playing resume record.
QByteArray preferences(const QString& playlistUrl, const QString& streamAddress)
{
    const qint64 plexId = korvid::util::textHash(QStringLiteral("2.1"));
    const QJsonArray history{
        historyEntry(QStringLiteral("Playlist"), QStringLiteral("News"),
                     channelOf(QStringLiteral("Channel A"), 101, QStringLiteral("News"), QString()), 1'700'000'000'001),
        historyEntry(QStringLiteral("Office Live"), QStringLiteral("plex_live"),
                     channelOf(kPlexChannel, plexId, QStringLiteral("plex_live|server-1|dvr-1"),
                               QStringLiteral("plex|ch-2|2.1")),
                     1'700'000'000'002),
        historyEntry(QStringLiteral("Playlist"), QStringLiteral("News"),
                     channelOf(QStringLiteral("Channel B"), 102, QStringLiteral("News"), QString()),
                     1'700'000'000'003)};
    const QJsonObject record{{QStringLiteral("url"), streamAddress},
                             {QStringLiteral("positionMs"), 0},
                             {QStringLiteral("isLiveStream"), true},
                             {QStringLiteral("providerName"), QStringLiteral("Office Live")},
                             {QStringLiteral("categoryIndex"), QStringLiteral("plex_live")},
                             {QStringLiteral("categoryName"), QStringLiteral("Live TV")},
                             {QStringLiteral("streamId"), plexId},
                             {QStringLiteral("seriesId"), QString()},
                             {QStringLiteral("vodStreamId"), QStringLiteral("2.1")},
                             {QStringLiteral("lastUpdateTime"), qint64{1'700'000'000'004}},
                             {QStringLiteral("streamName"), kPlexChannel},
                             {QStringLiteral("streamIcon"), QString()},
                             {QStringLiteral("upstreamUrl"), streamAddress},
                             {QStringLiteral("requireLocalProxy"), false},
                             {QStringLiteral("requireAuthHeaders"), true},
                             {QStringLiteral("playbackHeaderOverrides"), QJsonObject()},
                             {QStringLiteral("listType"), QStringLiteral("tv")},
                             {QStringLiteral("seriesSeasonNum"), -1},
                             {QStringLiteral("seriesEpisodeNum"), -1},
                             {QStringLiteral("topListIndex"), 0},
                             {QStringLiteral("categoryListIndex"), 0},
                             {QStringLiteral("channelListIndex"), 0},
                             {QStringLiteral("wasPlaying"), true},
                             {QStringLiteral("seriesName"), QString()},
                             {QStringLiteral("seriesYear"), QString()},
                             {QStringLiteral("isPlex"), true}};
    return korvid::test::preferencesWith({korvid::test::playlistSource(QStringLiteral("Playlist"), playlistUrl)},
                                         {{QStringLiteral("channel_history_full"), korvid::test::compactJson(history)},
                                          {QStringLiteral("playback_state"), korvid::test::compactJson(record)},
                                          {QStringLiteral("plex.auth.token"), kToken}});
}

using PlexLiveEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(PlexLiveEndToEnd, APlexChannelResumesAtStartKeepsItsSessionAliveAndReturnsFromTheSheet)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-plex-live");
    QDir(home).removeRecursively();
    korvid::test::PlaylistStandIns peers(home);
    peers.host.setDocument("/lists/two.m3u",
                           korvid::test::livePlaylist({{QStringLiteral("Channel A"), peers.originUrl + "/live.ts"},
                                                       {QStringLiteral("Channel B"), peers.originUrl + "/live.ts"}}));
    korvid::test::PlexStandIns plex;
    korvid::peers::PlexMediaServer& media = plex.media;
    using korvid::peers::PlexLiveTvRoutes;
    // Ten minutes of the origin's movie: the channel plays for the whole run.
    plex.serveLiveTv(peers.origin.hlsPlaylistWithAbsoluteSegments(30));
    media.liveTv().setTuneReply(PlexLiveTvRoutes::TuneReply::empty);
    media.liveTv().setForeignSession(true);

    const QString stored = QString::fromStdString(media.baseUrl()) +
                           QStringLiteral("/video/:/transcode/universal/start.m3u8?path=/livetv/sessions/old");
    ASSERT_TRUE(
        korvid::test::KorvidSession::writePreferences(home, preferences(peers.hostUrl("/lists/two.m3u"), stored)));
    std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    plex.pointAtAccountService(*env);
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();
    const auto picture = [&](const QImage& image) {
        return korvid::test::colourfulSamples(
                   image, QRect(image.width() / 4, image.height() / 8, image.width() / 2, image.height() / 4)) > 50;
    };

    // Start: the channel is tuned again through the stand-in and its HLS plays.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return media.countRequests(kTunePath) == 1; }, 60000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 60000))
        << korvid.log();
    korvid.grabWhen(*window, picture).save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_live_resumed.png"));
    // Keep-alive pings after 5 s and every 30 s.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return media.liveTv().keepAliveGets() >= 2; }, 60000)) << korvid.log();

    // Down opens the live sheet; the Plex channel is among its history cards.
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
    korvid.pause(1500);
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_live_sheet.png"));
    korvid.tap(kEscape);
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("[BS Focus] Bottom Sheet Focus Nodes Disposed and Notifiers Reset"), 30000))
        << korvid.log();

    // Channel A from the browser plays, and the keep-alive ends.
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Playlist"), QStringLiteral("Channel A"), 0, 0)) << korvid.log();
    const int pingsWhenLeft = media.liveTv().keepAliveGets();
    korvid.pause(40000);
    EXPECT_EQ(media.liveTv().keepAliveGets(), pingsWhenLeft) << "the keep-alive went on after channel A started";

    // The sheet's Plex card tunes the channel again.
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForMoreOf(QStringLiteral("openBottomSheet(fullSize: true)"), 1, 30000)) << korvid.log();
    korvid.pause(1500);
    korvid.tap(kRight);
    korvid.pause(400);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return media.countRequests(kTunePath) == 2; }, 60000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForMoreOf(QStringLiteral("NativeAppCommunication: the player is playing"), 2, 60000))
        << korvid.log();
    korvid.grabWhen(*window, picture).save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_live_from_sheet.png"));
    korvid.stop();
    peers.origin.stop();

    EXPECT_FALSE(korvid.out().contains(kToken)) << "the token reached the output";
    EXPECT_FALSE(korvid.out().contains(QString::fromLatin1(PlexLiveTvRoutes::kForeignUser)));
    EXPECT_FALSE(korvid.out().contains(QString::fromLatin1(PlexLiveTvRoutes::kForeignPlayer)));
    QFile defaults(home + QStringLiteral("/xdg_config_home/korvid/host_defaults.json"));
    if (defaults.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(defaults.readAll().contains(kToken.toUtf8())) << "the token reached the host's defaults";
    }
}

}  // namespace
