/*
 * Drives live-TV playback from outside, through player state reports, launches, retries and a
 * restore, and checks what becomes of the session keep-alive, the launched address and the
 * timeline reports. A test that needs a window builds its own PlexLiveWindow, so no requests,
 * launches or log lines carry over. The usual order is to play a channel, report "Playing", cause
 * the event, then read the keep-alive or the recorded requests. Timers move only when a test
 * advances or settles the clock. The last test needs no window and calls the history lookup
 * directly.
 */
#include "app/foundation/globals.h"
#include "app/foundation/util/text_hash.h"
#include "app/playback/playback_restore.h"
#include "app/playback/plex_live_restore.h"
#include "app/playback/video_control.h"
#include "tests/plex_playback/plex_live_window.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using korvid::test::start;

void report(PlexLiveWindow& w, const char* state)
{
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), QString::fromLatin1(state));
    // Settling here lets the handlers of the state change run before the caller checks their
    // effect.
    korvid::test::settle(w.clock);
}

// The stream id is the hash of the channel identifier, so a lookup by textHash("2.1") finds the
// entry whatever its display name is.
XChannelHistory plexEntry(const QString& name, const QString& identifier, const QString& provider)
{
    XChannelHistory entry;
    entry.providerName = provider;
    entry.categoryId = QStringLiteral("plex_live");
    entry.channel.name = name;
    entry.channel.streamId = util::textHash(identifier);
    entry.channel.categoryId = QStringLiteral("plex_live|server-1|dvr-1");
    entry.channel.epgChannelId = QStringLiteral("plex|null|") + identifier;
    return entry;
}

// Its category is a plain "1" with no plex_live marking, which is what makes this an entry the
// Plex lookup has to pass over.
XChannelHistory otherEntry(const QString& name, qint64 streamId)
{
    XChannelHistory entry;
    entry.providerName = QStringLiteral("Home");
    entry.channel.name = name;
    entry.channel.streamId = streamId;
    entry.channel.categoryId = QStringLiteral("1");
    return entry;
}

TEST(PlexLiveHooks, AStopOrAnErrorOfThePlayerEndsTheKeepAlive)
{
    for (const char* ending : {"Stopped", "Error"}) {
        PlexLiveWindow w;
        w.play(PlexLiveWindow::channel(2));
        report(w, "Playing");
        report(w, ending);
        EXPECT_FALSE(w.live.keepAlive().running()) << ending;
        // A minute of clock time gives a keep-alive that was still scheduled the chance to ping,
        // so the empty list below shows more than the running flag alone.
        w.clock.advance(60'000);
        korvid::test::settle(w.clock);
        EXPECT_TRUE(w.keepAliveGets().empty()) << ending;
    }
}

TEST(PlexLiveHooks, TheStopOfTheReplacedChannelLeavesTheNewChannelsKeepAlive)
{
    PlexLiveWindow w;
    w.play(PlexLiveWindow::channel(1));
    report(w, "Playing");
    const PlexStream second = w.play(PlexLiveWindow::channel(2));
    // The host stops the first channel's media for the switch and reports it after the second launch.
    report(w, "Stopped");
    ASSERT_TRUE(w.live.keepAlive().running());
    EXPECT_EQ(w.live.keepAlive().streamUri(), second.uri);
    // Once the second channel has reported "Playing", the next "Stopped" is its own and does end
    // the keep-alive. The same report a moment earlier had to be ignored.
    report(w, "Playing");
    report(w, "Stopped");
    EXPECT_FALSE(w.live.keepAlive().running());
}

TEST(PlexLiveHooks, ALaunchOfAnythingElseEndsTheKeepAlive)
{
    PlexLiveWindow w;
    w.play(PlexLiveWindow::channel(2));
    report(w, "Playing");
    Provider provider;
    provider.details.name = QStringLiteral("Home");
    provider.details.m3uUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
    // The launch below names its provider only as "Home", so the provider has to be registered
    // under that name first.
    w.globals.pds.insertOrAssign(provider.details.name, provider);
    XChannel channel;
    channel.name = QStringLiteral("News");
    channel.streamId = 5;
    channel.link = QStringLiteral("http://127.0.0.1:9/news.ts");
    start(playback::launchVideo(w.services, ExtendedChannelInfo{channel, QStringLiteral("Home"), QStringLiteral("1")}));
    // Two addresses are expected: the Plex channel's from play() and the one for News.
    ASSERT_TRUE(w.pump([&] { return w.sentUrls().size() == 2; }));
    EXPECT_FALSE(w.live.keepAlive().running());
}

TEST(PlexLiveHooks, ARetrySwitchesOnceToTheHlsFallbackAndTheKeepAliveFollows)
{
    PlexLiveWindow w;
    w.play(PlexLiveWindow::channel(2));
    report(w, "Playing");
    const QString first = w.sentUrls().back();

    // Relaunches with the given retry number, waits for exactly one more address and reports
    // "Playing", so each retry starts from a playing state. Returns the address just sent.
    const auto relaunch = [&](int retry) {
        const qsizetype before = w.sentUrls().size();
        start(playback::relaunchLastVideoURL(w.services, retry));
        EXPECT_TRUE(w.pump([&] { return w.sentUrls().size() == before + 1; }));
        report(w, "Playing");
        return w.sentUrls().back();
    };
    // Retry 0 repeats the first address and leaves the fallback off; the switch comes with retry
    // 1.
    EXPECT_EQ(relaunch(0), first);
    EXPECT_FALSE(w.player.plexLiveHlsFallbackActive);

    const QString fallback = relaunch(1);
    EXPECT_EQ(fallback, w.player.plexLiveHlsFallbackUrl);
    EXPECT_EQ(QUrl(fallback).path(), QStringLiteral("/video/:/transcode/universal/start.m3u8"));
    EXPECT_EQ(QUrlQuery(QUrl(fallback)).queryItemValue(QStringLiteral("protocol")), QStringLiteral("hls"));
    EXPECT_TRUE(w.player.plexLiveHlsFallbackActive);
    // The fallback has its own address, so a keep-alive still holding the first one would be
    // tending a stream that is no longer played.
    EXPECT_EQ(w.live.keepAlive().streamUri(), QUrl(fallback));

    EXPECT_EQ(relaunch(2), fallback) << "the fallback is used once";
}

TEST(PlexLiveHooks, TheLiveTimelineReportsEvery5SecondsWithTheProgrammesDuration)
{
    PlexLiveWindow w;
    // The position is in milliseconds and comes back unchanged as the "time" of the report.
    w.host.answer(QStringLiteral("getPosition"), glaze::Value(12'000));
    w.play(PlexLiveWindow::channel(2));
    // play() waits for the launch and the keep-alive but not for the tracker, so its start is
    // awaited before the clock moves.
    ASSERT_TRUE(w.pump([&] { return w.tracker.isActive(); }));
    report(w, "Playing");
    // Keeps only timeline requests in state "playing", so reports of other states don't disturb
    // the count.
    const auto playingReports = [&] {
        std::vector<peers::PeerRequest> found;
        for (const peers::PeerRequest& request : w.media.requests()) {
            if (request.path == "/:/timeline" && request.param("state") == "playing")
                found.push_back(request);
        }
        return found;
    };
    w.clock.advance(5000);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return playingReports().size() == 1; }));
    EXPECT_EQ(playingReports().front().param("time"), "12000");
    // The guide's programme runs from 600 s before now to 1200 s after it: 1800 s, or 1800000 ms.
    EXPECT_EQ(playingReports().front().param("duration"), "1800000");
    // The timer goes on: the next poll 5 s later.
    const std::size_t polls = w.host.callsOf(QStringLiteral("getPosition")).size();
    w.clock.advance(5000);
    EXPECT_TRUE(
        korvid::test::waitUntil([&] { return w.host.callsOf(QStringLiteral("getPosition")).size() == polls + 1; }));
}

TEST(PlexLiveHooks, RestoreResumesAPlayingPlexLiveRecordFromTheHistoryElsePlaysTheStoredAddress)
{
    for (const bool inHistory : {true, false}) {
        PlexLiveWindow w;
        w.play(PlexLiveWindow::channel(2));
        // Assigning the whole list drops whatever playing the channel may have recorded, so the
        // Plex entry is present only in the first pass.
        w.globals.channelHistory = {otherEntry(QStringLiteral("A"), 1)};
        if (inHistory)
            w.globals.channelHistory.push_back(
                plexEntry(QStringLiteral("Channel 2"), QStringLiteral("2.1"), QStringLiteral("Office Live")));
        w.globals.channelHistory.push_back(otherEntry(QStringLiteral("B"), 2));
        w.globals.playbackState.wasPlaying = true;
        w.globals.playbackState.saveToPrefs(w.globals);
        // play() has already tuned ch-2. Without clearing, that request would count as a tune made
        // by the restore.
        w.media.clearRequests();
        const qsizetype launches = w.sentUrls().size();

        std::optional<bool> restored;
        // The services and the result are passed as parameters, not captured: the lambda object is
        // gone after this statement, while the coroutine may still be suspended and would then
        // read dead captures.
        start([](playback::PlaybackServices& services, std::optional<bool>& into) -> QCoro::Task<> {
            into = co_await playback::restoreSavedPlayback(services);
        }(w.services, restored));
        ASSERT_TRUE(w.pump([&] { return restored.has_value() && w.sentUrls().size() > launches; }));
        EXPECT_TRUE(*restored);
        bool tuned = false;
        for (const peers::PeerRequest& request : w.media.requests())
            tuned = tuned || request.path == "/livetv/dvrs/1/channels/ch-2/tune";
        // A tune request tells the two paths apart: resuming from the history tunes the channel
        // again, while the stored address is launched without tuning.
        EXPECT_EQ(tuned, inHistory);
        EXPECT_EQ(w.logged(QStringLiteral("Plex history resume failed, falling back to stored URL")), !inHistory);
        // Either way the player gets the address with the token added back.
        EXPECT_EQ(QUrlQuery(QUrl(w.sentUrls().back())).queryItemValue(QStringLiteral("X-Plex-Token")), kAccountToken);
    }
}

TEST(PlexLiveHooks, TheHistoryMatchPrefersTheStreamIdThenTheNameAndOnlyPlexEntries)
{
    // "Old Two" and "New Two" share the identifier 2.1, and "Three" carries a matching hash but is
    // not a Plex entry.
    const std::vector<XChannelHistory> history{
        plexEntry(QStringLiteral("Old Two"), QStringLiteral("2.1"), QStringLiteral("P1")),
        otherEntry(QStringLiteral("Three"), util::textHash(QStringLiteral("3.1"))),
        plexEntry(QStringLiteral("Four"), QStringLiteral("4.1"), QStringLiteral("P2")),
        plexEntry(QStringLiteral("New Two"), QStringLiteral("2.1"), QStringLiteral("P3"))};
    const auto match = [&](qint64 id, const QString& name) {
        const std::optional<XChannelHistory> found = playback::findPlexHistoryMatch(history, id, name);
        return found ? found->channel.name : QString();
    };
    // Both entries for 2.1 match by id, and the later one in the list wins.
    EXPECT_EQ(match(util::textHash(QStringLiteral("2.1")), QString()), QStringLiteral("New Two"));
    // No entry has the id 0, so the name decides, and "four" finds "Four" regardless of case.
    EXPECT_EQ(match(0, QStringLiteral("four")), QStringLiteral("Four"));
    // Id and name both fit "Three", yet the result is empty because that entry is not from Plex.
    EXPECT_EQ(match(util::textHash(QStringLiteral("3.1")), QStringLiteral("Three")), QString());
}

}  // namespace
}  // namespace korvid::plex::test
