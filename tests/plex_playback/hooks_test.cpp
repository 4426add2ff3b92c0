/*
 * Checks how general playback code hands over to Plex: position tracking, relaunching, the
 * next-episode prompt and restoring a saved record. A test plays an item through the window, sends
 * host events or calls a playback function, and pumps until the effect shows in the sent
 * addresses, the tracker, the log or the media server's requests. The global playback state is
 * what ties the steps together, since its isPlex flag tells later positions and restores which
 * source they belong to.
 */
#include "app/foundation/globals.h"
#include "app/playback/playback_restore.h"
#include "app/playback/position_tracking.h"
#include "app/playback/video_control.h"
#include "app/plex_playback/plex_next_episode_prompt.h"
#include "tests/plex_playback/plex_playback_window.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using korvid::test::start;

const Json kMovie{{"ratingKey", "55"},
                  {"key", "/library/metadata/55"},
                  {"title", "Film"},
                  {"type", "movie"},
                  {"duration", 7'200'000}};
// The item lasts 100 seconds, so 80'000 in the prompt test is 80 percent of it and 100'000 its
// very end.
const Json kEpisode{{"ratingKey", "101"}, {"key", "/library/metadata/101"}, {"title", "Pilot"},
                    {"type", "episode"},  {"grandparentTitle", "Show"},     {"parentIndex", 1},
                    {"index", 2},         {"librarySectionID", "3"},        {"duration", 100'000}};

// Joins state and time into one text such as playing@10000, in order of arrival, so that a test
// can look for a single entry.
std::vector<std::string> reportStates(const peers::PlexMediaServer& media)
{
    std::vector<std::string> states;
    for (const peers::PeerRequest& request : media.requests()) {
        if (request.path == "/:/timeline")
            states.push_back(request.param("state") + "@" + request.param("time"));
    }
    return states;
}

// Matches whole entries: playing@1000 is not found in a list that holds only playing@10000.
bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

struct HookedWindow : PlexPlaybackWindow {
    QStringList lines;

    HookedWindow()
    {
        // The sink captures this, so the window must stay where it was built; a copy would still
        // write to the old list.
        globals.logger().setLineSink([this](const QString& line) { lines << line; });
    }

    void playItem(const Json& fields)
    {
        const PlexItem made = item(fields);
        start(controller.play(made, service->repository().playback().planPlayback(made),
                              QStringLiteral("Office · Plex"), std::nullopt, std::nullopt, service));
        // The address going out and the tracker starting are separate steps of an asynchronous
        // launch, so both are waited for. A failure here leaves only this helper, and the test
        // goes on.
        ASSERT_TRUE(pump([&] { return !sentUrls().isEmpty() && tracker.isActive(); }));
        // The host has switched: a later launch goes out at once.
        host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    }

    bool logged(const QString& text) const { return !lines.filter(text).isEmpty(); }
};

TEST(PlexHooks, PositionsReachTheTrackerOnlyWhileItIsActiveAndANonPlexLaunchStopsIt)
{
    HookedWindow w;
    w.host.send(QStringLiteral("onPositionChanged"),
                glaze::ValueMap{{QStringLiteral("position"), 4000}, {QStringLiteral("duration"), 60'000}});
    // Gives a wrongly forwarded position time to show up in the log before its absence is checked.
    korvid::test::settle(w.clock);
    EXPECT_TRUE(w.logged(QStringLiteral("[PlexPlaybackTracker]")) == false);

    w.playItem(kMovie);
    w.host.send(QStringLiteral("onPositionChanged"),
                glaze::ValueMap{{QStringLiteral("position"), 10'000}, {QStringLiteral("duration"), 7'200'000}});
    ASSERT_TRUE(w.pump([&] { return contains(reportStates(w.media), "playing@10000"); }));

    // A live channel of another source: the next tracked position ends the Plex tracking.
    Provider provider;
    provider.details.name = QStringLiteral("Home");
    provider.details.url = QStringLiteral("http://127.0.0.1:9");
    provider.details.username = QStringLiteral("u");
    provider.details.password = QStringLiteral("p");
    // Registered under the name "Home" before the launch, because the channel below names its
    // source that way.
    w.globals.pds.insertOrAssign(provider.details.name, provider);
    XChannel channel;
    channel.name = QStringLiteral("News");
    channel.streamId = 5;
    start(playback::launchVideo(w.services, ExtendedChannelInfo{channel, QStringLiteral("Home"), QStringLiteral("1")}));
    // The first address came from the movie, so the second one is the channel's.
    ASSERT_TRUE(w.pump([&] { return w.sentUrls().size() == 2; }));
    EXPECT_FALSE(w.globals.playbackState.isPlex);
    // The launch has already cleared the Plex flag, but it is this position that makes the tracker
    // notice and stop.
    start(playback::trackVideoPosition(w.services, 3000));
    ASSERT_TRUE(w.pump([&] { return !w.tracker.isActive(); }));
    EXPECT_FALSE(w.player.plexPlaybackActive);
    // The stop is reported at 10000, the last position of the movie. The 3000 belongs to the other
    // channel and must not reach Plex.
    ASSERT_TRUE(w.pump([&] { return contains(reportStates(w.media), "stopped@10000"); }));
}

TEST(PlexHooks, ARelaunchReattachesTheTrackerWithAServiceOfItsOwn)
{
    HookedWindow w;
    w.playItem(kMovie);
    w.tracker.stop();  // as after a failure that ended the tracking, or a restart
    start(playback::relaunchLastVideoURL(w.services, 1));
    ASSERT_TRUE(w.pump([&] { return w.tracker.isActive(); }));
    EXPECT_TRUE(w.logged(QStringLiteral("[PlexPlaybackTracker] resume ratingKey=55 ownsService=true")));
    // The flag has to be down again once the tracker runs, as the resume is over by then.
    EXPECT_FALSE(w.player.plexTrackerResumeInProgress);
    // The resumed tracking reports through its own service, even with the screen's gone.
    w.service.reset();
    w.host.send(QStringLiteral("onPositionChanged"),
                glaze::ValueMap{{QStringLiteral("position"), 20'000}, {QStringLiteral("duration"), 7'200'000}});
    ASSERT_TRUE(w.pump([&] { return contains(reportStates(w.media), "playing@20000"); }));
}

TEST(PlexHooks, APlexEpisodeNearItsEndOffersThePlexPromptAndAtItsEndPlaysTheNextThroughPlex)
{
    HookedWindow w;
    // Tracking is called with a position only, so the length it is measured against comes from
    // this answer of the host.
    w.host.answer(QStringLiteral("getDuration"), glaze::Value(100'000));
    w.playItem(kEpisode);
    start(playback::trackVideoPosition(w.services, 80'000));
    ASSERT_TRUE(w.pump([&] { return w.view.findChild<PlexNextEpisodePrompt*>() != nullptr; }));
    EXPECT_TRUE(w.controller.promptShowing());

    start(playback::trackVideoPosition(w.services, 100'000));
    // The attempt is bound to fail on this server, and the logged error is the sign that it was
    // made.
    ASSERT_TRUE(w.pump([&] { return w.logged(QStringLiteral("[PlexNextEpisode] Error while trying to play next")); }));
    // The prompt closes unanswered when the episode ends, as it tells the user: a later Return cannot advance twice.
    ASSERT_TRUE(w.pump([&] { return w.view.findChild<PlexNextEpisodePrompt*>() == nullptr; }));
    EXPECT_FALSE(w.controller.promptShowing());
    EXPECT_TRUE(w.logged(QStringLiteral("[PlexNextEpisode] Prompt closed without playing")));
    // The next episode was looked for on the Plex server (which knows no such item here).
    ASSERT_TRUE(w.pump([&] {
        for (const peers::PeerRequest& request : w.media.requests()) {
            if (request.path == "/library/metadata/101")
                return true;
        }
        return false;
    }));
}

TEST(PlexHooks, RestorePlaysAFlaggedPlexRecordWithItsTokenAddedBackAndRefusesAnUnknownSource)
{
    HookedWindow w;
    // The record below names only an item, so the server and its connection must come from this
    // context. Both use the rating key 101.
    w.service->saveLastPlaybackContext(PlexPlaybackContext{*w.server, QStringLiteral("101"), 100'000, 30'000});
    PlaybackState& record = w.globals.playbackState;
    record.isPlex = true;
    record.providerName = QStringLiteral("Office · Plex");
    // The address is stored without a token. The check on the sent address shows that it was added
    // when playing.
    record.url = QString::fromStdString(w.media.baseUrl()) + QStringLiteral("/library/parts/1/file.mp4");
    record.isLiveStream = false;
    record.vodStreamId = QStringLiteral("101");
    record.positionMs = 30'000;
    record.wasPlaying = true;
    // Saved after the last field is set, so that preferences and the record in memory agree when
    // the restore begins.
    record.saveToPrefs(w.globals);

    // Empty means the restore has not finished yet, which keeps it apart from an answer of false.
    std::optional<bool> restored;
    // What the coroutine needs is passed as parameters and not captured. The lambda object is gone
    // after this statement, and captures would go with it while the coroutine is still suspended.
    start([](playback::PlaybackServices& services, std::optional<bool>& into) -> QCoro::Task<> {
        into = co_await playback::restoreSavedPlayback(services);
    }(w.services, restored));
    ASSERT_TRUE(w.pump([&] { return restored.has_value() && !w.sentUrls().isEmpty(); }));
    EXPECT_TRUE(*restored);
    EXPECT_EQ(QUrlQuery(QUrl(w.sentUrls().front())).queryItemValue(QStringLiteral("X-Plex-Token")), kAccountToken);

    record.isPlex = false;
    record.providerName = QStringLiteral("Gone");
    record.saveToPrefs(w.globals);
    // Without the reset the true of the first restore would end the wait at once.
    restored.reset();
    start([](playback::PlaybackServices& services, std::optional<bool>& into) -> QCoro::Task<> {
        into = co_await playback::restoreSavedPlayback(services);
    }(w.services, restored));
    ASSERT_TRUE(w.pump([&] { return restored.has_value(); }));
    EXPECT_FALSE(*restored);
    EXPECT_TRUE(
        w.logged(QStringLiteral("restoreSavedPlayback: Cannot restore - missing or invalid provider name: Gone")));
}

}  // namespace
}  // namespace korvid::plex::test
