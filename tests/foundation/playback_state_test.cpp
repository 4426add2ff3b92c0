/*
 * Checks how the playback record moves between memory, the preferences and the shared globals. A
 * save writes the record both as one JSON text and as single-value keys; a load takes the JSON
 * text if it is usable, otherwise the single keys, and passes the result on to the globals.
 * Smaller updates write their own keys and patch the matching fields of the JSON text already
 * stored. The base fixture supplies the preferences, globals and clock, so a test can save, alter
 * what is stored and load again.
 */
#include "app/foundation/playback_state.h"

#include "tests/support/case_names.h"
#include "tests/foundation/prefs_window.h"
#include "tests/foundation/stdout_capture.h"

namespace korvid {
namespace {

using test::PrefsWindowTest;

// A filled-in series episode for round trips. requireLocalProxy, isPlex and lastUpdateTime keep
// their defaults; a save then stamps lastUpdateTime. The three list indices 3, 4 and 5 differ from
// one another, so a mix-up between them shows.
PlaybackState episodeRecord()
{
    PlaybackState s;
    s.url = QStringLiteral("http://srv/series/u/p/901.mkv");
    s.positionMs = 61'000;
    s.isLiveStream = false;
    s.providerName = QStringLiteral("Home");
    s.categoryIndex = QStringLiteral("12");
    s.categoryName = QStringLiteral("Drama");
    s.streamId = 901;
    s.seriesId = QStringLiteral("77");
    s.vodStreamId = QStringLiteral("901");
    s.streamName = QStringLiteral("Pilot");
    s.streamIcon = QStringLiteral("http://img/p.png");
    s.upstreamUrl = QStringLiteral("http://origin/901.mkv");
    s.requireAuthHeaders = true;
    s.playbackHeaderOverrides.insertOrAssign(QStringLiteral("X-A"), QStringLiteral("1"));
    s.seriesName = QStringLiteral("Show");
    s.seriesYear = QStringLiteral("2020");
    s.listType = ListType::Series;
    s.seriesSeasonNum = 1;
    s.seriesEpisodeNum = 2;
    s.topListIndex = 3;
    s.categoryListIndex = 4;
    s.channelListIndex = 5;
    s.wasPlaying = true;
    return s;
}

class PlaybackStateTest : public PrefsWindowTest {
protected:
    // Parses the stored text anew on each call, so changing the returned object does not touch the
    // preferences until it is written back. The stored text has to be valid JSON; the tests on
    // broken text read the string itself.
    Json storedJson() const { return Json::parse(utf8(prefs.getString(PlaybackState::kJsonKey))); }
};

TEST_F(PlaybackStateTest, FreshStoreLoadsDefaultsAsLiveWithoutSeek)
{
    // Old values are put in both the globals and the record, so the test shows that a load from an
    // empty store overwrites them rather than leaving them.
    globals->initialSeekPositionMs = 5000;
    PlaybackState state;
    state.streamName = QStringLiteral("stale");
    test::StdoutCapture out;
    state.loadFromPrefs(*globals);
    EXPECT_EQ(state, PlaybackState());
    EXPECT_TRUE(state.isLiveStream);
    EXPECT_EQ(globals->initialSeekPositionMs, 0);
    EXPECT_TRUE(out.take().contains(QStringLiteral("PlaybackState: Loaded from individual prefs:")));
}

TEST_F(PlaybackStateTest, FullSaveWritesJsonInKeyOrderAndTwentyKeysAndLoadsBack)
{
    // A known wall time makes the stamp written by the save exact; the final 123 shows that
    // milliseconds are kept.
    clock.setWallMs(1'750'000'000'123);
    PlaybackState saved = episodeRecord();
    {
        // The inner scope ends this capture before the next one is made further down.
        test::StdoutCapture out;
        saved.saveToPrefs(*globals);
        const QString printed = out.take();
        EXPECT_FALSE(printed.contains(QStringLiteral("/u/p/"))) << "addresses never reach the log";
    }
    // Saving changes the record as well as the store. The comparison with the loaded record below
    // relies on this, because the stamp is stored too.
    EXPECT_EQ(saved.lastUpdateTime, 1'750'000'000'123);

    std::vector<std::string> keys;
    const Json json = storedJson();
    for (const auto& item : json.items())
        keys.push_back(item.key());
    // The order of the keys is checked, not just their presence. requireLocalProxy is written
    // although it has its default value, while isPlex is missing because the flag is not set.
    EXPECT_EQ(keys, (std::vector<std::string>{"url",
                                              "positionMs",
                                              "isLiveStream",
                                              "providerName",
                                              "categoryIndex",
                                              "categoryName",
                                              "streamId",
                                              "seriesId",
                                              "vodStreamId",
                                              "lastUpdateTime",
                                              "streamName",
                                              "streamIcon",
                                              "upstreamUrl",
                                              "requireLocalProxy",
                                              "requireAuthHeaders",
                                              "playbackHeaderOverrides",
                                              "listType",
                                              "seriesSeasonNum",
                                              "seriesEpisodeNum",
                                              "topListIndex",
                                              "categoryListIndex",
                                              "channelListIndex",
                                              "wasPlaying",
                                              "seriesName",
                                              "seriesYear"}));
    for (const QString& key : PlaybackState::singleValueKeys())
        EXPECT_TRUE(stored().contains(key)) << key.toStdString();
    // The loop above takes its keys from the same function, so a key dropped there would go
    // unnoticed without this count.
    EXPECT_EQ(PlaybackState::singleValueKeys().size(), 20);
    EXPECT_EQ(stored().at(QStringLiteral("current_progress")), glaze::Value(61'000));

    // A second Preferences object over the same store, with its own Globals, so what it loads has
    // to come from the store and not from state left in the first pair.
    glaze::Preferences laterWindow(store);
    Globals later(clock, laterWindow);
    PlaybackState loaded;
    test::StdoutCapture out;
    loaded.loadFromPrefs(later);
    EXPECT_EQ(loaded, saved);
    // The load fills the globals too: the stored position becomes the initial seek, and a current
    // stream is built from the record, typed "series" for this episode.
    EXPECT_EQ(later.initialSeekPositionMs, 61'000);
    ASSERT_TRUE(later.currentStream.has_value());
    EXPECT_EQ(later.currentStream->name, QStringLiteral("Pilot"));
    EXPECT_EQ(later.currentStream->streamType, QStringLiteral("series"));
    EXPECT_EQ(later.currentSeasonNum, 1);
    EXPECT_EQ(later.lastWatchedSeriesName, QStringLiteral("Show"));
}

struct StoredListTypeCase {
    const char* name;
    const char* stored;
    std::optional<ListType> loaded;
    // What a save after the load writes: the same text for a known type, empty text for an unknown
    // one.
    const char* savedAgain;
};

// The parameter comes through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would add that base a second time.
class PlaybackStateStoredListType : public PlaybackStateTest, public testing::WithParamInterface<StoredListTypeCase> {};

// Preference files written before keep loading; a list type no version wrote loads as none with the rest intact.
TEST_P(PlaybackStateStoredListType, LoadsAndSavesTheSameText)
{
    const StoredListTypeCase& c = GetParam();
    Json json = episodeRecord().toJson();
    // Only this field is altered in an otherwise complete record, so the check on streamName shows
    // whether a bad list type spoils more than itself.
    json["listType"] = c.stored;
    prefs.setString(PlaybackState::kJsonKey, qs(json.dump()));
    PlaybackState state;
    test::StdoutCapture out;
    state.loadFromPrefs(*globals);
    EXPECT_EQ(state.listType, c.loaded);
    EXPECT_EQ(state.streamName, QStringLiteral("Pilot"));
    EXPECT_EQ(globals->lastListType, c.loaded);
    state.saveToPrefs(*globals);
    // After the save the JSON text and the single key must agree, since a later load may use
    // either. For "films" both end up empty.
    EXPECT_EQ(storedJson()["listType"], c.savedAgain);
    EXPECT_EQ(prefs.getString(QStringLiteral("last_list_type")), QString::fromUtf8(c.savedAgain));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackStateStoredListType,
                         testing::Values(StoredListTypeCase{"LiveTv", "tv", ListType::Tv, "tv"},
                                         StoredListTypeCase{"Movies", "vods", ListType::Movies, "vods"},
                                         StoredListTypeCase{"Series", "series", ListType::Series, "series"},
                                         StoredListTypeCase{"Empty", "", std::nullopt, ""},
                                         StoredListTypeCase{"Unknown", "films", std::nullopt, ""}),
                         test::CaseName());

struct BadJsonCase {
    const char* name;
    const char* text;
};

class PlaybackStateBadJson : public PlaybackStateTest, public testing::WithParamInterface<BadJsonCase> {};

// Whatever is wrong with the JSON text, the single-value keys give the record.
TEST_P(PlaybackStateBadJson, FallsBackToSingleValueKeys)
{
    // The StreamIdAsText row also has a readable streamName, "json". The expected name is still
    // "From keys", so nothing from a rejected JSON text may remain in the record.
    prefs.setString(PlaybackState::kJsonKey, QString::fromUtf8(GetParam().text));
    prefs.setString(QStringLiteral("stream_name"), QStringLiteral("From keys"));
    prefs.setInt(QStringLiteral("current_progress"), 4200);
    // The default is live, so a key that was not read would leave this true and fail the check
    // below.
    prefs.setBool(QStringLiteral("current_live_stream"), false);
    PlaybackState state;
    test::StdoutCapture out;
    state.loadFromPrefs(*globals);
    EXPECT_EQ(state.streamName, QStringLiteral("From keys"));
    EXPECT_EQ(state.positionMs, 4200);
    EXPECT_FALSE(state.isLiveStream);
    EXPECT_TRUE(out.take().contains(QStringLiteral("PlaybackState: Error loading from JSON: ")));
}

// "{broken" does not parse at all; the other rows parse but have the wrong shape: text for a
// number, an array for the object, a fraction for whole milliseconds, a number as a header value.
// One such field rejects the whole JSON text.
INSTANTIATE_TEST_SUITE_P(Texts, PlaybackStateBadJson,
                         testing::Values(BadJsonCase{"StreamIdAsText", R"({"streamId":"12","streamName":"json"})"},
                                         BadJsonCase{"NotJson", "{broken"}, BadJsonCase{"AnArray", "[1,2]"},
                                         BadJsonCase{"RealPosition", R"({"positionMs":1.5})"},
                                         BadJsonCase{"HeaderOverrideNotText",
                                                     R"({"playbackHeaderOverrides":{"a":1}})"}),
                         test::CaseName());

struct SeriesIdCase {
    const char* name;
    const char* json;  // null: stored as the single-value key instead
    // Used only in rows where json is null; the others leave it empty.
    glaze::Value single;
    const char* expected;
};

class PlaybackStateSeriesId : public PlaybackStateTest, public testing::WithParamInterface<SeriesIdCase> {};

// Zero means no series, as text or as a number in the JSON and as text under the single key. Other
// numbers become text, 42 giving "42", and a JSON null gives empty text.
TEST_P(PlaybackStateSeriesId, ZeroLoadsAsEmpty)
{
    if (GetParam().json) {
        prefs.setString(PlaybackState::kJsonKey, QString::fromUtf8(GetParam().json));
    } else {
        // No JSON text is stored in this branch, so the load goes through the single-value keys.
        prefs.set(QStringLiteral("last_series_id"), GetParam().single);
    }
    PlaybackState state;
    test::StdoutCapture out;
    state.loadFromPrefs(*globals);
    EXPECT_EQ(state.seriesId, QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Values, PlaybackStateSeriesId,
                         testing::Values(SeriesIdCase{"JsonTextZero", R"({"seriesId":"0"})", {}, ""},
                                         SeriesIdCase{"JsonNumberZero", R"({"seriesId":0})", {}, ""},
                                         SeriesIdCase{"JsonNumber", R"({"seriesId":42})", {}, "42"},
                                         SeriesIdCase{"JsonNull", R"({"seriesId":null})", {}, ""},
                                         SeriesIdCase{"KeyTextZero", nullptr, glaze::Value(QStringLiteral("0")), ""},
                                         SeriesIdCase{"KeyText", nullptr, glaze::Value(QStringLiteral("17")), "17"}),
                         test::CaseName());

// One mistyped single-value key costs only its own field.
TEST_F(PlaybackStateTest, MistypedSingleKeyTakesItsDefaultAndTheRestLoads)
{
    // Mistyped values are not converted: "12s" is not read as 12, and the number 5 below does not
    // become the name "5". Each falls back to its field's default.
    prefs.setString(QStringLiteral("current_progress"), QStringLiteral("12s"));
    prefs.setInt(QStringLiteral("stream_name"), 5);
    prefs.setInt(QStringLiteral("current_stream_id"), 31);
    prefs.setString(QStringLiteral("series_name"), QStringLiteral("Kept"));
    PlaybackState state;
    test::StdoutCapture out;
    state.loadFromPrefs(*globals);
    EXPECT_EQ(state.positionMs, 0);
    EXPECT_EQ(state.streamName, QString());
    EXPECT_EQ(state.streamId, 31);
    EXPECT_EQ(state.seriesName, QStringLiteral("Kept"));
    EXPECT_TRUE(out.take().contains(QStringLiteral("\"current_progress\" holds a value of another type")));
}

class PlaybackStatePositionNoOp : public PlaybackStateTest, public testing::WithParamInterface<qint64> {};

TEST_P(PlaybackStatePositionNoOp, WritesNothing)
{
    PlaybackState state = episodeRecord();
    // Equal to one of the parameters, which makes that row an update to the position already held.
    state.positionMs = 3000;
    {
        test::StdoutCapture out;
        state.saveToPrefs(*globals);
    }
    const auto before = stored();
    const PlaybackState unchanged = state;
    // Time moves on so that an unwanted write would also change the time stamp and show in the
    // comparisons.
    clock.advance(1000);
    state.updatePosition(*globals, GetParam());
    // Zero, negative and unchanged positions must leave both the store and the record as they
    // were, time stamp included.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(state, unchanged);
}

// The parameter is a bare number, so it needs its own naming function: a test name may not contain
// the minus sign of -5.
INSTANTIATE_TEST_SUITE_P(Positions, PlaybackStatePositionNoOp, testing::Values(0, -5, 3000),
                         [](const testing::TestParamInfo<qint64>& position) {
                             return position.param == 0  ? std::string("Zero")
                                    : position.param < 0 ? std::string("Negative")
                                                         : std::string("Unchanged");
                         });

TEST_F(PlaybackStateTest, APlexItemIsStoredWithItsFlagAndWithoutItsToken)
{
    PlaybackState state = episodeRecord();
    state.isPlex = true;
    // The token sits in three places, the query of both addresses and a header override, and none
    // of them may carry it into the store.
    state.url = QStringLiteral("http://10.0.0.5:32400/library/parts/7/file.mkv?X-Plex-Token=secret-1&a=b");
    state.upstreamUrl = state.url;
    state.playbackHeaderOverrides.insertOrAssign(QStringLiteral("X-Plex-Token"), QStringLiteral("secret-1"));
    {
        test::StdoutCapture out;
        state.saveToPrefs(*globals);
    }
    // The address is stored in the JSON text and under its own key, so both are searched.
    const QString stored = prefs.getString(PlaybackState::kJsonKey) + prefs.getString(QStringLiteral("current_url"));
    EXPECT_FALSE(stored.contains(u"secret-1"));
    EXPECT_EQ(storedJson()["isPlex"], true);
    // Only the token parameter is cut out. The one after it stays and now follows the question
    // mark directly.
    EXPECT_EQ(storedJson()["url"], "http://10.0.0.5:32400/library/parts/7/file.mkv?a=b");

    PlaybackState loaded;
    {
        test::StdoutCapture out;
        loaded.loadFromPrefs(*globals);
    }
    EXPECT_TRUE(loaded.isPlex);
    EXPECT_EQ(loaded.playbackHeaderOverrides.find(QStringLiteral("X-Plex-Token")), nullptr);

    // Absent means not Plex, as in every record written before the flag existed.
    state.isPlex = false;
    {
        test::StdoutCapture out;
        state.saveToPrefs(*globals);
        // The record still has isPlex set from the first load, so this load must actively reset it
        // when the key is absent.
        loaded.loadFromPrefs(*globals);
    }
    EXPECT_FALSE(storedJson().contains("isPlex"));
    EXPECT_FALSE(loaded.isPlex);
}

TEST_F(PlaybackStateTest, UpdatePositionWritesKeyAndPatchesJson)
{
    PlaybackState state = episodeRecord();
    {
        test::StdoutCapture out;
        state.saveToPrefs(*globals);
    }
    // Without this step the stamps of the save and of the update would be equal, and the time
    // checks below would prove nothing.
    clock.advance(2500);
    // Three places change together: the single key, two fields of the stored JSON text and the
    // record in memory.
    state.updatePosition(*globals, 99'000);
    EXPECT_EQ(prefs.getInt(QStringLiteral("current_progress")), 99'000);
    EXPECT_EQ(storedJson()["positionMs"], 99'000);
    EXPECT_EQ(storedJson()["lastUpdateTime"], clock.nowMs());
    EXPECT_EQ(state.lastUpdateTime, clock.nowMs());
}

TEST_F(PlaybackStateTest, NavigationIndicesWriteAllThreeKeysAndPatchOnlyTheGivenOne)
{
    PlaybackState state = episodeRecord();  // 3, 4, 5
    {
        test::StdoutCapture out;
        state.saveToPrefs(*globals);
    }
    // Another writer left other values in the JSON text: only the given index may be patched.
    Json j = storedJson();
    // 70 and 71 differ from the record's 3 and 5, so an update that rewrote all the indices from
    // the record would be caught.
    j["topListIndex"] = 70;
    j["channelListIndex"] = 71;
    prefs.setString(PlaybackState::kJsonKey, qs(j.dump()));
    // The save has already written these keys. Removing them shows that the update writes all
    // three itself.
    for (const char* key : {"top_list_index", "category_list_index", "channel_list_index"}) {
        prefs.remove(QString::fromUtf8(key));
    }

    test::StdoutCapture out;
    // -1 leaves an index as it is, so 3, 4, 5 becomes 3, 5, 5.
    state.updateNavigationIndices(*globals, -1, 5, -1);
    EXPECT_EQ(state.topListIndex, 3);
    EXPECT_EQ(state.categoryListIndex, 5);
    EXPECT_EQ(state.channelListIndex, 5);
    // The fallback -9 matches no expected value, so a missing key cannot pass.
    EXPECT_EQ(prefs.getInt(QStringLiteral("top_list_index"), -9), 3);
    EXPECT_EQ(prefs.getInt(QStringLiteral("category_list_index"), -9), 5);
    EXPECT_EQ(prefs.getInt(QStringLiteral("channel_list_index"), -9), 5);
    EXPECT_EQ(storedJson()["topListIndex"], 70);
    EXPECT_EQ(storedJson()["categoryListIndex"], 5);
    EXPECT_EQ(storedJson()["channelListIndex"], 71);
    EXPECT_TRUE(out.take().contains(QStringLiteral("PlaybackState: Updated navigation indices - top: 3")));
}

TEST_F(PlaybackStateTest, PatchWithoutStoredJsonOrWithBrokenJsonLeavesTheText)
{
    PlaybackState state;
    // With no JSON text to patch, the update must not create one: a text holding just this field
    // would be loaded in place of the fuller single-value keys.
    state.savePlayingState(*globals, true);
    EXPECT_FALSE(prefs.contains(PlaybackState::kJsonKey));
    EXPECT_TRUE(prefs.getBool(QStringLiteral("was_playing")));

    // Valid JSON but not an object, so the patch fails. The text stays as it was, the error is
    // logged and the single key is still written.
    prefs.setString(PlaybackState::kJsonKey, QStringLiteral("[]"));
    test::StdoutCapture out;
    state.savePlayingState(*globals, false);
    EXPECT_EQ(prefs.getString(PlaybackState::kJsonKey), QStringLiteral("[]"));
    // The fallback is true, so this passes only if false was really stored.
    EXPECT_FALSE(prefs.getBool(QStringLiteral("was_playing"), true));
    EXPECT_TRUE(out.take().contains(QStringLiteral("PlaybackState: Error updating playing state in JSON: ")));
}

TEST_F(PlaybackStateTest, ClearResetsAndRemovesEveryKey)
{
    PlaybackState state = episodeRecord();
    {
        test::StdoutCapture out;
        state.saveToPrefs(*globals);
    }
    // A key outside the record shows that clearing removes the record's own keys rather than
    // emptying the store; it is the one entry counted below.
    prefs.setString(QStringLiteral("unrelated"), QStringLiteral("stays"));
    test::StdoutCapture out;
    state.clear(*globals);
    EXPECT_EQ(state, PlaybackState());
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(out.take().contains(QStringLiteral("PlaybackState: Cleared playback state")));
}

// The name sources stand in the order they are tried: the record's own name, the current stream's
// name, the address, then a fixed text.
struct DisplayNameCase {
    const char* name;
    const char* streamName;
    const char* currentStreamName;  // null: no current stream
    const char* url;
    bool live;
    const char* expected;
};

class PlaybackStateDisplayName : public PlaybackStateTest, public testing::WithParamInterface<DisplayNameCase> {};

TEST_P(PlaybackStateDisplayName, PicksTheFirstNameThatExists)
{
    const DisplayNameCase& c = GetParam();
    PlaybackState state;
    state.streamName = QString::fromUtf8(c.streamName);
    state.url = QString::fromUtf8(c.url);
    state.isLiveStream = c.live;
    // A live record gets no list type, while the others count as movies and so end at "VOD
    // Content" when nothing gives a name.
    state.listType = c.live ? std::nullopt : std::optional(ListType::Movies);
    // Null leaves the current stream unset; empty text sets a stream with an empty name. The
    // EmptyCurrentName row shows that such a stream is passed over too.
    if (c.currentStreamName)
        globals->currentStream = XStream{QString::fromUtf8(c.currentStreamName)};
    EXPECT_EQ(state.displayName(*globals), QString::fromUtf8(c.expected));
}

// The last path segment loses its extension: "123.ts" gives "123", and "abc" stays whole. An
// address ending in a slash has an empty last segment, and that empty name is returned rather than
// "Live Stream".
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackStateDisplayName,
    testing::Values(DisplayNameCase{"StreamName", "Film", "Other", "http://a/1.ts", false, "Film"},
                    DisplayNameCase{"CurrentStream", "", "Other", "http://a/1.ts", false, "Other"},
                    DisplayNameCase{"LastSegment", "", nullptr, "http://srv/live/u/p/123.ts", true, "123"},
                    DisplayNameCase{"SegmentWithoutDot", "", nullptr, "http://srv/abc", true, "abc"},
                    DisplayNameCase{"TrailingSlash", "", nullptr, "http://srv/dir/", true, ""},
                    DisplayNameCase{"EmptyCurrentName", "", "", "", false, "VOD Content"},
                    DisplayNameCase{"Movie", "", nullptr, "", false, "VOD Content"},
                    DisplayNameCase{"Live", "", nullptr, "", true, "Live Stream"}),
    test::CaseName());

TEST_F(PlaybackStateTest, SyncKeepsAMatchingCurrentStreamAndReplacesAnother)
{
    PlaybackState movie;
    movie.isLiveStream = false;
    movie.listType = ListType::Movies;
    movie.vodStreamId = QStringLiteral("55");
    movie.streamName = QStringLiteral("Heat");
    // Name and id match the record, but the icon is something the record lacks. A stream rebuilt
    // from the record would lose it, so equality shows the existing one was kept.
    XStream current{QStringLiteral("Heat"), QStringLiteral("55")};
    current.streamIcon = QStringLiteral("http://img/kept.png");
    globals->currentStream = current;
    test::StdoutCapture out;
    movie.syncToGlobals(*globals);
    EXPECT_EQ(globals->currentStream, current);

    // The id is still 55; the changed name alone is enough for a replacement. The new stream takes
    // its icon from the record, which has none, so the old icon must not carry over.
    movie.streamName = QStringLiteral("Heat (1995)");
    movie.syncToGlobals(*globals);
    ASSERT_TRUE(globals->currentStream.has_value());
    EXPECT_EQ(globals->currentStream->name, QStringLiteral("Heat (1995)"));
    EXPECT_EQ(globals->currentStream->streamType, QStringLiteral("movie"));
    EXPECT_EQ(globals->currentStream->streamIcon, QString());
    EXPECT_EQ(globals->lastWatchedVodName, QStringLiteral("Heat (1995)"));
}

TEST_F(PlaybackStateTest, CaptureTakesGlobalsAndThePlayerFlag)
{
    globals->currentUrl = QStringLiteral("http://srv/movie/u/p/8.mp4");
    globals->currentLiveStream = false;
    globals->lastListType = ListType::Movies;
    globals->initialSeekPositionMs = 12'000;
    // "0" counts as no series, so the capture falls back to lastSeriesId and gives 66.
    globals->currentSeriesId = QStringLiteral("0");
    globals->lastSeriesId = QStringLiteral("66");
    globals->lastSeriesSeasonNum = 2;
    globals->currentStream = XStream{QStringLiteral("Alien"), QStringLiteral("8")};
    // Differs from the current stream's name "Alien", to show that the last watched title wins for
    // a movie.
    globals->lastWatchedVodName = QStringLiteral("Alien (Director's Cut)");
    PlaybackState state;
    state.listType = ListType::Movies;  // isVod is judged with the list type the record still holds
    // Set beforehand so that the check below proves the capture resets it.
    state.requireLocalProxy = true;
    {
        test::StdoutCapture out;
        state.captureFromGlobals(*globals);
    }
    EXPECT_FALSE(state.wasPlaying) << "no player: not playing";
    // Comes from initialSeekPositionMs in the globals.
    EXPECT_EQ(state.positionMs, 12'000);
    EXPECT_EQ(state.seriesId, QStringLiteral("66"));
    EXPECT_EQ(state.seriesSeasonNum, 2);
    // The test puts no episode number in the globals; the record then holds -1.
    EXPECT_EQ(state.seriesEpisodeNum, -1);
    EXPECT_EQ(state.streamName, QStringLiteral("Alien (Director's Cut)"));
    EXPECT_FALSE(state.requireLocalProxy);

    // The callback is optional: while unset, the capture records not playing; once set, its answer
    // is used.
    globals->playerIsPlaying = [] {
        return true;
    };
    test::StdoutCapture out;
    state.captureFromGlobals(*globals);
    EXPECT_TRUE(state.wasPlaying);
}

}  // namespace
}  // namespace korvid
