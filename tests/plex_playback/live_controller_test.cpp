/*
 * Checks Plex live TV in the window: playing a channel, following the programme on air, pinging
 * the server to keep the session, and resuming a channel from the history. Playing fills the
 * global stream state and the playback record, prepares an HLS fallback address and starts the
 * tracker if the guide can be read. A history entry holds its server, DVR and channel ids as text
 * divided by bars, which is taken apart, matched to a channel and then tuned. The account token
 * may appear in addresses sent out, but not in the playback record, the log or preferences other
 * than its own.
 */
#include "app/foundation/globals.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/util/text_hash.h"
#include "app/plex_client/plex_live_history_entry.h"
#include "app/plex_client/token_store.h"
#include "app/plex_playback/plex_live_history.h"
#include "tests/plex_playback/plex_live_window.h"
#include "tests/support/case_names.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using korvid::test::start;

// Decodes fully, so a path that was written with %2F in the address compares equal to one with
// plain slashes.
QString queryValue(const QString& address, const QString& name)
{
    return QUrlQuery(QUrl(address)).queryItemValue(name, QUrl::FullyDecoded);
}

// The category holds the server and DVR ids and the guide id holds the channel's key and
// identifier. The name matters too: it stands in when the identifier is empty, hence "Two" in the
// expected values.
XChannel historyChannel(const QString& category, const QString& guideId, const QString& name = QStringLiteral("Two"))
{
    XChannel channel;
    channel.name = name;
    channel.categoryId = category;
    channel.epgChannelId = guideId;
    return channel;
}

TEST(PlexLiveController, PlayMakesTheChannelTheWindowsLiveNowPlayingWithoutTheTokenInWhatIsStored)
{
    PlexLiveWindow w;
    w.globals.defaultHeaders.insertOrAssign(QStringLiteral("User-Agent"), QStringLiteral("Korvid"));
    // Copied after the User-Agent was set, so the later comparison shows whether playing added
    // anything to the headers shared by all playback.
    const OrderedMap<QString, QString> defaults = w.globals.defaultHeaders;
    const PlexStream stream = w.play(PlexLiveWindow::channel(2));

    const QString launched = w.sentUrls().back();
    // The address handed to the host does need the token. The checks further down make sure it
    // goes no further than that.
    EXPECT_EQ(queryValue(launched, QStringLiteral("X-Plex-Token")), kAccountToken);
    EXPECT_EQ(w.globals.defaultHeaders, defaults);
    EXPECT_EQ(w.globals.currentProviderName, QStringLiteral("Office Live"));
    EXPECT_EQ(w.globals.currentCategoryIndex, QStringLiteral("plex_live"));
    EXPECT_EQ(w.globals.currentCategoryName, QStringLiteral("Live TV"));
    EXPECT_TRUE(w.globals.currentLiveStream);
    // The stream id is a hash of the channel's identifier 2.1. The identifier itself is kept as
    // text in vodStreamId of the record.
    EXPECT_EQ(w.globals.currentStreamId, util::textHash(QStringLiteral("2.1")));
    EXPECT_EQ(w.player.currentChannelName, QStringLiteral("Channel 2"));

    const PlaybackState& record = w.globals.playbackState;
    EXPECT_EQ(record.listType, ListType::Tv);
    EXPECT_EQ(record.categoryIndex, QStringLiteral("plex_live"));
    EXPECT_EQ(record.streamId, util::textHash(QStringLiteral("2.1")));
    EXPECT_EQ(record.vodStreamId, QStringLiteral("2.1"));
    EXPECT_TRUE(record.isPlex);
    EXPECT_TRUE(record.isLiveStream);
    EXPECT_FALSE(record.url.contains(kAccountToken));
    EXPECT_FALSE(w.globals.currentStream->link.contains(kAccountToken));
    EXPECT_EQ(w.globals.currentStream->streamType, QStringLiteral("live"));
    EXPECT_EQ(w.globals.currentStream->categoryId, QStringLiteral("plex_live"));
    // Goes through each stored preference, so a new key that happens to hold the token fails here
    // too. The account token's own entry is the one exception.
    for (const QString& key : w.prefs.keys()) {
        if (key == kAccountTokenKey)
            continue;
        EXPECT_FALSE(w.prefs.getString(key).contains(kAccountToken)) << key.toStdString();
    }

    // The fallback is the server's HLS transcode of the same session.
    const QUrl fallback(w.player.plexLiveHlsFallbackUrl);
    EXPECT_EQ(fallback.path(), QStringLiteral("/video/:/transcode/universal/start.m3u8"));
    EXPECT_EQ(QUrlQuery(fallback).queryItemValue(QStringLiteral("protocol")), QStringLiteral("hls"));
    // Both sides are decoded, since the two addresses may escape the path differently and still
    // mean the same session.
    EXPECT_EQ(QUrlQuery(fallback).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded),
              QUrlQuery(stream.uri).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded));
    EXPECT_FALSE(w.player.plexLiveHlsFallbackActive);
}

TEST(PlexLiveController, TheTrackerFollowsTheProgrammeOnAirUnderTheStreamsPath)
{
    PlexLiveWindow w;
    const PlexStream stream = w.play(PlexLiveWindow::channel(2));
    // Playing returns before the guide has necessarily been read, so the tracker may become active
    // a little later.
    ASSERT_TRUE(w.pump([&] { return w.tracker.isActive(); }));
    // This is the rating key of the programme. The channel itself is known as 2.1.
    EXPECT_EQ(w.tracker.ratingKey(), QStringLiteral("777"));
    const QString path = QUrlQuery(stream.uri).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    ASSERT_TRUE(path.startsWith(QStringLiteral("/livetv/sessions/")));
    // The tracker's first report names the programme, 10 minutes in, under the stream's session path.
    ASSERT_TRUE(w.pump([&] {
        for (const peers::PeerRequest& request : w.media.requests()) {
            if (request.path == "/:/timeline")
                return true;
        }
        return false;
    }));
    for (const peers::PeerRequest& request : w.media.requests()) {
        if (request.path != "/:/timeline")
            continue;
        EXPECT_EQ(request.param("ratingKey"), "777");
        EXPECT_EQ(request.param("key"), path.toStdString());
        // The programme's length of 30 minutes in milliseconds, not that of an endless stream.
        EXPECT_EQ(request.param("duration"), "1800000");
    }
}

TEST(PlexLiveController, AGuideThatFailsOnlySkipsTheTracker)
{
    PlexLiveWindow w;
    peers::PeerFaults failing;
    failing.status = 500;
    // Set before playing, because the guide is read as part of it. The channel has to start all
    // the same, and only the tracking is left out.
    w.media.setFaults(kGridPath, failing);
    w.play(PlexLiveWindow::channel(2));
    EXPECT_TRUE(w.logged(QStringLiteral("[plex_playback] Live TV tracker setup skipped: ")));
    EXPECT_FALSE(w.tracker.isActive());
}

TEST(PlexLiveController, AChannelWithoutIdentifierIsKnownByItsId)
{
    PlexLiveWindow w;
    PlexChannel channel = PlexLiveWindow::channel(1);
    channel.id = QStringLiteral("42");
    // With the identifier empty, the id 42 takes its place both as the text id and as the source
    // of the hash.
    channel.channelIdentifier.clear();
    w.play(channel);
    EXPECT_EQ(w.globals.currentStreamId, util::textHash(QStringLiteral("42")));
    EXPECT_EQ(w.globals.currentStream->streamId, QStringLiteral("42"));
}

TEST(PlexLiveController, KeepAlivePingsAt5And30And60SecondsWithTheTokenButLogsItMasked)
{
    PlexLiveWindow w;
    // Drops what building the window has sent, so that requests recorded from here on belong to
    // this test.
    w.media.clearRequests();
    PlexLiveKeepAlive keepAlive(w.clock, w.globals.logger());
    QUrl stream(QString::fromStdString(w.media.baseUrl()) + QStringLiteral("/video/:/transcode/universal/start.m3u8"));
    // The token is put in the stream address because the ping takes its query from there, along
    // with the path.
    stream.setQuery(QStringLiteral("path=/livetv/sessions/a&X-Plex-Token=") + kAccountToken);
    keepAlive.start(stream);

    // One millisecond short of the first ping at 5 seconds.
    w.clock.advance(4999);
    korvid::test::settle(w.clock);
    EXPECT_EQ(w.lines.filter(QStringLiteral("[plex_keepalive] GET")).size(), 0);
    // The steps add up to the times in the test's name: 4999 + 1 is 5000, 25'000 more is 30'000
    // and another 30'000 makes 60'000. The second number is the total of pings so far, and the
    // clock moves on only after that total was reached.
    for (const auto& [advanceMs, pings] : {std::pair{1, 1u}, std::pair{25'000, 2u}, std::pair{30'000, 3u}}) {
        w.clock.advance(advanceMs);
        ASSERT_TRUE(korvid::test::waitUntil([&] { return w.keepAliveGets().size() == pings; })) << pings;
    }
    const peers::PeerRequest ping = w.keepAliveGets().back();
    EXPECT_EQ(ping.param("X-Plex-Token"), kAccountToken.toStdString());
    EXPECT_EQ(ping.param("path"), "/livetv/sessions/a");
    EXPECT_TRUE(w.logged(QStringLiteral("[plex_keepalive] GET http://127.0.0.1:%1/status/sessions/background?path=")
                             .arg(w.media.port())));
    EXPECT_TRUE(w.logged(QStringLiteral("X-Plex-Token=***")));
    // The real request carried the token, while the log must show only the masked form checked
    // above.
    EXPECT_FALSE(w.logged(kAccountToken));
}

TEST(PlexLiveController, AStopRightAfterTheStartSendsNoPingAndEachWindowKeepsItsOwn)
{
    PlexLiveWindow w;
    const QUrl stream(QString::fromStdString(w.media.baseUrl()) + QStringLiteral("/start.m3u8"));
    PlexLiveKeepAlive stopped(w.clock, w.globals.logger());
    // Both share one clock and one server, so a timer kept in common would show as a missing or an
    // additional ping.
    PlexLiveKeepAlive other(w.clock, w.globals.logger());
    stopped.start(stream);
    other.start(stream);
    // Stopped before its first 5 seconds are over, so the pending ping has to be dropped and not
    // merely the ones after it.
    stopped.stop();
    w.clock.advance(5000);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return w.keepAliveGets().size() == 1; }));
    w.clock.advance(25'000);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return w.keepAliveGets().size() == 2; }));
    // Both lines come from the other instance, at 5 and 30 seconds. A stopped one that went on
    // would bring the number to four.
    EXPECT_EQ(w.lines.filter(QStringLiteral("[plex_keepalive] GET")).size(), 2);
    EXPECT_FALSE(stopped.running());
    EXPECT_TRUE(other.running());
}

struct ResumeCase {
    std::string name;
    QString category;
    QString guideId;
    std::vector<std::string> servers;   // the account's, in order
    std::optional<QString> lastServer;  // stored before the resume
    std::string tunedPath;              // the tune's path on the DVR
    QString expectedServer;             // stored as the last server afterwards
};

class ResumeFromHistory : public testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeFromHistory, TunesTheEntrysChannelOnItsServer)
{
    const ResumeCase& c = GetParam();
    PlexLiveWindow w;
    // The order of the servers in this reply counts, as an entry without a server falls back to
    // the first one if none was stored.
    w.account.setReply("/api/v2/resources", w.devices(c.servers).dump());
    if (c.lastServer)
        w.service->saveLastServerId(*c.lastServer);
    std::optional<bool> started;
    // The channel is taken by value because the argument is a temporary: the coroutine keeps its
    // own copy while it is suspended. The result is a reference and must outlive the coroutine.
    start([](PlexLiveTvPlaybackController& live, XChannel channel, std::optional<bool>& into) -> QCoro::Task<> {
        into = co_await live.resumeFromHistoryChannel(channel, QStringLiteral("Office Live"));
    }(w.live, historyChannel(c.category, c.guideId), started));
    ASSERT_TRUE(w.pump([&] { return started.has_value(); }));
    ASSERT_TRUE(*started) << w.lines.join(u'\n').toStdString();
    std::vector<std::string> tunes;
    for (const peers::PeerRequest& request : w.media.requests()) {
        if (request.method == "POST" && request.path.ends_with("/tune"))
            tunes.push_back(request.path);
    }
    // Comparing the whole list also rules out a second tune, such as a first attempt on the wrong
    // channel.
    EXPECT_EQ(tunes, std::vector<std::string>{c.tunedPath});
    EXPECT_EQ(w.service->getLastServerId(), c.expectedServer);
    EXPECT_EQ(w.globals.currentProviderName, QStringLiteral("Office Live"));
    EXPECT_TRUE(w.live.keepAlive().running());
}

// In the first entry server-2 and dvr-1 come from the category, and as the key is "null" the
// identifier 2.1 leads to ch-2. In the second the key ch-3 is enough, and the missing server is
// taken from the stored one. The third has neither, so server-1 is used as the first of the list.
// The fourth says "null" for the DVR and ends up on DVR 1.
INSTANTIATE_TEST_SUITE_P(Entries, ResumeFromHistory,
                         testing::Values(ResumeCase{"ByIdentifierOnTheNamedServer",
                                                    QStringLiteral("plex_live|server-2|dvr-1"),
                                                    QStringLiteral("plex|null|2.1"),
                                                    {"server-1", "server-2"},
                                                    std::nullopt,
                                                    "/livetv/dvrs/1/channels/ch-2/tune",
                                                    QStringLiteral("server-2")},
                                         ResumeCase{"NoServerTakesTheLastOne",
                                                    QStringLiteral("plex_live"),
                                                    QStringLiteral("plex|ch-3|"),
                                                    {"server-1", "server-2"},
                                                    QStringLiteral("server-2"),
                                                    "/livetv/dvrs/1/channels/ch-3/tune",
                                                    QStringLiteral("server-2")},
                                         ResumeCase{"NoServerAndNoLastTakesTheFirst",
                                                    QStringLiteral("plex_live"),
                                                    QStringLiteral("plex|null|1.1"),
                                                    {"server-1", "server-2"},
                                                    std::nullopt,
                                                    "/livetv/dvrs/1/channels/ch-1/tune",
                                                    QStringLiteral("server-1")},
                                         ResumeCase{"ANullDvrTunesTheFirstDvr",
                                                    QStringLiteral("plex_live|server-1|null"),
                                                    QStringLiteral("plex|null|2.1"),
                                                    {"server-1"},
                                                    std::nullopt,
                                                    "/livetv/dvrs/1/channels/ch-2/tune",
                                                    QStringLiteral("server-1")}),
                         korvid::test::CaseName());

TEST(PlexLiveController, AResumeThatCannotStartAnswersFalseAndLogsWhy)
{
    PlexLiveWindow w;
    w.account.setReply("/api/v2/resources", "[]");
    // The first entry is turned away for its category "7", before servers play a part. The second
    // is a Plex entry and gets as far as the account's servers, of which there are none.
    for (const XChannel& channel : {historyChannel(QStringLiteral("7"), QStringLiteral("plex|null|2.1")),
                                    historyChannel(QStringLiteral("plex_live|server-1|dvr-1"), QString())}) {
        // Declared inside the loop so that the answer to the first entry cannot be taken for the
        // second.
        std::optional<bool> started;
        start([](PlexLiveTvPlaybackController& live, XChannel entry, std::optional<bool>& into) -> QCoro::Task<> {
            into = co_await live.resumeFromHistoryChannel(entry, std::nullopt);
        }(w.live, channel, started));
        ASSERT_TRUE(w.pump([&] { return started.has_value(); }));
        EXPECT_FALSE(*started);
    }
    EXPECT_TRUE(w.logged(QStringLiteral("[plex_history] Channel Two is not a Plex Live TV entry")));
    const QStringList failures =
        w.lines.filter(QStringLiteral("[plex_history] Failed to resume Plex Live TV channel: "));
    // Only the second entry counts as a failed resume. The first leaves just the line saying that
    // it is not a Plex one.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().contains(QStringLiteral("No Plex servers configured")));
    // Neither entry may have sent an address to the host, so whatever was playing is left alone.
    EXPECT_TRUE(w.sentUrls().isEmpty());
}

struct MetadataCase {
    std::string name;
    XChannel channel;
    PlexHistoryMetadata expected;
};

// Needs no window or server, as reading the ids depends on the channel record alone.
class HistoryMetadata : public testing::TestWithParam<MetadataCase> {};

TEST_P(HistoryMetadata, ReadsTheEntrysIds)
{
    EXPECT_EQ(historyMetadata(GetParam().channel), GetParam().expected);
}

// "plex_live|s1|d2" gives server s1 and DVR d2, and "plex|/k|5.1" gives key /k and identifier 5.1.
// A key of "null" or nothing becomes empty, but a DVR of "null" is kept as that text and left to
// the tuning to resolve. In the last case the guide id begins with "other" instead of "plex", so
// its parts are ignored and the name "Two" becomes the identifier.
INSTANTIATE_TEST_SUITE_P(
    Entries, HistoryMetadata,
    testing::Values(
        MetadataCase{"Full", historyChannel(QStringLiteral("plex_live|s1|d2"), QStringLiteral("plex|/k|5.1")),
                     PlexHistoryMetadata{QStringLiteral("s1"), QStringLiteral("d2"), QStringLiteral("/k"),
                                         QStringLiteral("5.1")}},
        MetadataCase{
            "NullKey", historyChannel(QStringLiteral("plex_live|s1|d2"), QStringLiteral("plex|null|5.1")),
            PlexHistoryMetadata{QStringLiteral("s1"), QStringLiteral("d2"), std::nullopt, QStringLiteral("5.1")}},
        MetadataCase{"EmptyPartsTakeTheName", historyChannel(QStringLiteral("plex_live"), QStringLiteral("plex||")),
                     PlexHistoryMetadata{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Two")}},
        MetadataCase{
            "NullDvrIsPassedOn", historyChannel(QStringLiteral("plex_live|s1|null"), QStringLiteral("other|k|5.1")),
            PlexHistoryMetadata{QStringLiteral("s1"), QStringLiteral("null"), std::nullopt, QStringLiteral("Two")}}),
    korvid::test::CaseName());

TEST(PlexLiveController, TheKeyMatchesBeforeALaterIdentifierAndUnknownChannelsAreMadeUp)
{
    PlexChannel a;
    a.key = QStringLiteral("/a");
    a.channelIdentifier = QStringLiteral("A");
    PlexChannel b;
    b.key = QStringLiteral("/b2");
    b.channelIdentifier = QStringLiteral("X");
    const std::vector<PlexChannel> channels{a, b};
    // The key "/b" equals neither "/a" nor "/b2", so the identifier X decides and finds the second
    // channel.
    EXPECT_EQ(matchHistoryChannel(QStringLiteral("X"), QStringLiteral("/b"), channels, QStringLiteral("n")), b);
    // Here the key belongs to one channel and the identifier to the other. The key wins, and the
    // first is returned.
    EXPECT_EQ(matchHistoryChannel(QStringLiteral("X"), QStringLiteral("/a"), channels, QStringLiteral("n")), a);

    // No channel has this identifier and there is no key to try, so one is built from what the
    // entry knows: the identifier serves as id and number, the name as title and call sign. It is
    // enabled, so that it can still be tuned.
    const PlexChannel made = matchHistoryChannel(QStringLiteral("9.1"), std::nullopt, channels, QStringLiteral("Nine"));
    EXPECT_EQ(made.id, QStringLiteral("9.1"));
    EXPECT_EQ(made.channelIdentifier, QStringLiteral("9.1"));
    EXPECT_EQ(made.number, QStringLiteral("9.1"));
    EXPECT_EQ(made.title, QStringLiteral("Nine"));
    EXPECT_EQ(made.callSign, QStringLiteral("Nine"));
    EXPECT_TRUE(made.enabled);
}

}  // namespace
}  // namespace korvid::plex::test
