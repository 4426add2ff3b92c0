// Real libVLC playing ffmpeg-generated media from the local origin through a window's bridge.
#include "tests/player/player_window.h"

#include "host/player/video_frame_buffer.h"
#include "host/player/video_view.h"
#include "host/player/vlc_player.h"
#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include "glaze/clock.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using peers::MediaOrigin;

std::string joined(const QStringList& list)
{
    return list.join(u',').toStdString();
}

TEST(PlayerPlayback, LiveStreamReportsOpeningBufferingPlayingAndTimes)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/live.ts")).isSuccess());
    ASSERT_TRUE(window.waitForPosition(1000)) << joined(window.states());
    const QStringList states = window.states();
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first(), u"Opening");
    EXPECT_EQ(states.indexOf(u"Playing"), states.size() - 1) << joined(states);
    const auto positions = window.positions();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(window.call(QStringLiteral("isPlaying")).result, glaze::Value(true));
    // Frames reach the view, decoded in software and handed over in memory, at the stream's own size.
    const auto& frames = window.bridge->videoView()->frames();
    ASSERT_TRUE(waitUntil([&] { return frames->framesShown() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return frames->displaySize() == QSize(MediaOrigin::kWidth, MediaOrigin::kHeight); }));
}

struct MediaCase {
    const char* name;
    const char* path;
    std::int64_t lengthMs;  // 0 for no fixed length
};

class PlayerPlaysMedia : public testing::TestWithParam<MediaCase> {};

TEST_P(PlayerPlaysMedia, ReachesPlayingWithMovingTime)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url(GetParam().path)).isSuccess());
    ASSERT_TRUE(window.states().contains(u"Playing")) << joined(window.states());
    ASSERT_TRUE(window.waitForPosition(500));
    if (GetParam().lengthMs > 0) {
        const std::int64_t duration = window.call(QStringLiteral("getDuration")).result.toInt();
        EXPECT_NEAR(duration, GetParam().lengthMs, 1000);
    }
    EXPECT_GT(window.call(QStringLiteral("getPosition")).result.toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Origin, PlayerPlaysMedia,
                         testing::Values(MediaCase{"Mp4WithByteRanges", "/movie.mp4", 20000},
                                         MediaCase{"HlsPlaylist", "/hls/index.m3u8", 20000},
                                         MediaCase{"Matroska", "/tracks.mkv", 60000}),
                         test::CaseName());

TEST(PlayerPlayback, AMissingAddressReportsError)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/missing.ts"), QStringLiteral("Error")).isSuccess());
    EXPECT_TRUE(window.states().contains(u"Error")) << joined(window.states());
    EXPECT_FALSE(window.appMethods().contains(u"onEndReached"));
}

// Addresses that answer but give no stream fail as one that cannot be opened does, never as an end: a web page,
// which libVLC "plays" and ends at once, and a server that sends nothing after its headers, given up at the open
// time-out.
TEST(PlayerPlayback, AWebPageReportsErrorNotAnEnd)
{
    PlayerWindow window;
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/watch.html"), QStringLiteral("Error")).isSuccess())
        << joined(window.states());
    EXPECT_FALSE(window.appMethods().contains(u"onEndReached"));
    ASSERT_TRUE(window.waitForState(QStringLiteral("Stopped")));
}

TEST(PlayerPlayback, AnAddressThatSendsNothingFailsAtTheOpenTimeOut)
{
    glaze::VirtualClock clock;
    PlayerWindow window(true, &clock);
    window.call(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/stall.ts")));
    ASSERT_TRUE(window.waitForState(QStringLiteral("Opening")));
    QCoreApplication::processEvents();
    clock.advance(host::VlcPlayer::kOpenTimeoutMs - 1);
    EXPECT_FALSE(waitUntil([&] { return window.states().contains(u"Error"); }, 500)) << joined(window.states());
    clock.advance(1);
    ASSERT_TRUE(window.waitForState(QStringLiteral("Error"))) << joined(window.states());
    ASSERT_TRUE(window.waitForState(QStringLiteral("Stopped"))) << joined(window.states());
    EXPECT_FALSE(window.appMethods().contains(u"onEndReached"));

    // A stream that opens within the time-out plays on past it.
    window.clearAppCalls();
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/live.ts")).isSuccess());
    clock.advance(host::VlcPlayer::kOpenTimeoutMs);
    EXPECT_FALSE(waitUntil([&] { return window.states().contains(u"Error"); }, 1000)) << joined(window.states());
    EXPECT_EQ(window.states().last(), u"Playing");
}

TEST(PlayerPlayback, TheEndOfTheMediaSendsOnEndReachedBeforeStopped)
{
    PlayerWindow window;
    window.call(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/short.mp4")));
    ASSERT_TRUE(waitUntil([&] { return window.appMethods().contains(u"onEndReached"); }, 30000))
        << joined(window.states());
    const QStringList methods = window.appMethods();
    const auto end = methods.indexOf(u"onEndReached");
    ASSERT_LT(end + 1, methods.size());
    EXPECT_EQ(methods.at(end + 1), u"mediaPlayerStateChanged");
    EXPECT_EQ(window.states().last(), u"Stopped");
    EXPECT_EQ(methods.count(u"onEndReached"), 1);
}

TEST(PlayerPlayback, AStopCommandIsNotAnEnd)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/live.ts"));
    window.clearAppCalls();
    EXPECT_TRUE(window.call(QStringLiteral("stop")).isSuccess());
    ASSERT_TRUE(window.waitForState(QStringLiteral("Stopped")));
    EXPECT_EQ(window.states(), QStringList({QStringLiteral("Unknown"), QStringLiteral("Stopped")}));
    EXPECT_FALSE(window.appMethods().contains(u"onEndReached"));
    EXPECT_EQ(window.call(QStringLiteral("getPosition")).result, glaze::Value(0));
}

TEST(PlayerPlayback, AMediaSwitchStopsTheOldMediaBeforeTheNewOneOpens)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/live.ts"));
    window.clearAppCalls();
    window.call(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/movie.mp4")));
    ASSERT_TRUE(window.waitForState(QStringLiteral("Playing")));
    const QStringList states = window.states();
    ASSERT_GE(states.size(), 4) << joined(states);
    EXPECT_EQ(states.mid(0, 3),
              QStringList({QStringLiteral("Unknown"), QStringLiteral("Stopped"), QStringLiteral("Opening")}));
    EXPECT_FALSE(window.appMethods().contains(u"onEndReached"));
}

TEST(PlayerPlayback, PauseAndPlayPauseReportPausedAndPlaying)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/movie.mp4"));
    window.call(QStringLiteral("playPause"));
    ASSERT_TRUE(window.waitForState(QStringLiteral("Paused")));
    EXPECT_EQ(window.call(QStringLiteral("isPlaying")).result, glaze::Value(false));
    window.clearAppCalls();
    window.call(QStringLiteral("playPause"));
    ASSERT_TRUE(window.waitForState(QStringLiteral("Playing")));
}

TEST(PlayerPlayback, TheInitialSeekRunsOnceAtTheFirstTimeReport)
{
    PlayerWindow window;
    const glaze::Value arguments =
        glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(mediaOrigin().url("/movie.mp4"))},
                        {QStringLiteral("initialSeekPositionMs"), 10000}};
    testing::internal::CaptureStdout();
    window.call(QStringLiteral("setMedia"), arguments);
    const bool reached = window.waitForPosition(11000);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reached);
    const auto positions = window.positions();
    // Reports after the jump stay beyond it: the seek was not repeated.
    const auto jump = std::find_if(positions.begin(), positions.end(), [](std::int64_t p) { return p >= 9000; });
    ASSERT_NE(jump, positions.end());
    EXPECT_TRUE(std::all_of(jump, positions.end(), [](std::int64_t p) { return p >= 9000; }));
    std::size_t performed = 0;
    for (std::size_t at = output.find("Performed pending initial seek"); at != std::string::npos;
         at = output.find("Performed pending initial seek", at + 1))
        ++performed;
    EXPECT_EQ(performed, 1U);
}

TEST(PlayerPlayback, ANewMediaWithoutSeekClearsAPendingOne)
{
    PlayerWindow window;
    const QString url = QString::fromStdString(mediaOrigin().url("/movie.mp4"));
    window.call(QStringLiteral("setMedia"),
                glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(mediaOrigin().url("/stall.ts"))},
                                {QStringLiteral("initialSeekPositionMs"), 15000}});
    window.call(QStringLiteral("setMedia"),
                glaze::ValueMap{{QStringLiteral("URL"), url}, {QStringLiteral("initialSeekPositionMs"), 0}});
    ASSERT_TRUE(window.waitForPosition(1500));
    const auto positions = window.positions();
    EXPECT_LT(positions.back(), 9000);
}

struct SeekCase {
    const char* name;
    glaze::Value arguments;
    bool accepted;
};

class PlayerSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(PlayerSeek, TakesAnIntegerPosition)
{
    PlayerWindow window;
    for (const char16_t* method : {u"seek", u"seekTo", u"seekToInitialPosition"}) {
        const glaze::MethodReply reply = window.call(QString::fromUtf16(method), GetParam().arguments);
        if (GetParam().accepted) {
            EXPECT_TRUE(reply.isSuccess());
            EXPECT_TRUE(reply.result.isNull());
        } else {
            EXPECT_EQ(reply.errorCode, u"INVALID_ARGUMENTS");
            EXPECT_EQ(reply.errorMessage, u"Expected positionMs");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSeek,
    testing::Values(SeekCase{"Zero", glaze::ValueMap{{QStringLiteral("positionMs"), 0}}, true},
                    SeekCase{"Negative", glaze::ValueMap{{QStringLiteral("positionMs"), -5}}, true},
                    SeekCase{"WholeReal", glaze::ValueMap{{QStringLiteral("positionMs"), 1000.0}}, true},
                    SeekCase{"BeyondTheEnd", glaze::ValueMap{{QStringLiteral("positionMs"), 99999999}}, true},
                    SeekCase{"Fraction", glaze::ValueMap{{QStringLiteral("positionMs"), 1000.5}}, false},
                    SeekCase{"Text", glaze::ValueMap{{QStringLiteral("positionMs"), QStringLiteral("1000")}}, false},
                    SeekCase{"Missing", glaze::ValueMap{}, false}, SeekCase{"NoArguments", glaze::Value(), false}),
    test::CaseName());

TEST(PlayerPlayback, ASeekMovesThePlayingMedia)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/movie.mp4"));
    EXPECT_TRUE(
        window.call(QStringLiteral("seekTo"), glaze::ValueMap{{QStringLiteral("positionMs"), 12000}}).isSuccess());
    EXPECT_TRUE(window.waitForPosition(12000));
}

TEST(PlayerPlayback, TrackInformationListsAudioVideoAndSubtitleTracks)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/tracks.mkv"));
    ASSERT_TRUE(window.waitForPosition(300));
    const glaze::Value info = window.call(QStringLiteral("getTracksInfo")).result;
    const auto languages = [&](const char16_t* key) {
        QStringList found;
        for (const glaze::Value& track : info[QString::fromUtf16(key)].list())
            found << track[QStringLiteral("language")].toString();
        return found;
    };
    EXPECT_EQ(languages(u"audioTracks"), QStringList({QStringLiteral("eng"), QStringLiteral("fra")}));
    EXPECT_EQ(languages(u"subtitleTracks"), QStringList({QStringLiteral("eng")}));
    ASSERT_EQ(info[QStringLiteral("videoTracks")].list().size(), 1U);
    const glaze::Value& video = info[QStringLiteral("videoTracks")].list().front();
    EXPECT_EQ(video[QStringLiteral("type")], glaze::Value(QStringLiteral("video")));
    EXPECT_TRUE(video[QStringLiteral("id")].isInt());
    EXPECT_EQ(window.call(QStringLiteral("requestTracks")).result, info);
    // Selections by index among each kind's tracks, and bad arguments, all answer null.
    for (const char16_t* method : {u"setAudioTrack", u"setVideoTrack", u"setSpu"}) {
        EXPECT_TRUE(
            window.call(QString::fromUtf16(method), glaze::ValueMap{{QStringLiteral("index"), 0}}).result.isNull());
        EXPECT_TRUE(window.call(QString::fromUtf16(method), glaze::ValueMap{{QStringLiteral("index"), 7}}).isSuccess());
        EXPECT_TRUE(window.call(QString::fromUtf16(method)).isSuccess());
    }
    // The lists mark the tracks the player uses: the second audio track, and no subtitles once turned off.
    window.call(QStringLiteral("setAudioTrack"), glaze::ValueMap{{QStringLiteral("index"), 1}});
    window.call(QStringLiteral("setSpu"), glaze::ValueMap{{QStringLiteral("index"), -1}});
    glaze::Value chosen;
    const auto selected = [&](const char16_t* key) {
        std::vector<bool> flags;
        for (const glaze::Value& track : chosen[QString::fromUtf16(key)].list())
            flags.push_back(track[QStringLiteral("selected")].toBool());
        return flags;
    };
    // libVLC applies a track change on its own threads: the lists show it once it has, which a busy machine delays.
    waitUntil(
        [&] {
            chosen = window.call(QStringLiteral("getTracksInfo")).result;
            return selected(u"audioTracks") == std::vector<bool>{false, true} &&
                   selected(u"subtitleTracks") == std::vector<bool>{false};
        },
        10000);
    EXPECT_EQ(selected(u"audioTracks"), (std::vector<bool>{false, true}));
    EXPECT_EQ(selected(u"subtitleTracks"), (std::vector<bool>{false}));
}

// libVLC numbers tracks its own way; selections and the selection read back both go by position among the kind.
TEST(PlayerPlayback, TheSelectedAudioTrackIsReportedByItsPosition)
{
    using host::TrackKind;
    host::VlcPlayer player(std::make_shared<host::VideoFrameBuffer>());
    std::atomic<bool> playing = false;
    player.setEventHandler([&](const host::PlayerEvent& event) {
        if (event.kind == host::PlayerEvent::Kind::StateChanged && event.state == host::PlayerState::Playing)
            playing = true;
    });
    ASSERT_TRUE(player.setMedia(QString::fromStdString(mediaOrigin().url("/tracks.mkv")), {}));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return playing && player.tracks(TrackKind::Audio).size() == 2; }, 20000));
    EXPECT_EQ(player.selectedTrack(TrackKind::Audio), 0);
    player.selectTrack(TrackKind::Audio, 1);
    EXPECT_TRUE(waitUntil([&] { return player.selectedTrack(TrackKind::Audio) == 1; }));
    player.selectTrack(TrackKind::Audio, 5);
    EXPECT_EQ(player.selectedTrack(TrackKind::Audio), 1) << "a position beyond the list changes nothing";
    player.selectTrack(TrackKind::Audio, -1);
    EXPECT_TRUE(waitUntil([&] { return player.selectedTrack(TrackKind::Audio) == -1; }));
    player.setEventHandler({});
    player.stop();
}

struct VolumeCase {
    const char* name;
    int start;
    QString method;
    glaze::Value arguments;
    glaze::Value reply;
    int volumeAfter;
};

class PlayerVolume : public testing::TestWithParam<VolumeCase> {};

TEST_P(PlayerVolume, FollowsTheVolumeTable)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/live.ts"));
    // The audio output settles once the first audio has been played.
    ASSERT_TRUE(window.waitForPosition(1000));
    ASSERT_TRUE(waitUntil([&] {
        window.call(QStringLiteral("setVolume"), glaze::ValueMap{{QStringLiteral("level"), GetParam().start}});
        return window.call(QStringLiteral("getVolume")).result == glaze::Value(GetParam().start);
    }));
    EXPECT_EQ(window.call(GetParam().method, GetParam().arguments).result, GetParam().reply);
    // The audio output applies a change on its own thread, so a busy machine may answer the old level for a moment.
    glaze::Value after;
    EXPECT_TRUE(waitUntil([&] {
        after = window.call(QStringLiteral("getVolume")).result;
        return after == glaze::Value(GetParam().volumeAfter);
    })) << "the volume stayed at "
        << after.toInt();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerVolume,
                         testing::Values(VolumeCase{"MuteFromAnyLevel", 1, QStringLiteral("toggleMute"), {}, {}, 0},
                                         VolumeCase{"UnmuteGoesToFifty", 0, QStringLiteral("toggleMute"), {}, {}, 50},
                                         VolumeCase{"SetVolume",
                                                    40,
                                                    QStringLiteral("setVolume"),
                                                    glaze::ValueMap{{QStringLiteral("level"), 75}},
                                                    {},
                                                    75},
                                         VolumeCase{"SetVolumeWrongKind",
                                                    40,
                                                    QStringLiteral("setVolume"),
                                                    glaze::ValueMap{{QStringLiteral("level"), QStringLiteral("75")}},
                                                    {},
                                                    40},
                                         VolumeCase{"StepCapsAtHundred", 95, QStringLiteral("adjustVolumeCatalyst"),
                                                    glaze::ValueMap{{QStringLiteral("delta"), 10}}, 100, 100},
                                         VolumeCase{"StepFloorsAtZero", 5, QStringLiteral("adjustVolumeCatalyst"),
                                                    glaze::ValueMap{{QStringLiteral("delta"), -10}}, 0, 0}),
                         test::CaseName());

TEST(PlayerQueue, CommandsRunInArrivalOrderWhileTheGuiStaysResponsive)
{
    PlayerWindow window;
    window.playAndWait(mediaOrigin().url("/stall.ts"), QStringLiteral("Opening"));
    // Queued behind one another: a stop of the stalled address, a new media, a play and a volume read. The
    // window's own queries are answered by the GUI thread meanwhile.
    window.send(QStringLiteral("stop"), {}, QStringLiteral("stop"));
    window.send(QStringLiteral("getWindowInfo"), {}, QStringLiteral("windowInfo"));
    window.send(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/movie.mp4")),
                QStringLiteral("setMedia"));
    window.send(QStringLiteral("play"), {}, QStringLiteral("play"));
    window.send(QStringLiteral("getVolume"), {}, QStringLiteral("getVolume"));
    window.send(QStringLiteral("getPosition"), {}, QStringLiteral("getPosition"));
    ASSERT_TRUE(waitUntil([&] { return window.replies.size() == 6; }));
    QStringList queued;
    QStringList arrival;
    for (const auto& [tag, reply] : window.replies) {
        EXPECT_TRUE(reply.isSuccess()) << tag.toStdString();
        arrival << tag;
        if (tag != u"windowInfo" && tag != u"getPosition")
            queued << tag;
    }
    EXPECT_EQ(queued, QStringList({QStringLiteral("stop"), QStringLiteral("setMedia"), QStringLiteral("play"),
                                   QStringLiteral("getVolume")}));
    // The GUI thread answered the window query while the stop of the stalled address was still on the queue.
    EXPECT_LT(arrival.indexOf(QStringLiteral("windowInfo")), arrival.indexOf(QStringLiteral("stop")));
    EXPECT_TRUE(window.waitForState(QStringLiteral("Playing")));
}

}  // namespace
}  // namespace korvid::test
