/*
 * Exercises the watch history from progress reports through to the text in the preferences, and
 * the separate per-title resume positions. A report updates the in-memory item, then writes either
 * the full list under kHistoryKey or a small checkpoint under kProgressKey; hasPendingChanges() is
 * true while a checkpoint is newer than the list. Tests that start from stored text write it first
 * and then call initialize(), which loads it. The fixture's clock supplies the timestamps that
 * order reports and settle merges between windows.
 */
#include "app/foundation/watch_history.h"

#include "app/foundation/util/vod_progress.h"
#include "tests/support/case_names.h"
#include "tests/foundation/prefs_window.h"
#include "tests/foundation/stdout_capture.h"

namespace korvid {
namespace {

using test::PrefsWindowTest;

// Adds history shortcuts to the preferences fixture, which supplies the clock, the store and the
// window's prefs and globals.
class WatchHistoryTest : public PrefsWindowTest {
protected:
    WatchHistoryManager& history() { return globals->watchHistory(); }
    // Parses the full list as saved, so it lags behind items() while only a checkpoint has been
    // written.
    Json storedHistory() const { return Json::parse(utf8(prefs.getString(WatchHistoryManager::kHistoryKey))); }
    QString storedHistoryText() const { return store.snapshot().at(WatchHistoryManager::kHistoryKey).string(); }
    // Reports a movie at `progress` without any significant change.
    void report(qint64 progress)
    {
        MovieHistoryUpdate update;
        update.progressMs = progress;
        history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Heat"), std::nullopt, update);
    }
};

TEST_F(WatchHistoryTest, EmptyStoreLoadsAnEmptyHistory)
{
    history().initialize();
    EXPECT_TRUE(history().items().empty());
    // A series with no entries gives a null pointer, so callers must check before use.
    EXPECT_EQ(history().getLatestUnwatchedEpisode(QStringLiteral("Home"), QStringLiteral("Show")), nullptr);
}

// Small steps alternate between checkpoints and full saves, never a full save per report.
TEST_F(WatchHistoryTest, CheckpointAfterTenSecondsThenFullListOnTheNextReport)
{
    // The sequence matters, since each report is judged against what the earlier ones left behind:
    // the last checkpointed position and the pending flag.
    history().initialize();
    report(0);  // new item: full save
    ASSERT_EQ(history().items().size(), 1u);
    report(50'000);  // first checkpoint for this item (key differs from none)
    EXPECT_TRUE(history().hasPendingChanges());
    report(50'001);  // pending: full list
    EXPECT_FALSE(history().hasPendingChanges());
    EXPECT_EQ(storedHistory()[0]["progressMs"], 50'001);

    // Snapshot of everything stored, so the comparison below catches a write under any key, not
    // just the list.
    const auto before = stored();
    report(50'000 + 9'999);
    EXPECT_EQ(stored(), before) << "under 10 s since the checkpoint: nothing written";
    EXPECT_FALSE(history().hasPendingChanges());

    // Moves the clock so that the checkpoint must carry the time of this report and not that of an
    // earlier one.
    clock.advance(5);
    // Distance is measured from the last checkpoint at 50,000, not from the list saved at 50,001:
    // the first gives exactly 10,000 and triggers, the second would give 9,999 and write nothing.
    report(50'000 + 10'000);
    EXPECT_TRUE(history().hasPendingChanges());
    const Json checkpoint = Json::parse(utf8(prefs.getString(WatchHistoryManager::kProgressKey)));
    EXPECT_EQ(checkpoint.dump(),
              Json({{"itemKey", "Home:Heat"}, {"progressMs", 60'000}, {"timestamp", clock.nowMs()}}).dump());
    EXPECT_EQ(storedHistory()[0]["progressMs"], 50'001) << "a checkpoint does not write the list";

    report(60'001);
    EXPECT_FALSE(history().hasPendingChanges());
    EXPECT_EQ(storedHistory()[0]["progressMs"], 60'001);

    report(60'000 - 10'000);  // 10 s back from the last checkpoint also counts
    EXPECT_TRUE(history().hasPendingChanges());
}

// The display title pads season and episode to two digits, S01E05, while the key does not, S1E5.
// Checkpoints name their item by that key, so the two forms must not be mixed. Padding is a
// minimum: episode 123 stays E123.
TEST_F(WatchHistoryTest, EpisodeWithoutTitleIsNamedByItsNumbersAndKeyedShort)
{
    history().updateEpisodeHistory(QStringLiteral("Home"), QStringLiteral("Show"), 1, 5, std::nullopt, 0, false);
    // The lower-case "show" finds entries reported as "Show": series titles are looked up without
    // regard to case.
    const auto episodes = history().getSeriesHistory(QStringLiteral("Home"), QStringLiteral("show"));
    ASSERT_EQ(episodes.size(), 1u);
    EXPECT_EQ(episodes[0]->title, QStringLiteral("S01E05"));
    EXPECT_EQ(WatchHistoryManager::itemKey(QStringLiteral("Home"), QStringLiteral("Show"), 1, 5),
              QStringLiteral("Home:Show:S1E5"));
    EXPECT_EQ(EpisodeWatchHistoryItem(QStringLiteral("S"), {}, {}, 2, 123, std::nullopt, {}, {}, 0, false, 0).title,
              QStringLiteral("S02E123"));

    // The episode exists since the first call and has no checkpoint yet, so this report writes one
    // instead of the full list.
    history().updateEpisodeHistory(QStringLiteral("Home"), QStringLiteral("Show"), 1, 5, std::nullopt, 20'000, false);
    const Json checkpoint = Json::parse(utf8(prefs.getString(WatchHistoryManager::kProgressKey)));
    EXPECT_EQ(checkpoint["itemKey"], "Home:Show:S1E5");
}

// One progress report for an episode, with the values handed to updateEpisodeHistory.
struct EpisodeState {
    qint64 episode;
    bool watched;
    qint64 progress;
};

struct LatestCase {
    const char* name;
    std::vector<EpisodeState> episodes;  // all of season 1, in insertion order
    qint64 expected;                     // episode number, 0 for none
};

// The base fixture is already a GoogleTest test class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second testing::Test base.
class WatchHistoryLatest : public WatchHistoryTest, public testing::WithParamInterface<LatestCase> {};

TEST_P(WatchHistoryLatest, PicksTheEpisodeToOfferNext)
{
    // Reports follow the table's order, which lets a row insert episodes out of sequence and show
    // that the choice goes by number.
    for (const EpisodeState& e : GetParam().episodes) {
        history().updateEpisodeHistory(QStringLiteral("Home"), QStringLiteral("Show"), 1, e.episode, std::nullopt,
                                       e.progress, e.watched);
    }
    const auto latest = history().getLatestUnwatchedEpisode(QStringLiteral("Home"), QStringLiteral("SHOW"));
    if (GetParam().expected == 0) {
        EXPECT_EQ(latest, nullptr);
    } else {
        // An assertion, not an expectation, because the next line dereferences the pointer.
        ASSERT_NE(latest, nullptr);
        EXPECT_EQ(latest->episodeNumber, GetParam().expected);
    }
}

// The choice falls in steps: the lowest unwatched episode with no progress, then one that was
// started, then the highest watched one, then none. In the first row episode 2 is under way at
// 120,000 ms, yet untouched episode 3 is picked. In the third row episode 2 was inserted first and
// still wins as the highest number.
INSTANTIATE_TEST_SUITE_P(
    Series, WatchHistoryLatest,
    testing::Values(LatestCase{"UnstartedBeforeStarted", {{1, true, 0}, {2, false, 120'000}, {3, false, 0}}, 3},
                    LatestCase{"StartedWhenNoneUnstarted", {{3, false, 5}, {1, true, 0}}, 3},
                    LatestCase{"AllWatchedGivesTheLast", {{2, true, 0}, {1, true, 0}}, 2},
                    LatestCase{"SortedBeforeChoosing", {{4, false, 0}, {2, false, 0}}, 2},
                    LatestCase{"NoEpisodes", {}, 0}),
    test::CaseName());

TEST_F(WatchHistoryTest, MovieMatchesByImdbThenTitleIgnoringCaseAndTakesTheNewCase)
{
    MovieHistoryUpdate first;
    first.imdbId = QStringLiteral("tt1");
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("the matrix"), 1999, first);
    MovieHistoryUpdate unknownId;
    unknownId.imdbId = QStringLiteral("tt-unknown");
    unknownId.watched = true;
    // The new imdbId matches no item, so the title decides, ignoring case. The found item takes
    // the new title spelling and id, but an absent year does not erase the stored 1999.
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("The Matrix"), std::nullopt, unknownId);
    ASSERT_EQ(history().items().size(), 1u);
    const auto movie = history().getMovieHistory(QStringLiteral("Home"), QStringLiteral("THE MATRIX"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->title, QStringLiteral("The Matrix"));
    EXPECT_EQ(movie->imdbId, QStringLiteral("tt-unknown"));
    EXPECT_EQ(movie->year, 1999);
    EXPECT_TRUE(movie->watched);
    EXPECT_EQ(storedHistory()[0]["watched"], true) << "a changed watched flag is saved at once";
    // The provider is part of the identity: the same title under another provider is a different
    // item.
    EXPECT_EQ(history().getMovieHistory(QStringLiteral("Other"), QStringLiteral("The Matrix")), nullptr);
}

TEST_F(WatchHistoryTest, StoredFormKeepsKeyOrderAndBaseItemsRoundTrip)
{
    // The type "clip" is neither movie nor episode, so the element loads as a base item. It must
    // be stored before initialize() reads the key.
    prefs.setString(WatchHistoryManager::kHistoryKey,
                    QStringLiteral(R"([{"title":"Odd","imdbId":null,"tmdbId":null,"providerName":"Home",)"
                                   R"("lastWatchedTimestamp":5,"watched":false,"progressMs":0,"type":"clip"}])"));
    history().initialize();
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Odd"), 2001);  // base items never match
    ASSERT_EQ(history().items().size(), 2u);
    const Json list = storedHistory();
    // The input had eight keys; type is the one not written back for a base item.
    EXPECT_EQ(list[0].size(), 7u) << "a base item is written back with the seven base keys";
    // Key order is part of the stored format, so the keys are collected in the order they appear
    // and compared as a sequence.
    std::vector<std::string> keys;
    for (const auto& item : list[1].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "imdbId", "tmdbId", "providerName", "lastWatchedTimestamp",
                                              "watched", "progressMs", "type", "movieId", "year"}));
}

// One unreadable element costs only itself, and the unreadable text is kept aside before it is overwritten.
TEST_F(WatchHistoryTest, UnreadableElementIsSkippedAndTheTextKeptAside)
{
    // The first element lacks lastWatchedTimestamp and cannot be read; the second has it and
    // loads.
    const QString text =
        QStringLiteral(R"([{"title":"Heat","providerName":"Home","type":"movie"},)"
                       R"({"title":"Alien","providerName":"Home","lastWatchedTimestamp":7,"type":"movie"}])");
    prefs.setString(WatchHistoryManager::kHistoryKey, text);
    history().initialize();
    ASSERT_EQ(history().items().size(), 1u);
    EXPECT_EQ(history().items()[0]->title, QStringLiteral("Alien"));

    // Fixes the wall time that goes into the name of the set-aside key. It is set after
    // initialize() and still appears there, so the copy is made by the first save, not by the
    // load.
    clock.setWallMs(1'800'000'000'000);
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Up"), 2009);
    EXPECT_EQ(prefs.getString(WatchHistoryManager::kHistoryKey + QStringLiteral(".bad-1800000000000")), text);
    // Alien and the new Up; the unreadable Heat element lives on only in the set-aside text.
    EXPECT_EQ(storedHistory().size(), 2u);
}

TEST_F(WatchHistoryTest, UnparsableTextLoadsEmptyAndIsKeptAside)
{
    prefs.setString(WatchHistoryManager::kHistoryKey, QStringLiteral("[{broken"));
    history().initialize();
    EXPECT_TRUE(history().items().empty());
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Up"), 2009);
    bool keptAside = false;
    // The wall time is not pinned here, so the key is found by its prefix, and its value must be
    // the broken text unchanged.
    for (const QString& key : prefs.keys()) {
        keptAside |= key.startsWith(QStringLiteral("korv_watch_history.bad-")) &&
                     prefs.getString(key) == QStringLiteral("[{broken");
    }
    EXPECT_TRUE(keptAside);
}

// Two windows loaded the same history; each save keeps what the other added, and per item the later report wins.
TEST_F(WatchHistoryTest, WindowsMergeTheirSavesPerItem)
{
    history().initialize();
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Heat"), 1995);

    // A second window: its own Preferences and Globals over the same store and clock. It loads
    // after Heat was saved, so both windows start from the same list.
    glaze::Preferences otherPrefs(store);
    Globals other(clock, otherPrefs);
    other.watchHistory().initialize();

    // Gives the other window's report a later timestamp, which is what lets its version of Heat
    // win the merge.
    clock.advance(1000);
    MovieHistoryUpdate watched;
    watched.watched = true;
    other.watchHistory().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Heat"), 1995, watched);
    other.watchHistory().updateEpisodeHistory(QStringLiteral("Home"), QStringLiteral("Show"), 1, 1, std::nullopt, 0,
                                              false);
    clock.advance(1000);
    // This window still holds Heat as unwatched and knows nothing of Show. Writing its own list as
    // it stands would lose both changes, so the save has to merge with the stored list first.
    history().updateMovieHistory(QStringLiteral("Home"), QStringLiteral("Alien"), 1979);

    const Json list = storedHistory();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["title"], "Heat");
    EXPECT_EQ(list[0]["watched"], true) << "the other window's later report of Heat wins";
    EXPECT_EQ(list[1]["seriesTitle"], "Show");
    // Items already stored keep their places and the newly added one goes to the end.
    EXPECT_EQ(list[2]["title"], "Alien");
    EXPECT_EQ(history().items().size(), 3u) << "the saving window takes the merged list";
}

struct ProgressKeyCase {
    const char* name;
    const char* type;
    const char* title;
    const char* suffix;  // null: none
    const char* key;
};

class VodProgressKey : public testing::TestWithParam<ProgressKeyCase> {};

TEST_P(VodProgressKey, KeepsTheStoredPatternLiterally)
{
    const ProgressKeyCase& c = GetParam();
    // Null and empty differ: a null pointer becomes no suffix at all, while "" becomes a present
    // but empty one, which still adds its underscore.
    const std::optional<QString> suffix = c.suffix ? std::optional(QString::fromUtf8(c.suffix)) : std::nullopt;
    EXPECT_EQ(util::getVodProgressKey(QString::fromUtf8(c.type), QString::fromUtf8(c.title), suffix),
              QString::fromUtf8(c.key));
}

// Only the title is lowered; type and suffix keep their case. The replaced pattern is a literal
// backslash followed by the letter s, repeated or not: "A\ssB" becomes "a_b", with one underscore
// for the whole run. Real spaces and tabs stay in the key. Changing any of this would orphan
// positions already saved under the old keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, VodProgressKey,
    testing::Values(ProgressKeyCase{"SpacesKeptAndLowered", "movie", "The Matrix", nullptr,
                                    "vod_progress_movie_the matrix"},
                    ProgressKeyCase{"SuffixKeepsItsCase", "series", "Pilot", "S1E2", "vod_progress_series_pilot_S1E2"},
                    ProgressKeyCase{"TypeKeepsItsCase", "Movie", "X", nullptr, "vod_progress_Movie_x"},
                    ProgressKeyCase{"BackslashAndEsses", "movie", "A\\ssB", nullptr, "vod_progress_movie_a_b"},
                    ProgressKeyCase{"WhitespaceIsNotThePattern", "movie", "A \tB", nullptr, "vod_progress_movie_a \tb"},
                    ProgressKeyCase{"EmptySuffixStillAddsUnderscore", "series", "P", "", "vod_progress_series_p_"}),
    test::CaseName());

TEST_F(WatchHistoryTest, ResumePositionsSaveZeroAndClear)
{
    const QString title = QStringLiteral("The Matrix");
    // A title never saved reads as 0, the same as a saved 0, so only the presence of the key tells
    // them apart.
    EXPECT_EQ(util::getVodProgress(*globals, QStringLiteral("movie"), title), 0);
    util::saveVodProgress(*globals, QStringLiteral("movie"), title, std::nullopt, 81'000);
    EXPECT_EQ(stored().at(QStringLiteral("vod_progress_movie_the matrix")), glaze::Value(81'000));
    EXPECT_EQ(util::getVodProgress(*globals, QStringLiteral("movie"), title), 81'000);
    util::saveVodProgress(*globals, QStringLiteral("movie"), title, std::nullopt, 0);
    EXPECT_TRUE(stored().contains(QStringLiteral("vod_progress_movie_the matrix"))) << "saving 0 keeps the key";
    // Clearing removes the key itself, unlike saving 0, though both read back as 0 afterwards.
    util::clearVodProgress(*globals, QStringLiteral("movie"), title);
    EXPECT_FALSE(stored().contains(QStringLiteral("vod_progress_movie_the matrix")));
    EXPECT_EQ(util::getVodProgress(*globals, QStringLiteral("movie"), title), 0);
}

}  // namespace
}  // namespace korvid
