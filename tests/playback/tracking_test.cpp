// Position tracking over FakeHost positions and durations (resume position, progress keys, watch history and the
// next-episode offers), the restore after a restart in the master and in a client window, and the preference
// writes of a minute of movie playback.
#include "app/foundation/util/vod_progress.h"
#include "app/foundation/watch_history.h"
#include "app/playback/playback_restore.h"
#include "app/playback/player_globals.h"
#include "app/playback/position_tracking.h"
#include "glaze/preferences.h"
#include "tests/playback/playing_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <iostream>

namespace korvid::test {
namespace {

// The type is "movie", the name carries no season or episode mark and seriesId stays empty, so
// nothing in this stream itself points to a series.
XStream movie()
{
    XStream stream;
    stream.name = QStringLiteral("Big Film");
    stream.streamId = QStringLiteral("5");
    stream.streamType = QStringLiteral("movie");
    stream.containerExtension = QStringLiteral("mp4");
    return stream;
}

// The seriesId matters here: the progress of an episode is looked up under "series", the name and
// this id, while a movie is looked up without one.
XStream episode()
{
    XStream stream;
    stream.name = QStringLiteral("Show S01E02");
    stream.streamId = QStringLiteral("8");
    stream.streamType = QStringLiteral("series");
    stream.seriesId = QStringLiteral("31");
    stream.containerExtension = QStringLiteral("mkv");
    return stream;
}

// This base does not derive from testing::Test, so the same window helpers can be combined with a
// plain fixture or with a parameterised one.
class Tracking : public PlayingWindow {
public:
    // beforeStart is handed to the base class to fill the preference store before the window
    // starts; Restore uses it to leave a saved movie behind.
    explicit Tracking(bool masterWindow = true, const StoreSeed& beforeStart = {})
        : PlayingWindow(QStringLiteral("http://127.0.0.1:9"), masterWindow, beforeStart)
    {
        // Both callbacks append to one list, so a row's expected offers also fix their order and
        // number: a second countdown would fail the comparison.
        player.offerNextEpisode = [this](bool countdown) {
            offers << (countdown ? QStringLiteral("countdown") : QStringLiteral("dialog"));
        };
        player.playNextEpisode = [this] {
            offers << QStringLiteral("play");
        };
    }

    void play(const XStream& stream, qint64 resumeMs = 0)
    {
        // resumeMs travels inside the launch request; 0 is the plain start from the beginning. The
        // playing report comes after the launch has run, as it would from a real player.
        run(playback::launchVideoStream(services,
                                        StreamLaunch{stream, QStringLiteral("Panel"), stream.categoryId, resumeMs}));
        reportPlaying();
    }

    // These answers are fixed and do not move with the virtual clock, so a row with several ticks
    // sees the same position at each poll.
    void answerPlayer(qint64 positionMs, qint64 durationMs)
    {
        host.answer(QStringLiteral("isPlaying"), true);
        host.answer(QStringLiteral("getPosition"), positionMs);
        host.answer(QStringLiteral("getDuration"), durationMs);
    }

    // The tracked item's watch-history entry: none, or whether it counts as watched.
    std::optional<bool> watched(const XStream& stream)
    {
        // An entry without progress is passed over, so a title that was merely started gives
        // nullopt, which differs from false, an entry with progress that is not yet watched.
        for (const WatchHistoryItemPtr& item : globals.watchHistory().items())
            if (item->title == stream.name && item->progressMs > 0)
                return item->watched;
        return std::nullopt;
    }

    QStringList offers;
};

enum class Item { movie, episode, movieAfterEpisode };

struct TrackingRow {
    const char* name;
    Item item;
    // Read only when the row's own stream is launched by play(); the movieAfterEpisode branch
    // ignores it.
    qint64 resumeMs;
    qint64 positionMs;
    qint64 durationMs;
    qint64 savedMs;  // the title's progress key afterwards, 0: none
    // nullopt expects no history entry with progress; false expects one that is not watched.
    std::optional<bool> watched;
    QStringList offers;
    int ticks = 1;  // of the 5 s position poll
};

class PositionTracking : public testing::TestWithParam<TrackingRow>, public Tracking {};

TEST_P(PositionTracking, KeepsProgressHistoryAndOffers)
{
    const TrackingRow& row = GetParam();
    // The answers are in place before the launch, so a query made while the stream starts already
    // gets the row's values.
    answerPlayer(row.positionMs, row.durationMs);
    const XStream stream = row.item == Item::episode ? episode() : movie();
    if (row.item == Item::movieAfterEpisode) {
        // The movie starts through the common last step (as a restore or a detail screen may), which leaves the
        // episode's series values behind.
        play(episode());
        // The launch below takes an address and no XStream, so the current stream has to be set by
        // hand; otherwise the episode would still be the current one.
        globals.currentStream = stream;
        run(playback::launchVideoURLAndPopContext(services, QStringLiteral("http://127.0.0.1:9/movie/user/pass/5.mp4"),
                                                  false, source()));
        reportPlaying();
        // Guards the premise of the row: without a leftover series id, the missing offer would
        // prove nothing.
        ASSERT_TRUE(Globals::isValidSeriesId(globals.lastSeriesId));
    } else {
        play(stream, row.resumeMs);
    }
    playback::startPositionTracking(services);
    // Each round moves the clock by one poll interval, so 3 ticks reach 15 s and 5 ticks reach 25
    // s. The settle after the loop lets work left by the last poll finish before the checks.
    for (int tick = 0; tick < row.ticks; ++tick)
        settle(clock, playback::kPositionTrackingMs);
    settle(clock);

    // False for movieAfterEpisode too, so its progress must be found under the movie key; progress
    // filed under the leftover series would read as 0 and fail.
    const bool isEpisode = row.item == Item::episode;
    EXPECT_EQ(util::getVodProgress(globals, isEpisode ? QStringLiteral("series") : stream.streamType, stream.name,
                                   isEpisode ? std::optional(stream.seriesId) : std::nullopt),
              row.savedMs);
    EXPECT_EQ(watched(stream), row.watched);
    EXPECT_EQ(offers, row.offers);
    // A row that saves nothing makes no claim about the position in the playback state.
    if (row.savedMs > 0) {
        EXPECT_EQ(globals.playbackState.positionMs, row.savedMs);
    }
}

// A player at 5,000 ms has not reached a resume target of 600,000, so the target stays saved at 5
// s and 15 s and gives way to 5,000 by 25 s; 602,000 is past the target and is saved as played.
// 2,400,000 - 2,381,000 leaves 19 s, which brings the countdown, and 0 left plays the next
// episode. The last row also leaves 19 s (5,400,000 - 5,381,000), so its empty offers come from
// being a movie and not from the time left.
INSTANTIATE_TEST_SUITE_P(
    Tracking, PositionTracking,
    testing::Values(
        TrackingRow{"UnconfirmedResumeKeepsItsTarget", Item::movie, 600'000, 5000, 7'200'000, 600'000, false, {}},
        // The 15 s progress timer and the later polls run after the wait for the first picture has ended.
        TrackingRow{
            "UnconfirmedResumeKeepsItsTargetAt15s", Item::movie, 600'000, 5000, 7'200'000, 600'000, false, {}, 3},
        TrackingRow{"UnconfirmedResumeIsGivenUpAfter20s", Item::movie, 600'000, 5000, 7'200'000, 5000, false, {}, 5},
        TrackingRow{
            "ConfirmedResumeSavesThePlayedPosition", Item::movie, 600'000, 602'000, 7'200'000, 602'000, false, {}, 3},
        TrackingRow{
            "MovieAt108MinutesIsWatchedAtHalfItsLength", Item::movie, 0, 6'480'000, 12'960'000, 6'480'000, true, {}},
        TrackingRow{"ZeroDurationAbove10sSavesNothing", Item::movie, 0, 12'000, 0, 0, std::nullopt, {}},
        TrackingRow{"ZeroDurationBelow10sSaves", Item::movie, 0, 8000, 0, 8000, false, {}},
        TrackingRow{"EpisodeWith19sLeftGetsTheCountdown",
                    Item::episode,
                    0,
                    2'381'000,
                    2'400'000,
                    2'381'000,
                    true,
                    {QStringLiteral("countdown")}},
        TrackingRow{"EpisodeAtItsEndPlaysTheNext",
                    Item::episode,
                    0,
                    2'400'000,
                    2'400'000,
                    2'400'000,
                    true,
                    {QStringLiteral("play")}},
        TrackingRow{
            "MovieAfterAnEpisodeGetsNoOffer", Item::movieAfterEpisode, 0, 5'381'000, 5'400'000, 5'381'000, true, {}}),
    CaseName());

class TrackingTest : public testing::Test, public Tracking {};

TEST_F(TrackingTest, ANamedEpisodeOfTypeMovieIsTrackedAsAnEpisode)
{
    // Only the name changes: the type stays "movie" and seriesId stays empty, so the S02E03 in the
    // name is all that marks it as an episode.
    XStream named = movie();
    named.name = QStringLiteral("Show S02E03");
    answerPlayer(60'000, 2'400'000);
    play(named);
    playback::startPositionTracking(services);
    settle(clock, playback::kPositionTrackingMs);
    settle(clock);
    // The stream has no series id of its own, so the key is read with the one the launch left in
    // globals.
    EXPECT_GT(util::getVodProgress(globals, QStringLiteral("series"), named.name, globals.lastSeriesId), 0);
    // The history is asked for "Show", the name without its S02E03 mark, so the entry must have
    // been filed under the show and not under the full title.
    const auto episodes = globals.watchHistory().getSeriesHistory(QStringLiteral("Panel"), QStringLiteral("Show"));
    ASSERT_EQ(episodes.size(), 1U);
    EXPECT_EQ(episodes.front()->seasonNumber, 2);
    EXPECT_EQ(episodes.front()->episodeNumber, 3);
}

TEST_F(TrackingTest, PreferenceWritesOfAMinuteOfMoviePlayback)
{
    play(movie());
    // Taken after the launch, so the position below counts from the start of playback and not from
    // the creation of the clock.
    const qint64 startedAt = clock.nowMs();
    host.answer(QStringLiteral("isPlaying"), true);
    host.answer(QStringLiteral("getDuration"), qint64{5'400'000});
    // Unlike answerPlayer(), this computes the position at each query: 1,000 ms at the start and
    // 61,000 ms after 60 s of virtual time.
    host.respond(QStringLiteral("getPosition"), [this, startedAt](const glaze::MethodCall&) {
        return glaze::MethodReply{glaze::MethodReply::Kind::Success, clock.nowMs() - startedAt + 1000, {}, {}, {}};
    });
    playback::startPositionTracking(services);
    // Read after the launch, so the writes that belong to starting the movie stay out of the
    // count.
    const std::uint64_t before = globals.prefs().writeCount();
    // Steps of one second let timers with different periods run in their order, instead of one
    // jump of a minute.
    for (int second = 0; second < 60; ++second)
        settle(clock, 1000);
    const std::uint64_t writes = globals.prefs().writeCount() - before;
    std::cout << "preference writes of 60 s of movie playback: " << writes << '\n';
    // The count is recorded for comparison between runs and has no limit here; only the position
    // below can fail the test.
    RecordProperty("preference_writes_60s_movie", static_cast<int>(writes));
    // With a 5 s poll, the last position read is at worst the one at 55 s, which is 56,000 ms, so
    // 55,000 leaves a second to spare.
    EXPECT_GE(globals.playbackState.positionMs, 55'000) << "the resume position follows the playback";
}

// A movie that played at 10 minutes when the app closed.
void savedMovieAt600s(glaze::PreferencesStore& store)
{
    // The clock, preferences and globals live only for this call; what the restored window finds
    // is what saveToPrefs() leaves in the store.
    glaze::VirtualClock clock;
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    // A reference, not a copy: the fields are set in the globals that are saved below.
    PlaybackState& record = globals.playbackState;
    record.url = QStringLiteral("http://127.0.0.1:9/movie/user/pass/5.mp4");
    record.isLiveStream = false;
    record.providerName = QStringLiteral("Panel");
    record.streamId = 5;
    record.vodStreamId = QStringLiteral("5");
    record.streamName = QStringLiteral("Big Film");
    record.positionMs = 600'000;
    record.wasPlaying = true;
    record.saveToPrefs(globals);
}

class Restore : public testing::TestWithParam<bool>, public Tracking {
public:
    // The parameter is whether the window is the master. googletest sets it before it constructs
    // the fixture, so GetParam() can be used here.
    Restore() : Tracking(GetParam(), savedMovieAt600s) {}

    std::optional<bool> restore()
    {
        // Stays empty if the restore does not finish, so comparing the result with true or false
        // also fails for a restore that hangs.
        std::optional<bool> restored;
        run(playback::initializeVideo(services));
        // The window and the result are parameters and not captures: a coroutine keeps its
        // parameters in its own frame, while captures stay in the lambda object, which is a
        // temporary here.
        run([](playback::PlaybackServices& window, std::optional<bool>& out) -> QCoro::Task<> {
            out = co_await playback::restoreSavedPlayback(window);
        }(services, restored));
        return restored;
    }
};

TEST_P(Restore, TheMasterWindowResumesOnceAndAClientWindowNothing)
{
    const bool master = GetParam();
    EXPECT_EQ(restore(), master);
    const auto media = host.callsOf(QStringLiteral("setMedia"));
    // The store holds the same saved movie in both cases, so an empty list shows that the client
    // window left it alone.
    if (!master) {
        EXPECT_TRUE(media.empty());
        return;
    }
    ASSERT_EQ(media.size(), 1U);
    EXPECT_EQ(media.front().arguments[QStringLiteral("URL")].toString(), globals.playbackState.url);
    // The resume point goes out with the media itself, which is why a later seek would be a second
    // resume.
    EXPECT_EQ(media.front().arguments[QStringLiteral("initialSeekPositionMs")].toInt(), 600'000);
    reportPlaying();
    // 600,500 is 500 ms past the target, so the player has confirmed the resume.
    host.send(QStringLiteral("mediaPlayerPositionChanged"), qint64{600'500});
    settle(clock);
    // Drops the calls made during the start, so the checks below see only later ones; 6,000 ms
    // covers at least one 5 s position poll.
    host.clear();
    settle(clock, 6000);
    EXPECT_TRUE(host.callsOf(QStringLiteral("seekTo")).empty());
    EXPECT_TRUE(host.callsOf(QStringLiteral("seekToInitialPosition")).empty());
}

INSTANTIATE_TEST_SUITE_P(Tracking, Restore, testing::Values(true, false), [](const testing::TestParamInfo<bool>& row) {
    return std::string(row.param ? "MasterWindow" : "ClientWindow");
});

}  // namespace
}  // namespace korvid::test
