// The channel client against a FakeHost on the window's virtual clock: fallbacks of failed commands, the saved
// position on stop, one media switch at a time, the seek debounce, the setMedia map and two windows side by side.
#include "app/foundation/util/vod_progress.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/playback/player_fixture.h"
#include "tests/support/case_names.h"

#include "glaze/guarded_task.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using glaze::Value;
using glaze::ValueMap;

// Starts a task and returns the slot its result will land in. The slot is empty until the task
// ends, so a test moves the clock first and then reads it with two dereferences, one for the
// pointer and one for the optional. Sharing the slot keeps it alive for a task that ends after the
// caller has let go of it.
template <typename T>
std::shared_ptr<std::optional<T>> collect(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    // The lambda captures nothing and takes the task and the slot as parameters. Parameters move
    // into the coroutine's frame, while captures would die with the temporary lambda at the end of
    // this statement, before a suspended task resumes.
    start([](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> sink) -> QCoro::Task<> {
        *sink = co_await std::move(inner);
    }(std::move(task), out));
    return out;
}

// A proxy that serves nothing: it records what it was asked to prepare and answers at once with a
// descriptor on a fixed local address. Tests then compare the recorded address and resume position
// with what the player was sent.
class FakeProxy : public playback::LocalVodProxy {
public:
    QCoro::Task<std::optional<playback::LocalProxyDescriptor>> prepareForPlayback(OrderedMap<QString, QString>,
                                                                                  QString mediaType, QString url,
                                                                                  qint64 resume) override
    {
        // Recorded before the id is made from the count, so the first media is "m1" and the second
        // "m2".
        prepared.push_back(url);
        resumes.push_back(resume);
        playback::LocalProxyDescriptor descriptor;
        descriptor.mediaId = QStringLiteral("m%1").arg(prepared.size());
        descriptor.localUrl = QStringLiteral("http://127.0.0.1:4100/media/") + descriptor.mediaId;
        descriptor.originalUrl = url;
        descriptor.mediaType = mediaType;
        descriptor.host = QStringLiteral("127.0.0.1");
        descriptor.port = 4100;
        co_return descriptor;
    }
    void releaseMedia(const QString& mediaId) override { released.push_back(mediaId); }
    std::optional<LocalProxyCacheSnapshot> cacheSnapshotFor(const QString&) const override { return std::nullopt; }

    std::vector<QString> prepared;
    std::vector<qint64> resumes;
    std::vector<QString> released;
};

class ChannelClientTest : public testing::Test {
protected:
    glaze::VirtualClock clock;
    PlayerWindowState w{clock};

    // Only sets what the window believes is playing; nothing is sent to the player. The name
    // matters, since the progress stored on stop is looked up by it.
    void playMovie(const QString& url, const QString& name)
    {
        w.globals.currentUrl = url;
        w.globals.currentLiveStream = false;
        XStream movie;
        movie.name = name;
        movie.streamType = QStringLiteral("movie");
        movie.streamId = QStringLiteral("77");
        w.globals.currentStream = movie;
    }
    // The addresses of all setMedia calls in the order the host received them, which is how the
    // switch tests tell a request that was sent from one that is waiting or was dropped.
    QStringList sentUrls() const
    {
        QStringList urls;
        for (const auto& call : w.host.callsOf(QStringLiteral("setMedia")))
            urls << call.arguments[QStringLiteral("URL")].toString();
        return urls;
    }
};

// `method` is the name used on the channel and quoted in the log line; `run` is the client call
// that should lead to it.
struct MultiViewCase {
    const char* name;
    QString method;
    std::function<QCoro::Task<bool>(playback::NativeAppCommunication&)> run;
};

class MultiViewFallback : public ChannelClientTest, public testing::WithParamInterface<MultiViewCase> {};

// A player without the command must not break the caller: the task still finishes, gives false,
// and leaves one readable line in the log.
TEST_P(MultiViewFallback, NotImplementedGivesFalseAndIsLogged)
{
    w.host.answerNotImplemented(GetParam().method);
    // Has to begin before the call, or the line printed by the failing command would be missed.
    StdoutCapture out;
    auto result = collect(GetParam().run(w.comm));
    settle(clock);
    const QString printed = out.take();
    // Asserts first that the task finished at all, since reading the result of an unfinished one
    // would dereference an empty optional.
    ASSERT_TRUE(result->has_value());
    EXPECT_FALSE(**result);
    EXPECT_TRUE(printed.contains(QStringLiteral("NativeAppCommunication: ") + GetParam().method +
                                 QStringLiteral(" not available: not implemented")))
        << printed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, MultiViewFallback,
                         testing::Values(MultiViewCase{"AddStream", QStringLiteral("mvAddStream"),
                                                       [](auto& c) {
                                                           return c.mvAddStream(QStringLiteral("One"),
                                                                                QStringLiteral("http://x/1.ts"));
                                                       }},
                                         MultiViewCase{"SetStreamVolume", QStringLiteral("mvSetStreamVolume"),
                                                       [](auto& c) {
                                                           return c.mvSetStreamVolume(3, 0.0);
                                                       }},
                                         MultiViewCase{"EnterFullscreen", QStringLiteral("mvEnterFullscreen"),
                                                       [](auto& c) {
                                                           return c.mvEnterFullscreen();
                                                       }},
                                         MultiViewCase{"EnableMultiView", QStringLiteral("enableMultiView"),
                                                       [](auto& c) {
                                                           return c.enableMultiView();
                                                       }}),
                         CaseName());

// What tells the app first that the player plays, before the player's own Playing event.
struct FirstReportCase {
    const char* name;
    // Runs before the Playing event, which the test itself sends afterwards in every case.
    std::function<void(PlayerWindowState&)> report;
};

class PlayingStart : public ChannelClientTest, public testing::WithParamInterface<FirstReportCase> {};

// Several reports can reveal that the player plays, and each may come first. Whichever does, the
// log line must appear exactly once, so the Playing event that follows another report has to stay
// quiet.
TEST_P(PlayingStart, IsSaidOnceWhicheverReportComesFirst)
{
    StdoutCapture out;
    GetParam().report(w);
    settle(clock);
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    settle(clock);
    EXPECT_TRUE(w.comm.isPlaying());
    EXPECT_EQ(out.take().count(QStringLiteral("NativeAppCommunication: the player is playing")), 1);
}

// The first case reports nothing, so there the Playing event itself must produce the line. The
// other two learn it earlier, from an answer or from a loudness report.
INSTANTIATE_TEST_SUITE_P(Reports, PlayingStart,
                         testing::Values(FirstReportCase{"ThePlayingEventAlone",
                                                         [](PlayerWindowState&) {
                                                         }},
                                         FirstReportCase{"AnAnswerToIsPlaying",
                                                         [](PlayerWindowState& window) {
                                                             window.host.answer(QStringLiteral("isPlaying"), true);
                                                             // The returned slot is dropped, because only what
                                                             // the client concludes from the answer matters here.
                                                             collect(window.comm.queryIsPlaying());
                                                         }},
                                         FirstReportCase{"ALoudnessChange",
                                                         [](PlayerWindowState& window) {
                                                             window.host.send(QStringLiteral("mediaPlayerStateChanged"),
                                                                              QStringLiteral("LoudnessChanged"));
                                                         }}),
                         CaseName());

// The descriptor's map is handed to the player, so its key set is fixed here, and an empty header
// list must leave its key out instead of sending an empty map.
TEST(LocalProxyDescriptorMetadata, SixKeysAndTheHeadersOnlyWhenThereAreAny)
{
    playback::LocalProxyDescriptor descriptor;
    descriptor.mediaId = QStringLiteral("0123456789abcdef0123456789abcdef");
    descriptor.localUrl = QStringLiteral("http://127.0.0.1:4100/hls/0123456789abcdef0123456789abcdef/master.m3u8");
    descriptor.originalUrl = QStringLiteral("http://origin.example/movie/u/p/7.m3u8");
    descriptor.mediaType = QStringLiteral("hls");
    descriptor.host = QStringLiteral("127.0.0.1");
    descriptor.port = 4100;
    const glaze::ValueMap plain = descriptor.toMetadata();
    std::vector<QString> keys;
    for (const auto& [key, value] : plain)
        keys.push_back(key);
    // Comparing a vector checks the order of the keys as well as their presence.
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("mediaId"), QStringLiteral("localUrl"),
                                          QStringLiteral("originalUrl"), QStringLiteral("mediaType"),
                                          QStringLiteral("host"), QStringLiteral("port")}));
    EXPECT_EQ(plain.value(QStringLiteral("mediaType")).toString(), QStringLiteral("hls"));

    descriptor.headers.insertOrAssign(QStringLiteral("User-Agent"), QStringLiteral("korvid"));
    const glaze::ValueMap withHeaders = descriptor.toMetadata();
    // The six keys above plus "headers".
    EXPECT_EQ(withHeaders.size(), 7U);
    EXPECT_TRUE(withHeaders.contains(QStringLiteral("headers")));
}

// The host has no answers set for these methods. The client must then fall back to full volume and
// position 0 rather than fail.
TEST_F(ChannelClientTest, NullAnswersTakeTheirFallbacks)
{
    auto volume = collect(w.comm.getVolume());
    auto position = collect(w.comm.getPosition());
    start(w.comm.setVolume(0.555));
    settle(clock);
    EXPECT_EQ(**volume, 1.0);
    EXPECT_EQ(**position, 0);
    // The level goes out as a whole percentage, rounded and not cut off: 0.555 is 55.5 percent and
    // is sent as 56.
    EXPECT_EQ(w.host.callsOf(QStringLiteral("setVolume")).at(0).arguments[QStringLiteral("level")].toInt(), 56);
}

// After a command the player may still report its old state, so for two seconds the client answers
// from what it just asked for and does not put the question to the player.
TEST_F(ChannelClientTest, IsPlayingAnswersFromItsOwnViewForTwoSeconds)
{
    // Deliberately the opposite of what pause leads to, so each answer shows which side gave it.
    w.host.answer(QStringLiteral("isPlaying"), true);
    w.comm.pause();
    auto first = collect(w.comm.queryIsPlaying());
    settle(clock);
    EXPECT_FALSE(**first) << "right after pause the app's own view answers";
    EXPECT_TRUE(w.host.callsOf(QStringLiteral("isPlaying")).empty());
    // Moves past the two seconds, after which the host's true replaces the client's own false.
    settle(clock, 2000);
    auto later = collect(w.comm.queryIsPlaying());
    settle(clock);
    EXPECT_TRUE(**later);
    // One call in all: the question inside the two seconds never reached the host.
    EXPECT_EQ(w.host.callsOf(QStringLiteral("isPlaying")).size(), 1u);
}

// The position has to be fetched as part of stopping, as nothing else in the test asks for it. It
// ends up in two places, the stored progress under kind and name and the window's playback state.
TEST_F(ChannelClientTest, StopOnAMovieStoresItsProgress)
{
    playMovie(QStringLiteral("http://panel.example/movie/u/p/77.mp4"), QStringLiteral("Heat (1995)"));
    w.host.answer(QStringLiteral("getPosition"), 90'000);
    w.comm.stop();
    settle(clock);
    EXPECT_EQ(util::getVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("Heat (1995)")), 90'000);
    EXPECT_EQ(w.globals.playbackState.positionMs, 90'000);
    EXPECT_TRUE(w.host.methods().contains(QStringLiteral("stop")));
    EXPECT_TRUE(w.comm.isStopped());
}

TEST_F(ChannelClientTest, StopOnALiveChannelDoesNotAskForThePosition)
{
    w.globals.currentUrl = QStringLiteral("http://panel.example/live/u/p/1.ts");
    w.globals.currentLiveStream = true;
    w.comm.stop();
    settle(clock);
    // Compares the full list of methods, so any extra question to the host fails the test, not
    // only one for the position.
    EXPECT_EQ(w.host.methods(), QStringList{QStringLiteral("stop")});
}

// While a switch is open only one request is remembered: b waits behind a, c takes its place, and
// b is never sent.
TEST_F(ChannelClientTest, RequestsDuringASwitchWaitAndTheNewestWins)
{
    w.globals.currentLiveStream = true;
    start(w.comm.setMedia(QStringLiteral("http://o/a.ts")));
    settle(clock, 100);
    start(w.comm.setMedia(QStringLiteral("http://o/b.ts")));
    settle(clock, 100);
    start(w.comm.setMedia(QStringLiteral("http://o/c.ts")));
    settle(clock, 100);
    // All three requests are in by now, but a has had no state report, so nothing else may have
    // gone out.
    EXPECT_EQ(sentUrls(), QStringList{QStringLiteral("http://o/a.ts")});
    // A state report from the player ends a's switch and lets the waiting request go.
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    settle(clock, 100);
    EXPECT_EQ(sentUrls(), (QStringList{QStringLiteral("http://o/a.ts"), QStringLiteral("http://o/c.ts")}));
}

TEST_F(ChannelClientTest, AnAbandonedSwitchDropsItsOlderQueue)
{
    w.globals.currentLiveStream = true;
    start(w.comm.setMedia(QStringLiteral("http://o/a.ts")));
    settle(clock, 100);
    start(w.comm.setMedia(QStringLiteral("http://o/b.ts")));
    // When c comes, b has waited 3000 ms behind a switch that never got a state report. The report
    // sent afterwards must not bring b back.
    settle(clock, 3000);
    start(w.comm.setMedia(QStringLiteral("http://o/c.ts")));
    settle(clock, 100);
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    settle(clock, 100);
    EXPECT_EQ(sentUrls(), (QStringList{QStringLiteral("http://o/a.ts"), QStringLiteral("http://o/c.ts")}))
        << "b is older than c and must not be replayed over it";
}

// Without a time limit, a player that never reports would block every later request. The second
// request uses the same address, so it must not be dropped as a repeat either.
TEST_F(ChannelClientTest, ASwitchWithNoStateReportEndsAfterTenSeconds)
{
    w.globals.currentLiveStream = true;
    start(w.comm.setMedia(QStringLiteral("http://o/a.ts")));
    settle(clock, 100);
    start(w.comm.setMedia(QStringLiteral("http://o/a.ts")));
    // 100 + 9800 = 9900 ms since the first request, just inside the ten seconds.
    settle(clock, 9800);
    EXPECT_EQ(sentUrls().size(), 1);
    // Reaches 10'100 ms and so passes the limit; the short wait after it gives the released
    // request time to go out.
    settle(clock, 200);
    settle(clock, 100);
    EXPECT_EQ(sentUrls().size(), 2);
}

// No state report follows a refused setMedia, so the error itself has to close the switch instead
// of leaving it open until the ten seconds run out.
TEST_F(ChannelClientTest, AFailedSetMediaEndsTheSwitch)
{
    w.globals.currentLiveStream = true;
    w.host.answerError(QStringLiteral("setMedia"), QStringLiteral("INVALID_URL"),
                       QStringLiteral("Missing URL for setMedia"));
    start(w.comm.setMedia(QString()));
    settle(clock, 100);
    EXPECT_FALSE(w.comm.isMediaSwitchInProgress());
}

// Each seek restarts the debounce, and only the last target is sent. The call still returns true
// each time, because it reports that the request was accepted, not that it was sent.
TEST_F(ChannelClientTest, FiveSeeksThirtyMsApartGiveOneSeek)
{
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(w.comm.seekTo(i * 10'000));
        // 30 ms is shorter than the debounce, so every seek replaces the one before it.
        settle(clock, 30);
    }
    settle(clock, 200);
    const auto seeks = w.host.callsOf(QStringLiteral("seekTo"));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].arguments[QStringLiteral("positionMs")].toInt(), 50'000);
    // A negative target is refused at once, with no wait.
    EXPECT_FALSE(w.comm.seekTo(-1));
}

// From 1000 to 46'000 is a jump of 45'000 ms. For one this large during playback the client pauses
// first, seeks, and then starts the player again.
TEST_F(ChannelClientTest, ALargeSeekWhilePlayingPausesAroundIt)
{
    w.host.answer(QStringLiteral("isPlaying"), true);
    w.host.answer(QStringLiteral("getPosition"), 1000);
    w.comm.seekTo(46'000);
    // Time moves in several parts, so that a wait which begins only after an earlier one has ended
    // still gets its turn.
    settle(clock, 100);
    settle(clock, 50);
    settle(clock, 200);
    settle(clock);
    const QStringList methods = w.host.methods();
    // Leaves out the questions the client also asks, such as isPlaying and getPosition, and
    // compares only the order of the three commands. The anchors demand the full name.
    EXPECT_EQ(methods.filter(QRegularExpression(QStringLiteral("^(pause|seekTo|play)$"))),
              (QStringList{QStringLiteral("pause"), QStringLiteral("seekTo"), QStringLiteral("play")}));
}

TEST_F(ChannelClientTest, LiveMediaIsSentWithTheNetworkCacheSetting)
{
    w.globals.currentLiveStream = true;
    // Set although the media is live: the expected map below has no initialSeekPositionMs, so a
    // start position must not leak into a live request.
    w.globals.initialSeekPositionMs = 5000;
    XChannel channel;
    channel.streamId = 12;
    // An archive flag together with a duration in days is what makes supportsTimeshift true below.
    channel.tvArchive = 1;
    channel.tvArchiveDuration = 3;
    w.player.liveChannel = ExtendedChannelInfo{channel, QStringLiteral("P"), QStringLiteral("7")};
    start(w.comm.setMedia(QStringLiteral("http://o/live/u/p/12.ts")));
    settle(clock, 100);
    const ValueMap expected{{QStringLiteral("URL"), QStringLiteral("http://o/live/u/p/12.ts")},
                            {QStringLiteral("isLiveStream"), true},
                            {QStringLiteral("supportsTimeshift"), true},
                            {QStringLiteral("isInTimeshiftMode"), false},
                            {QStringLiteral("networkCacheMs"), 5000},
                            {QStringLiteral("localVodProxyEnabled"), false},
                            {QStringLiteral("preferHighestQuality"), true}};
    // Compares the whole map, so a key too many fails as surely as a missing or wrong one.
    EXPECT_EQ(w.host.callsOf(QStringLiteral("setMedia")).at(0).arguments, Value(expected));
}

// For a film the player gets the proxy's local address, while the real one travels beside it as
// originalUrl. The resume position is needed twice: by the proxy when it prepares the media and by
// the player when it starts.
TEST_F(ChannelClientTest, VodGoesThroughTheProxyWithItsDescriptor)
{
    FakeProxy proxy;
    w.comm.setLocalVodProxy(&proxy);
    w.globals.currentLiveStream = false;
    w.globals.initialSeekPositionMs = 90'000;
    start(w.comm.setMedia(QStringLiteral("http://o/movie/u/p/5.mp4")));
    settle(clock, 100);
    ASSERT_EQ(proxy.prepared.size(), 1u);
    EXPECT_EQ(proxy.resumes[0], 90'000);
    const Value sent = w.host.callsOf(QStringLiteral("setMedia")).at(0).arguments;
    EXPECT_EQ(sent[QStringLiteral("URL")].toString(), QStringLiteral("http://127.0.0.1:4100/media/m1"));
    // Far below the 5000 that the live test above expects.
    EXPECT_EQ(sent[QStringLiteral("networkCacheMs")].toInt(), 300);
    EXPECT_TRUE(sent[QStringLiteral("localVodProxyEnabled")].toBool());
    EXPECT_EQ(sent[QStringLiteral("initialSeekPositionMs")].toInt(), 90'000);
    EXPECT_EQ(sent[QStringLiteral("originalUrl")].toString(), QStringLiteral("http://o/movie/u/p/5.mp4"));
    EXPECT_EQ(sent[QStringLiteral("playerProfile")].toString(), QStringLiteral("macos_native"));
    EXPECT_EQ(sent[QStringLiteral("localProxy")][QStringLiteral("mediaId")].toString(), QStringLiteral("m1"));
    // The window keeps the proxy's id for the media it is playing, the same "m1" that was sent to
    // the player.
    EXPECT_EQ(w.player.currentProxyMediaId, QStringLiteral("m1"));
}

struct LoopbackCase {
    const char* name;
    QString url;
    bool loopback;
};

class Loopback : public testing::TestWithParam<LoopbackCase> {};

TEST_P(Loopback, ParsesTheHost)
{
    EXPECT_EQ(playback::NativeAppCommunication::isLoopbackUrl(GetParam().url), GetParam().loopback);
}

// The two lookalikes begin with a loopback name but belong to another host, so comparing the start
// of the address would accept them. The host has to be parsed and compared whole.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Loopback,
    testing::Values(LoopbackCase{"Ipv4", QStringLiteral("http://127.0.0.1:4100/m"), true},
                    LoopbackCase{"Localhost", QStringLiteral("http://localhost/m"), true},
                    LoopbackCase{"LookalikeHost", QStringLiteral("http://localhost.example.com/m"), false},
                    LoopbackCase{"LookalikeIp", QStringLiteral("http://127.0.0.1.example.com/m"), false},
                    LoopbackCase{"Remote", QStringLiteral("http://panel.example/m"), false}),
    CaseName());

// Both windows run on one clock, so a single wait moves both. Anything shared between their
// clients would show up as a foreign address or as a playing state in the wrong window.
TEST(TwoWindows, CallsNeverCross)
{
    glaze::VirtualClock clock;
    PlayerWindowState first(clock);
    PlayerWindowState second(clock);
    first.globals.currentLiveStream = true;
    second.globals.currentLiveStream = true;
    start(first.comm.setMedia(QStringLiteral("http://o/first.ts")));
    start(second.comm.setMedia(QStringLiteral("http://o/second.ts")));
    // Sent to the second window only; the first must still say that it is not playing.
    second.host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    settle(clock, 100);
    ASSERT_EQ(first.host.callsOf(QStringLiteral("setMedia")).size(), 1u);
    ASSERT_EQ(second.host.callsOf(QStringLiteral("setMedia")).size(), 1u);
    EXPECT_EQ(first.host.callsOf(QStringLiteral("setMedia"))[0].arguments[QStringLiteral("URL")].toString(),
              QStringLiteral("http://o/first.ts"));
    EXPECT_FALSE(first.comm.isPlaying());
    EXPECT_TRUE(second.comm.isPlaying());
}

// Leads the client through a proxied start, a second request during the switch, the report that
// releases it and a player error, then searches everything printed on the way.
TEST_F(ChannelClientTest, NoLogLineHoldsAnAddressOrPassword)
{
    FakeProxy proxy;
    w.comm.setLocalVodProxy(&proxy);
    StdoutCapture out;
    playMovie(QStringLiteral("http://panel.example/movie/secretuser/secretpass/5.mp4"), QStringLiteral("M"));
    w.globals.initialSeekPositionMs = 1000;
    start(w.comm.setMedia(w.globals.currentUrl));
    settle(clock, 100);
    // Comes while the first switch is still open, so the lines about waiting and later sending are
    // printed too.
    start(w.comm.setMedia(QStringLiteral("http://panel.example/movie/secretuser/secretpass/6.mp4")));
    settle(clock, 100);
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    settle(clock, 100);
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Error"));
    settle(clock, 100);
    const QString printed = out.take();
    // Shows that both requests really went out; otherwise the checks below could pass because
    // nothing had happened.
    EXPECT_GE(w.host.callsOf(QStringLiteral("setMedia")).size(), 2u);
    EXPECT_FALSE(printed.contains(QStringLiteral("secretpass")));
    EXPECT_FALSE(printed.contains(QStringLiteral("secretuser")));
    EXPECT_FALSE(printed.contains(QStringLiteral("panel.example")));
    // The proxy's local address must stay out of the log as well, not only the panel's.
    EXPECT_FALSE(printed.contains(QStringLiteral("127.0.0.1:4100")));
}

}  // namespace
}  // namespace korvid::test
