// Launches as tables: live addresses, the histories, the series context of episodes, refused links and tuner
// channels, each through playback's window whose host end is a FakeHost.
#include "app/foundation/globals.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "tests/playback/playback_window.h"
#include "tests/support/case_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

class FakeTuners : public playback::TunerControl {
public:
    QString address(const QString& deviceId) override
    {
        // One device id is known. Any other gives an empty address, which the launch reports as a
        // device not known yet.
        return deviceId == u"1234ABCD" ? QStringLiteral("192.168.1.50") : QString();
    }
    int tunerCount(const QString&) override { return 2; }
    QCoro::Task<bool> setupAndStart(QString address, int count, QString channel, QString program,
                                    QString listen) override
    {
        // Tests read these by position: 0 address, 1 tuner count, 2 channel, 3 program, 4 listen
        // address. The request is recorded before the answer is given, so a tuning that fails
        // still adds an entry.
        locks.push_back({address, QString::number(count), channel, program, listen});
        // The flag is read at each request, so a test can let the first tuning work and make a
        // later one fail.
        co_return tunes;
    }
    void releaseStreams() override { ++releases; }
    std::vector<QStringList> locks;
    int releases = 0;
    bool tunes = true;
};

// Joins the test fixture to the playback window, which brings the services, globals, player, host
// and clock used below. The constructor leaves one source, "Panel", ready to launch from, and
// tests add more as they need them.
class LaunchTest : public testing::Test, public PlaybackWindow {
protected:
    LaunchTest()
    {
        globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
        // The space and the @ in this password must be percent-encoded in an address, which makes
        // it a%20b%40c in the expected URLs.
        addSource(QStringLiteral("Panel"), QStringLiteral("http://panel.example:8080"), QStringLiteral("a b@c"));
        player.tuners = &tuners;
        player.interfaceAddresses = [this] {
            // The list is read when a launch asks for it, so a test can fill interfaces after the
            // fixture is built.
            return interfaces;
        };
        // The made-up interfaces cannot be bound.
        player.takeListenPort = [this](const QHostAddress&) {
            // Each request takes the next number, so two tunings in one test listen on different
            // ports and their addresses can be told apart.
            return std::optional<quint16>(nextPort++);
        };
    }

    // Sources are keyed by name, so adding a name again replaces the earlier source. Tuner sources
    // are added with an empty URL and password, since their channels carry their own hdhomerun
    // link.
    void addSource(const QString& name, const QString& url, const QString& password, bool hls = true)
    {
        Provider provider;
        provider.details.name = name;
        provider.details.url = url;
        provider.details.username = QStringLiteral("user");
        provider.details.password = password;
        provider.details.hls = hls;
        globals.pds.insertOrAssign(name, provider);
    }

    // Takes over the task, starts it and settles the clock in two rounds of ms each. The history
    // test passes 10 instead of 200 because it makes 52 launches.
    void run(QCoro::Task<> task, int ms = 200)
    {
        start(std::move(task));
        settle(clock, ms);
        settle(clock, ms);
    }
    // The launch's answer; false also while it has not finished.
    bool run(QCoro::Task<bool> task)
    {
        // The task may still be running when this returns, so it shares ownership of the answer: a
        // late write then lands in memory that still exists.
        auto answer = std::make_shared<bool>(false);
        // keepAnswer yields a task without a value, so this calls the overload above rather than
        // itself.
        run(keepAnswer(std::move(task), answer));
        return *answer;
    }
    // The parameters are taken by value because a coroutine keeps its own copies of them.
    // References to the caller's locals would dangle if the task outlived the call.
    static QCoro::Task<> keepAnswer(QCoro::Task<bool> task, std::shared_ptr<bool> answer)
    {
        *answer = co_await std::move(task);
    }

    // The host takes the media in flight, so that the next switch goes out rather than waiting behind it.
    void mediaTaken()
    {
        host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
        settle(clock);
    }

    // Collects the address of every setMedia call so far, in order. The list never shrinks during
    // a test, so a test looks at its size or its last entry to see what a later launch did.
    // Multi-view tiles use other host methods and do not appear here.
    QStringList sentUrls() const
    {
        QStringList urls;
        for (const auto& call : host.callsOf(QStringLiteral("setMedia")))
            urls << call.arguments[QStringLiteral("URL")].toString();
        return urls;
    }

    // The stored list once the store's writer has applied every change.
    QJsonArray storedList(const QString& key)
    {
        // A gtest ASSERT needs a function that returns void, so a failed flush is recorded here
        // and the read goes on.
        EXPECT_TRUE(globals.prefs().store().flush());
        // A missing or unreadable value parses to an empty document, whose array is empty, so
        // callers see a size of 0 rather than an error.
        return QJsonDocument::fromJson(globals.prefs().getString(key).toUtf8()).array();
    }

    FakeTuners tuners;
    quint16 nextPort = 40600;
    std::vector<playback::InterfaceAddress> interfaces;
    // Toast texts gather here in the order shown, over all launches of a test. A test that cares
    // only about its last launch clears the list first.
    QStringList toasts;
};

// The name follows from the id, so 42 gives "Channel 42", the text that toasts and tile calls are
// compared with. With no link, the address is built from the source.
XChannel channel(qint64 id, const QString& link = {})
{
    XChannel c;
    c.name = QStringLiteral("Channel %1").arg(id);
    c.streamId = id;
    c.link = link;
    return c;
}

// Unlike a channel's id, a stream's id is text. The mp4 extension becomes the end of the address,
// so id 6 gives 6.mp4.
XStream stream(const QString& name, const QString& type, const QString& id = QStringLiteral("5"))
{
    XStream s;
    s.name = name;
    s.streamType = type;
    s.streamId = id;
    s.containerExtension = QStringLiteral("mp4");
    // Only the "series" type gets a series id, so a movie made here brings none that could hide a
    // stale one left by an earlier episode.
    s.seriesId = type == u"series" ? QStringLiteral("31") : QString();
    return s;
}

// An empty expected address means that the link is refused.
struct AddressRow {
    const char* name;
    bool hls;
    QString link;
    QString expected;
    // The default stands last so that rows about the link or the format can leave the base out.
    QString base = QStringLiteral("http://panel.example:8080");
};

class LiveAddresses : public testing::TestWithParam<AddressRow> {};

// Calls liveAddress directly with a source made by hand, so no window, host or history takes part.
TEST_P(LiveAddresses, FollowTheSourceAndTheLink)
{
    ProviderDetails source;
    source.url = GetParam().base;
    source.username = QStringLiteral("user");
    source.password = QStringLiteral("a b@c");
    source.hls = GetParam().hls;
    EXPECT_EQ(playback::liveAddress(source, channel(42, GetParam().link)), GetParam().expected);
}

// The hls flag picks the ending, .m3u8 or .ts. A link of the channel's own is used unchanged in
// place of the built address, while a file link gives no address at all, even though the source
// could supply one.
INSTANTIATE_TEST_SUITE_P(
    Sources, LiveAddresses,
    testing::Values(
        AddressRow{"Hls", true, {}, QStringLiteral("http://panel.example:8080/live/user/a%20b%40c/42.m3u8")},
        AddressRow{"Ts", false, {}, QStringLiteral("http://panel.example:8080/live/user/a%20b%40c/42.ts")},
        // A form-added source keeps the slash it was typed or completed with; the address never doubles it.
        AddressRow{"BaseWithSlash",
                   false,
                   {},
                   QStringLiteral("http://panel.example:8080/live/user/a%20b%40c/42.ts"),
                   QStringLiteral("http://panel.example:8080/")},
        AddressRow{"BaseWithSlashes",
                   false,
                   {},
                   QStringLiteral("http://panel.example:8080/live/user/a%20b%40c/42.ts"),
                   QStringLiteral("http://panel.example:8080//")},
        AddressRow{"BaseWithPath",
                   false,
                   {},
                   QStringLiteral("http://panel.example/tv/live/user/a%20b%40c/42.ts"),
                   QStringLiteral("http://panel.example/tv")},
        AddressRow{"BaseWithPathAndSlash",
                   false,
                   {},
                   QStringLiteral("http://panel.example/tv/live/user/a%20b%40c/42.ts"),
                   QStringLiteral("http://panel.example/tv/")},
        AddressRow{"OwnLink", true, QStringLiteral("http://cdn.example/x.m3u8"),
                   QStringLiteral("http://cdn.example/x.m3u8")},
        AddressRow{"FileLinkRefused", true, QStringLiteral("file:///etc/passwd"), QString()}),
    CaseName());

TEST_F(LaunchTest, AChannelLaunchPlaysItsAddressAndRemembersIt)
{
    run(playback::launchVideo(services,
                              ExtendedChannelInfo{channel(42), QStringLiteral("Panel"), QStringLiteral("7")}));
    // The source has hls on, so channel 42 gets the .m3u8 address, with the password encoded.
    EXPECT_EQ(sentUrls(), QStringList{QStringLiteral("http://panel.example:8080/live/user/a%20b%40c/42.m3u8")});
    EXPECT_TRUE(globals.currentLiveStream);
    EXPECT_EQ(globals.playbackState.streamId, 42);
    EXPECT_EQ(storedList(QStringLiteral("channel_history_full")).size(), 1);
}

TEST_F(LaunchTest, FiftyOneChannelsKeepFiftyHistoryEntries)
{
    // With a limit of 50, the launch of 51 pushes out 1 and leaves 2 to 51, oldest first.
    for (int id = 1; id <= 51; ++id)
        run(playback::launchVideo(services,
                                  ExtendedChannelInfo{channel(id), QStringLiteral("Panel"), QStringLiteral("7")}),
            10);
    // Channel 30 is already in the list, so its entry moves rather than being added: the size
    // stays 50 and 2 stays first. Adding it as a new entry would push 2 out and leave 3 at the
    // front.
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(30), QStringLiteral("Panel"), QStringLiteral("7")}),
        10);
    const QJsonArray stored = storedList(QStringLiteral("channel_history_full"));
    ASSERT_EQ(stored.size(), 50);
    EXPECT_EQ(stored.first()[QStringLiteral("x")][QStringLiteral("stream_id")].toInt(), 2);
    EXPECT_EQ(stored.last()[QStringLiteral("x")][QStringLiteral("stream_id")].toInt(), 30)
        << "a repeat moves to the end";
}

// An empty season or episode means that the title gave no number, which is not the same as 0.
struct EpisodeRow {
    const char* name;
    QString title;
    QString series;
    std::optional<qint64> season;
    std::optional<qint64> episode;
};

class EpisodeNames : public testing::TestWithParam<EpisodeRow> {};

TEST_P(EpisodeNames, GiveTheSeriesContext)
{
    const playback::EpisodeName parsed = playback::parseEpisodeName(GetParam().title);
    EXPECT_EQ(parsed.seriesName, GetParam().series);
    EXPECT_EQ(parsed.season, GetParam().season);
    EXPECT_EQ(parsed.episode, GetParam().episode);
}

// The dash or colon before the code is not part of the series name. A title without a code is
// taken whole as the name. A title that starts with its code has nothing in front to use, so the
// name becomes a placeholder quoting the title.
INSTANTIATE_TEST_SUITE_P(
    Titles, EpisodeNames,
    testing::Values(EpisodeRow{"CodeInside", QStringLiteral("Show S01E02 - Pilot"), QStringLiteral("Show"), 1, 2},
                    EpisodeRow{"DashBefore", QStringLiteral("Show - S01E02 - Pilot"), QStringLiteral("Show"), 1, 2},
                    EpisodeRow{"ColonBefore", QStringLiteral("Show: S01E02"), QStringLiteral("Show"), 1, 2},
                    EpisodeRow{"NoCode", QStringLiteral("Special Episode"), QStringLiteral("Special Episode"), {}, {}},
                    EpisodeRow{"CodeFirst", QStringLiteral("S01E02 Pilot"),
                               QStringLiteral("Unknown Series (from stream.name: S01E02 Pilot)"), 1, 2}),
    CaseName());

TEST_F(LaunchTest, AnEpisodeThenAMovie)
{
    // The launch carries no series details here, so the name, season and episode have to be read
    // from "Show S01E02 - Pilot".
    run(playback::launchVideoStream(
        services, StreamLaunch{stream(QStringLiteral("Show S01E02 - Pilot"), QStringLiteral("series")),
                               QStringLiteral("Panel")}));
    EXPECT_EQ(globals.playbackState.seriesName, QStringLiteral("Show"));
    EXPECT_EQ(globals.playbackState.seriesSeasonNum, 1);
    EXPECT_EQ(globals.playbackState.seriesEpisodeNum, 2);
    const QJsonObject series =
        QJsonDocument::fromJson(globals.prefs().getString(QStringLiteral("currently_playing_series")).toUtf8())
            .object();
    EXPECT_FALSE(series.isEmpty());
    // Without this report the movie's setMedia would wait behind the episode, and the address
    // check below would still see the episode's.
    host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));

    run(playback::launchVideoStream(
        services, StreamLaunch{stream(QStringLiteral("Heat (1995)"), QStringLiteral("movie"), QStringLiteral("6")),
                               QStringLiteral("Panel")}));
    // The movie has no series, so whatever the episode left behind must be cleared. Otherwise the
    // resume record would tie the movie to "Show".
    EXPECT_TRUE(globals.playbackState.seriesName.isEmpty());
    EXPECT_TRUE(globals.playbackState.seriesId.isEmpty());
    EXPECT_EQ(globals.playbackState.seriesSeasonNum, 0);
    EXPECT_TRUE(globals.lastSeriesId.isEmpty());
    // A movie's address uses the movie path and the stream's own container extension, where a live
    // one uses the live path and the source's format.
    EXPECT_EQ(sentUrls().last(), QStringLiteral("http://panel.example:8080/movie/user/a%20b%40c/6.mp4"));
    EXPECT_EQ(storedList(QStringLiteral("stream_history_full")).size(), 2);

    // Only the history is checked after this launch, so it does not matter whether the host has
    // taken the movie yet.
    run(playback::launchVideoStream(
        services, StreamLaunch{stream(QStringLiteral("Show S01E02 - Pilot"), QStringLiteral("series")),
                               QStringLiteral("Panel")}));
    const QJsonArray again = storedList(QStringLiteral("stream_history_full"));
    ASSERT_EQ(again.size(), 2) << "the episode played again moves to the end";
    EXPECT_EQ(again.last().toObject()[QStringLiteral("x")].toObject()[QStringLiteral("name")].toString(),
              QStringLiteral("Show S01E02 - Pilot"));
}

// Tries the same kind of link as a movie and as a live channel, since each goes through its own
// entry point. Each must stop before setMedia and show one toast.
TEST_F(LaunchTest, AFileLinkSendsNothingAndShowsAToast)
{
    XStream movie = stream(QStringLiteral("Local"), QStringLiteral("movie"));
    movie.link = QStringLiteral("file:///etc/passwd");
    run(playback::launchVideoStream(services, StreamLaunch{movie, QStringLiteral("Panel")}));
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(3, QStringLiteral("file:///dev/video0")),
                                                            QStringLiteral("Panel"), QStringLiteral("7")}));
    EXPECT_TRUE(sentUrls().isEmpty());
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(LaunchTest, ATunerChannelListensOnTheInterfaceThatReachesTheTuner)
{
    // The tuner is at 192.168.1.50. The first entry matches it in the leading 24 bits, 192.168.1,
    // while the second covers only addresses that start with 10. The listen address must therefore
    // use 192.168.1.20.
    interfaces = {{QHostAddress(QStringLiteral("192.168.1.20")), 24}, {QHostAddress(QStringLiteral("10.0.0.5")), 8}};
    addSource(QStringLiteral("Tuner"), {}, {});
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(5, QStringLiteral("hdhomerun://1234ABCD/ch5-3")),
                                                            QStringLiteral("Tuner"), QStringLiteral("1")}));
    ASSERT_EQ(tuners.locks.size(), 1u);
    EXPECT_EQ(tuners.locks[0][0], QStringLiteral("192.168.1.50"));
    EXPECT_EQ(tuners.locks[0][2], QStringLiteral("auto:5"));
    EXPECT_EQ(tuners.locks[0][3], QStringLiteral("3"));
    // Only the start is compared, because the port is whatever takeListenPort handed out.
    EXPECT_TRUE(tuners.locks[0][4].startsWith(QStringLiteral("rtp://192.168.1.20:")));
    ASSERT_EQ(sentUrls().size(), 1);
    // The tuner sends to the address that the player opens, so both must be given exactly the same
    // text.
    EXPECT_EQ(sentUrls()[0], tuners.locks[0][4]);
}

// A retry cannot hand the player the tuner channel's own address: it frees the tuner and tunes again, and plays the
// new stream only when the tuner streams.
TEST_F(LaunchTest, ARetryOfATunerChannelTunesAgain)
{
    interfaces = {{QHostAddress(QStringLiteral("192.168.1.20")), 24}};
    addSource(QStringLiteral("Tuner"), {}, {});
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(5, QStringLiteral("hdhomerun://1234ABCD/ch5-3")),
                                                            QStringLiteral("Tuner"), QStringLiteral("1")}));
    ASSERT_EQ(tuners.locks.size(), 1u);
    // The retry is measured against this count rather than 0, so a release made during the first
    // launch does not matter.
    const int releasesBefore = tuners.releases;
    // The player took the stream, which then failed.
    host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    settle(clock);

    run(playback::relaunchLastVideoURL(services, 1));
    ASSERT_EQ(tuners.locks.size(), 2u);
    // Together with the second lock this shows that a retry goes back through the tuner: one
    // release, then a new request for the same channel on a new port.
    EXPECT_EQ(tuners.releases, releasesBefore + 1) << "the failed stream's tuner was not freed first";
    EXPECT_EQ(tuners.locks[1][2], QStringLiteral("auto:5"));
    EXPECT_NE(tuners.locks[1][4], tuners.locks[0][4]) << "the new stream reuses the failed one's port";
    EXPECT_EQ(sentUrls(), (QStringList{tuners.locks[0][4], tuners.locks[1][4]}));

    // From here the fake still records the request but answers that tuning failed, so locks grows
    // to 3 while the sent addresses stay at 2.
    tuners.tunes = false;
    // The host must take the second stream first. Otherwise a third address could merely be
    // waiting behind it, and its absence would prove nothing.
    host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    settle(clock);
    run(playback::relaunchLastVideoURL(services, 2));
    EXPECT_EQ(tuners.locks.size(), 3u);
    EXPECT_EQ(sentUrls().size(), 2) << "a retry whose tuning failed still sent an address to the player";
}

TEST_F(LaunchTest, NoInterfaceReachingTheTunerGivesAToastAndNoLock)
{
    interfaces = {{QHostAddress(QStringLiteral("10.0.0.5")), 8}, {QHostAddress(QStringLiteral("172.20.0.2")), 16}};
    addSource(QStringLiteral("Tuner"), {}, {});
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(5, QStringLiteral("hdhomerun://1234ABCD/ch5-3")),
                                                            QStringLiteral("Tuner"), QStringLiteral("1")}));
    EXPECT_TRUE(tuners.locks.empty());
    EXPECT_TRUE(sentUrls().isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("No network interface reaches this tuner.")});
}

TEST_F(LaunchTest, AnUnknownDeviceSaysSoRatherThanBlamingTheNetwork)
{
    // This interface would reach the known tuner, so the network cannot be the reason for
    // stopping. The fake has no address for 99990000, and the toast must name the device.
    interfaces = {{QHostAddress(QStringLiteral("192.168.1.20")), 24}};
    addSource(QStringLiteral("Tuner"), {}, {});
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(5, QStringLiteral("hdhomerun://99990000/ch5-3")),
                                                            QStringLiteral("Tuner"), QStringLiteral("1")}));
    EXPECT_TRUE(tuners.locks.empty());
    EXPECT_TRUE(sentUrls().isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral(
                          "HDHomeRun device 99990000 is not known yet: add it under Add Provider, HDHomeRun Tuner.")});
}

// Stream ids repeat across sources: a channel is launched from the source it is named with, and a disabled source
// gives nothing.
TEST_F(LaunchTest, ByChannelPlaysAndRecordsTheNamedSourceOnly)
{
    addSource(QStringLiteral("Second"), QStringLiteral("http://second.example"), QStringLiteral("pw"));
    // Both sources hold the ids 1 and 42 in a category with the same id, so only the source's name
    // can tell which channel 42 is meant.
    for (const QString& source : {QStringLiteral("Panel"), QStringLiteral("Second")}) {
        XCategory news;
        news.categoryId = QStringLiteral("7");
        globals.p.cats[source].insertOrAssign(QStringLiteral("7"), news);
        globals.p.chans[source][QStringLiteral("7")] = {channel(1), channel(42)};
    }

    EXPECT_TRUE(run(playback::launchVideoChan(services, QStringLiteral("Second"), channel(42))));
    EXPECT_EQ(sentUrls(), QStringList{QStringLiteral("http://second.example/live/user/pw/42.m3u8")});
    ASSERT_FALSE(globals.channelHistory.empty());
    EXPECT_EQ(globals.channelHistory.back().providerName, QStringLiteral("Second"));
    EXPECT_EQ(globals.playbackState.providerName, QStringLiteral("Second"));
    EXPECT_EQ(globals.currentProviderName, QStringLiteral("Second"));

    // Only the source is switched off. Its categories and channels stay in the catalogue, and
    // "Panel" still has a channel 42, so the launch must neither use the disabled source nor fall
    // back to the other one.
    globals.pds.find(QStringLiteral("Second"))->details.enabled = false;
    EXPECT_FALSE(run(playback::launchVideoChan(services, QStringLiteral("Second"), channel(42))));
    EXPECT_EQ(sentUrls().size(), 1) << "nothing else is played";
    EXPECT_EQ(toasts.last(), QStringLiteral("Unable to find Channel 42 in current providers"));
}

// Every way to a live channel, a movie or an episode hands playback one value, and playback names it as what plays:
// the window's now-playing values and the resume record. The host offers timeshift by the archive of the record that
// travelled with the launch, not of one looked up again by id. A movie or an episode follows a live channel, whose
// values it must replace: no page names any of them first.
enum class Way { Value, ByChannel, ArchiveJump, Movie, Episode };

// Each row names a way to launch and the state it starts from. The row and archive columns are
// what the checks expect afterwards.
struct NowPlayingRow {
    const char* name;
    Way way;
    bool archive;      // the launched record (for a launch by channel, the catalogue's) has an archive
    bool inCatalogue;  // the catalogue's category "7" holds it, at row 1
    qint64 row;        // the resume record's row afterwards (the browser's row of 3 stays unless the way knows one)
};

class NowPlaying : public LaunchTest, public testing::WithParamInterface<NowPlayingRow> {};

TEST_P(NowPlaying, IsNamedByPlaybackFromWhatWasLaunched)
{
    const NowPlayingRow& row = GetParam();
    // This record carries the archive. A launch by channel is given a bare channel(42) instead, so
    // there the archive can come only from the catalogue's copy.
    XChannel launched = channel(42);
    launched.tvArchive = row.archive ? 1 : 0;
    launched.tvArchiveDuration = row.archive ? 3 : 0;
    // Category "7" of each kind has a name of its own: the name shown must be the launched kind's.
    const auto category = [](const QString& name) {
        XCategory named;
        named.categoryId = QStringLiteral("7");
        named.storedName = name;
        return named;
    };
    // Three catalogues share the category id "7" under different names, so a lookup in the wrong
    // kind shows up as the wrong category name.
    globals.p.cats[QStringLiteral("Panel")].insertOrAssign(QStringLiteral("7"), category(QStringLiteral("News")));
    globals.p.vodCats[QStringLiteral("Panel")].insertOrAssign(QStringLiteral("7"),
                                                              category(QStringLiteral("Thrillers")));
    globals.p.seriesCats[QStringLiteral("Panel")].insertOrAssign(QStringLiteral("7"),
                                                                 category(QStringLiteral("Dramas")));
    if (row.inCatalogue)
        globals.p.chans[QStringLiteral("Panel")][QStringLiteral("7")] = {channel(1), launched};
    // These are leftovers from browsing that the launch meets. The row of 3 may stay, but the list
    // type has to change for every way except a movie, and the series picked in the grid must not
    // change at all.
    globals.playbackState.channelListIndex = 3;
    globals.playbackState.listType = ListType::Movies;
    globals.lastWatchedSeriesName = QStringLiteral("Picked In The Grid");
    const ExtendedChannelInfo launch{launched, QStringLiteral("Panel"), QStringLiteral("7")};
    // The episode's name says nothing of its series: only the launch does.
    XStream episode = stream(QStringLiteral("Pilot"), QStringLiteral("series"), QStringLiteral("42"));
    episode.categoryId = QStringLiteral("7");
    // The values after the stream are its source, its category, the position of 65 seconds in
    // milliseconds, and the series with its id, name, year, season and episode. "Pilot" holds no
    // code, so season 1 and episode 2 can come only from here.
    const StreamLaunch episodeLaunch{
        episode, QStringLiteral("Panel"), QStringLiteral("7"), 65'000,
        EpisodeOfSeries{QStringLiteral("31"), QStringLiteral("Show"), QStringLiteral("2019"), 1, 2}};

    switch (row.way) {
        case Way::Value:
            run(playback::launchVideo(services, launch));
            break;
        case Way::ByChannel:
            // The lookup finds 42 behind channel 1, which is how the resume record learns row 1.
            ASSERT_TRUE(run(playback::launchVideoChan(services, QStringLiteral("Panel"), channel(42))));
            break;
        case Way::ArchiveJump:
            run(playback::launchVideo(services, ExtendedChannelInfo{channel(9), QStringLiteral("Panel"), {}}));
            // Channel 9 has to be taken by the host first, or the setMedia read at the end would
            // still be its own.
            mediaTaken();
            // Jumps to one hour ago, 3,600,000 ms. The 1 before it is the row, which the record
            // must take over because this case has no catalogue entry to find it by.
            ASSERT_TRUE(run(playback::launchArchive(services, launch, 1, clock.nowMs() - 3'600'000)));
            break;
        case Way::Movie:
        case Way::Episode:
            // Channel 9 leaves a live flag and an id that differ from those of the movie or
            // episode, so a value that was not replaced stands out. It has no category, so "7"
            // must come from the second launch.
            run(playback::launchVideo(services, ExtendedChannelInfo{channel(9), QStringLiteral("Panel"), {}}));
            mediaTaken();
            run(playback::launchVideoStream(
                services,
                row.way == Way::Episode
                    ? episodeLaunch
                    : StreamLaunch{stream(QStringLiteral("Heat"), QStringLiteral("movie"), QStringLiteral("42")),
                                   QStringLiteral("Panel"), QStringLiteral("7"), 65'000}));
            break;
    }

    // An archive jump counts as live too: it plays a channel and is named by the channel's
    // category.
    const bool live = row.way != Way::Movie && row.way != Way::Episode;
    const ListType list = live ? ListType::Tv : row.way == Way::Movie ? ListType::Movies : ListType::Series;
    const QString categoryName = live                    ? QStringLiteral("News")
                                 : row.way == Way::Movie ? QStringLiteral("Thrillers")
                                                         : QStringLiteral("Dramas");
    EXPECT_EQ(globals.currentProviderName, QStringLiteral("Panel"));
    EXPECT_EQ(globals.currentCategoryIndex, QStringLiteral("7"));
    // This id is a number even for movies and episodes, whose own id is the text "42".
    EXPECT_EQ(globals.currentStreamId, 42);
    EXPECT_EQ(globals.currentCategoryName, categoryName);
    EXPECT_EQ(globals.currentLiveStream, live);
    const PlaybackState& record = globals.playbackState;
    EXPECT_EQ(record.isLiveStream, live);
    EXPECT_EQ(record.providerName, QStringLiteral("Panel"));
    EXPECT_EQ(record.categoryIndex, QStringLiteral("7"));
    EXPECT_EQ(record.categoryName, categoryName);
    EXPECT_EQ(record.streamId, 42);
    // Launching by value leaves the browser's row at 3, even where the catalogue holds the channel
    // at row 1.
    EXPECT_EQ(record.channelListIndex, row.row);
    EXPECT_EQ(record.listType, list);
    if (live) {
        // The last category is remembered for each source, and is checked for live launches only.
        EXPECT_EQ(globals.lastCategoryIdMap.value(QStringLiteral("Panel")), QStringLiteral("7"));
    } else {
        EXPECT_EQ(globals.lastListType, list) << "the browser reopens on the launched kind";
        EXPECT_EQ(record.positionMs, 65'000);
        // The same 65 seconds go to the resume record and to the host. If only the record had
        // them, playback would start at the beginning.
        EXPECT_EQ(
            host.callsOf(QStringLiteral("setMedia")).back().arguments[QStringLiteral("initialSeekPositionMs")].toInt(),
            65'000)
            << "the host resumes where the launch says";
        // Stops here if nothing is set, since the next line dereferences the optional.
        ASSERT_TRUE(globals.currentStream);
        EXPECT_EQ(globals.currentStream->streamId, QStringLiteral("42"));
    }
    // The series is kept in several places: the window's current values, the last series name, the
    // player's own copy and the resume record. All of them have to agree with the launch, because
    // a change that updates only some leaves the page and the resume at odds.
    if (row.way == Way::Episode) {
        EXPECT_EQ(globals.currentSeriesId, QStringLiteral("31"));
        EXPECT_EQ(globals.currentSeasonNum, 1);
        EXPECT_EQ(globals.currentEpisodeNum, 2);
        EXPECT_EQ(globals.lastSeriesName, QStringLiteral("Show"));
        EXPECT_EQ(player.currentSeriesName, QStringLiteral("Show"));
        EXPECT_EQ(record.seriesId, QStringLiteral("31"));
        EXPECT_EQ(record.seriesName, QStringLiteral("Show"));
        EXPECT_EQ(record.seriesYear, QStringLiteral("2019"));
        EXPECT_EQ(record.seriesSeasonNum, 1);
        EXPECT_EQ(record.seriesEpisodeNum, 2);
    } else {
        // For a channel or a movie these must be unset rather than 0, so that nothing takes the
        // item for an episode.
        EXPECT_FALSE(globals.currentSeriesId);
        EXPECT_FALSE(globals.currentSeasonNum);
        EXPECT_TRUE(record.seriesId.isEmpty());
    }
    if (row.way == Way::Movie) {
        EXPECT_EQ(globals.lastVodStreamId, QStringLiteral("42")) << "the movie grid reopens on it";
    }
    // This belongs to the browser's grid and not to what plays, so even an episode of "Show"
    // leaves it alone.
    EXPECT_EQ(globals.lastWatchedSeriesName, QStringLiteral("Picked In The Grid"))
        << "the series grid reopens on the series last opened in it";
    const auto media = host.callsOf(QStringLiteral("setMedia"));
    ASSERT_FALSE(media.empty());
    // The movie and episode rows have no archive, so they also show that timeshift is not offered
    // for them.
    EXPECT_EQ(media.back().arguments[QStringLiteral("supportsTimeshift")].toBool(), row.archive);

    // A retry of the same media keeps the channel's archive.
    mediaTaken();
    // The retry is given no channel, so the archive has to be remembered from the launch. The
    // host's report before it lets the retry's setMedia go out, so that the check reads the new
    // call.
    run(playback::relaunchLastVideoURL(services, 1));
    EXPECT_EQ(host.callsOf(QStringLiteral("setMedia")).back().arguments[QStringLiteral("supportsTimeshift")].toBool(),
              row.archive);
}

// Two ways know the row: the lookup by channel finds it and the archive jump is told it, so both
// expect 1. The others expect the 3 set before the launch. The first two rows differ only in
// whether the catalogue holds the channel, which must not change the timeshift answer.
INSTANTIATE_TEST_SUITE_P(Ways, NowPlaying,
                         testing::Values(NowPlayingRow{"ArchiveChannelNotInTheCatalogue", Way::Value, true, false, 3},
                                         NowPlayingRow{"ArchiveChannelInTheCatalogue", Way::Value, true, true, 3},
                                         NowPlayingRow{"ChannelWithoutArchive", Way::Value, false, true, 3},
                                         NowPlayingRow{"ByChannelFromTheCatalogue", Way::ByChannel, true, true, 1},
                                         NowPlayingRow{"ByChannelWithoutArchive", Way::ByChannel, false, true, 1},
                                         NowPlayingRow{"ArchiveJump", Way::ArchiveJump, true, false, 1},
                                         NowPlayingRow{"MovieAfterAChannel", Way::Movie, false, false, 3},
                                         NowPlayingRow{"EpisodeAfterAChannel", Way::Episode, false, false, 3}),
                         CaseName());

// What plays next carries its own archive or none: a live address outside the catalogue (a free stream) is not
// offered the timeshift of the catalogue channel before it, and names itself as what plays.
TEST_F(LaunchTest, AFreeStreamAfterAnArchiveChannelIsItsOwnNowPlaying)
{
    XChannel archived = channel(42);
    archived.tvArchive = 1;
    archived.tvArchiveDuration = 3;
    run(playback::launchVideo(services, ExtendedChannelInfo{archived, QStringLiteral("Panel"), QStringLiteral("7")}));
    // Timeshift has to be on first, or finding it off after the free stream would show nothing.
    ASSERT_TRUE(
        host.callsOf(QStringLiteral("setMedia")).back().arguments[QStringLiteral("supportsTimeshift")].toBool());
    // Set by hand as a leftover of the earlier item, to see that the next launch resets it.
    globals.currentRequireAuthHeaders = true;
    mediaTaken();

    // The details hold a name and no URL, because the address is passed complete and nothing is
    // built from the source.
    ProviderDetails free;
    free.name = QStringLiteral("Free Streams - Chile");
    run(playback::launchLiveAddress(services, QStringLiteral("http://free.example/live.m3u8"), free,
                                    QStringLiteral("Chile")));
    EXPECT_EQ(sentUrls().last(), QStringLiteral("http://free.example/live.m3u8"));
    EXPECT_FALSE(
        host.callsOf(QStringLiteral("setMedia")).back().arguments[QStringLiteral("supportsTimeshift")].toBool());
    EXPECT_EQ(globals.currentProviderName, QStringLiteral("Free Streams - Chile"));
    EXPECT_EQ(globals.currentCategoryName, QStringLiteral("Chile"));
    // The free stream has no catalogue id, so -1 replaces the 42 that would still point at the
    // archive channel.
    EXPECT_EQ(globals.currentStreamId, -1);
    EXPECT_TRUE(globals.currentLiveStream);
    EXPECT_FALSE(globals.currentRequireAuthHeaders);
}

// A launch that cannot play (a refused link, a channel without an archive to jump into) renames nothing.
TEST_F(LaunchTest, ALaunchThatCannotPlayLeavesWhatPlaysNamed)
{
    XCategory news;
    news.categoryId = QStringLiteral("7");
    globals.p.cats[QStringLiteral("Panel")].insertOrAssign(QStringLiteral("7"), news);
    // The channel is in the catalogue, so the lookup succeeds and the launch gets as far as its
    // link, where it is refused.
    globals.p.chans[QStringLiteral("Panel")][QStringLiteral("7")] = {channel(3, QStringLiteral("file:///dev/video0"))};
    // Plays channel 9 in category "1" first. The failing launches use other ids and category "7",
    // so any value they overwrite can be seen.
    run(playback::launchVideo(services, ExtendedChannelInfo{channel(9), QStringLiteral("Panel"), QStringLiteral("1")}));
    ASSERT_EQ(globals.currentStreamId, 9);

    // The answer is true although nothing plays: it says that the channel was found, not that its
    // link was accepted. A caller cannot take it as proof of playback.
    EXPECT_TRUE(run(playback::launchVideoChan(services, QStringLiteral("Panel"), channel(3))));
    // Channel 4 has no archive, and here the answer is false.
    EXPECT_FALSE(run(playback::launchArchive(
        services, ExtendedChannelInfo{channel(4), QStringLiteral("Panel"), QStringLiteral("7")}, 0, clock.nowMs())));
    EXPECT_EQ(globals.currentStreamId, 9);
    EXPECT_EQ(globals.currentCategoryIndex, QStringLiteral("1"));
    EXPECT_EQ(globals.playbackState.streamId, 9);
    EXPECT_EQ(globals.playbackState.categoryIndex, QStringLiteral("1"));
    EXPECT_EQ(sentUrls().size(), 1);
}

// The multi-view selection: the browser's launch and the lookup by channel, each adding or replacing a tile, with
// the host agreeing or refusing.
enum class Entry { Browser, ByChannel };
// A host that lacks the method has to be handled like one that refuses, with the same failure
// toast and the selection left open.
enum class HostSays { Yes, No, NotImplemented };

// The replace flag chooses the host method, the notifier and the wording of the toast. The done
// flag says whether a tile took the channel, and several of the checks follow from it.
struct MultiViewRow {
    const char* name;
    Entry entry;
    bool replace;
    HostSays host;
    bool inCatalogue;
    QString toast;  // empty: none
    bool done;
};

class MultiViewSelection : public LaunchTest, public testing::WithParamInterface<MultiViewRow> {};

TEST_P(MultiViewSelection, SendsTheChannelToATile)
{
    const MultiViewRow& row = GetParam();
    const QString method = row.replace ? QStringLiteral("mvReplaceActive") : QStringLiteral("mvAddStream");
    // The answer is set before the launch, because the host call is made while run is settling.
    if (row.host == HostSays::NotImplemented)
        host.answerNotImplemented(method);
    else
        host.answer(method, row.host == HostSays::Yes);
    if (row.inCatalogue) {
        XCategory news;
        news.categoryId = QStringLiteral("7");
        globals.p.cats[QStringLiteral("Panel")].insertOrAssign(QStringLiteral("7"), news);
        globals.p.chans[QStringLiteral("Panel")][QStringLiteral("7")] = {channel(1), channel(42)};
    }
    // While this mode is on, a launch goes to a tile instead of the main player. Success ends the
    // mode, while a failure leaves it and the replace flag as they were, so that another channel
    // can be picked.
    player.mvSelectMode = true;
    player.mvSelectReplace = row.replace;
    QStringList announced;
    (row.replace ? player.mvReplacedNotifier : player.mvAddedNotifier).listen(&view, [&](const QString& name) {
        announced << name;
    });

    if (row.entry == Entry::Browser)
        run(playback::launchVideo(services,
                                  ExtendedChannelInfo{channel(42), QStringLiteral("Panel"), QStringLiteral("7")}));
    else
        run(playback::launchVideoChan(services, QStringLiteral("Panel"), channel(42)));

    EXPECT_EQ(toasts, row.toast.isEmpty() ? QStringList() : QStringList{row.toast});
    EXPECT_EQ(player.mvSelectMode, !row.done);
    EXPECT_EQ(player.mvSelectReplace, row.replace && !row.done);
    EXPECT_EQ(announced, row.done ? QStringList{QStringLiteral("Channel 42")} : QStringList());
    const auto tileCalls = host.callsOf(method);
    // The browser hands over the whole record, so its call goes out without a catalogue entry. The
    // lookup by channel has nothing to send when it finds no match, so no call is expected.
    ASSERT_EQ(tileCalls.size(), row.inCatalogue || row.entry == Entry::Browser ? 1u : 0u);
    if (!tileCalls.empty()) {
        EXPECT_EQ(tileCalls[0].arguments[QStringLiteral("name")].toString(), QStringLiteral("Channel 42"));
        EXPECT_EQ(tileCalls[0].arguments[QStringLiteral("url")].toString(),
                  QStringLiteral("http://panel.example:8080/live/user/a%20b%40c/42.m3u8"));
    }
    const auto volumes = host.callsOf(QStringLiteral("mvSetStreamVolume"));
    // Only a tile that was really added has its volume set to 0. A replacement makes no volume
    // call, and neither does a refused add.
    ASSERT_EQ(volumes.size(), row.done && !row.replace ? 1u : 0u) << "a new tile is muted";
    if (!volumes.empty()) {
        EXPECT_EQ(volumes[0].arguments[QStringLiteral("index")].toInt(), 3);
        EXPECT_EQ(volumes[0].arguments[QStringLiteral("volume")].toDouble(), 0.0);
    }
    // The main player and the histories are left alone.
    EXPECT_TRUE(host.callsOf(QStringLiteral("setMedia")).empty());
    EXPECT_TRUE(host.callsOf(QStringLiteral("setMediaTitle")).empty());
    // A channel sent to a tile is not a launch in the main player, so it must not enter the list
    // of recent channels.
    EXPECT_TRUE(globals.channelHistory.empty());
}

// The browser reports success and failure in a toast. The lookup by channel stays silent in both
// cases, and speaks only when the channel is not in the catalogue. Its refused row still expects
// the mode to stay on.
INSTANTIATE_TEST_SUITE_P(
    Tiles, MultiViewSelection,
    testing::Values(MultiViewRow{"BrowserAdds", Entry::Browser, false, HostSays::Yes, false,
                                 QStringLiteral("Added Channel 42"), true},
                    MultiViewRow{"BrowserAddRefused", Entry::Browser, false, HostSays::No, false,
                                 QStringLiteral("Add failed"), false},
                    MultiViewRow{"BrowserReplaces", Entry::Browser, true, HostSays::Yes, false,
                                 QStringLiteral("Replaced with Channel 42"), true},
                    MultiViewRow{"BrowserReplaceUnknownToHost", Entry::Browser, true, HostSays::NotImplemented, false,
                                 QStringLiteral("Replace failed"), false},
                    MultiViewRow{"ByChannelAddsSilently", Entry::ByChannel, false, HostSays::Yes, true, {}, true},
                    MultiViewRow{"ByChannelRefusedSilently", Entry::ByChannel, true, HostSays::No, true, {}, false},
                    MultiViewRow{"ByChannelNotInCatalogue", Entry::ByChannel, false, HostSays::Yes, false,
                                 QStringLiteral("Cannot add channel: not found in current providers"), false}),
    CaseName());

// The detail screens' "VLC" button plays the page's own item here, whatever plays now; without one, a toast.
enum class Current { Nothing, Movie, LiveChannel };
enum class Given { Movie, Nothing };

// What plays beforehand and what the page hands over vary separately, so the rows can show that
// the first has no say in the second.
struct ExternalRow {
    const char* name;
    Current current;
    Given given;
};

class ExternalPlayer : public LaunchTest, public testing::WithParamInterface<ExternalRow> {};

TEST_P(ExternalPlayer, PlaysTheGivenItemOrSaysThereIsNone)
{
    if (GetParam().current == Current::Movie)
        run(playback::launchVideoStream(
            services, StreamLaunch{stream(QStringLiteral("Heat"), QStringLiteral("movie"), QStringLiteral("6")),
                                   QStringLiteral("Panel")}));
    else if (GetParam().current == Current::LiveChannel)
        run(playback::launchVideo(services,
                                  ExtendedChannelInfo{channel(42), QStringLiteral("Panel"), QStringLiteral("7")}));
    // Any media sent above counts as taken after this report, so the next setMedia is not held
    // back.
    host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    settle(clock, 200);
    // Some rows have already sent an address and one has not, so the result is compared with this
    // list and not with a fixed number.
    const QStringList before = sentUrls();
    toasts.clear();

    // Left empty, this means that the page has no item. In that row the movie "Heat" is playing,
    // and it must not be used instead.
    std::optional<StreamLaunch> item;
    if (GetParam().given == Given::Movie)
        item = StreamLaunch{stream(QStringLiteral("Ronin"), QStringLiteral("movie"), QStringLiteral("9")),
                            QStringLiteral("Panel")};
    run(playback::launchExternalVlc(services, item));

    if (GetParam().given == Given::Movie) {
        ASSERT_EQ(sentUrls().size(), before.size() + 1);
        // Id 9 belongs to the given movie. The movie that was playing has id 6, so the address
        // shows which of the two was used.
        EXPECT_EQ(sentUrls().last(), QStringLiteral("http://panel.example:8080/movie/user/a%20b%40c/9.mp4"));
        ASSERT_TRUE(globals.currentStream);
        EXPECT_EQ(globals.currentStream->name, QStringLiteral("Ronin"));
        EXPECT_TRUE(toasts.isEmpty());
    } else {
        EXPECT_EQ(sentUrls(), before);
        EXPECT_EQ(toasts, QStringList{QStringLiteral("Cannot launch externally: no active stream context.")});
    }
}

// The three rows with an item expect the same outcome whatever played before. The last row has an
// active movie and no item, and expects the toast.
INSTANTIATE_TEST_SUITE_P(PageItem, ExternalPlayer,
                         testing::Values(ExternalRow{"WhileAnotherMoviePlays", Current::Movie, Given::Movie},
                                         ExternalRow{"WhileAChannelPlays", Current::LiveChannel, Given::Movie},
                                         ExternalRow{"WithNothingPlayed", Current::Nothing, Given::Movie},
                                         ExternalRow{"NoItemGiven", Current::Movie, Given::Nothing}),
                         CaseName());

// The second argument is the current year, passed in so that the result does not change with the
// calendar. With 2026, a year of 2031 lies too far ahead and 1895 too far back, so both give none.
TEST(ExtractYear, OnlyATrailingPlausibleYear)
{
    EXPECT_EQ(playback::extractYearFromTitle(QStringLiteral("Heat (1995)"), 2026), 1995);
    // Square brackets work like round ones, and a space after them does not stop the year from
    // counting as the end of the title.
    EXPECT_EQ(playback::extractYearFromTitle(QStringLiteral("Heat [1995] "), 2026), 1995);
    EXPECT_EQ(playback::extractYearFromTitle(QStringLiteral("Heat - 1995"), 2026), 1995);
    // The year has to end the title. At the start it may be part of the name, so nothing is read.
    EXPECT_EQ(playback::extractYearFromTitle(QStringLiteral("1995 Heat"), 2026), std::nullopt);
    EXPECT_EQ(playback::extractYearFromTitle(QStringLiteral("Heat (1895)"), 2026), std::nullopt);
    EXPECT_EQ(playback::extractYearFromTitle(QStringLiteral("Heat (2031)"), 2026), std::nullopt);
}

}  // namespace
}  // namespace korvid::test
