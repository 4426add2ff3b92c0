// Lists that every window of the process changes in part: one window's save must not drop what another window
// stored after the first one loaded its copy.
#include "app/filters/hidden_filters.h"
#include "app/foundation/channel_history.h"
#include "app/foundation/favorite_channels.h"
#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/foundation/stream_history.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace korvid {
namespace {

// The channel name follows the source: visit("A", 7) is the channel "A news" with stream id 7.
// Equal stream ids of two sources therefore still differ by name unless a test overwrites the
// name.
XChannelHistory visit(const QString& source, qint64 streamId)
{
    return XChannelHistory{source, QStringLiteral("1"), 1,
                           XChannel{source + QStringLiteral(" news"), streamId, {}, {}, {}, 0, 0, {}}};
}

// The title follows the stream id alone: play("A", "2") and play("B", "2") are both "Movie 2", so
// only the source tells the two entries apart. Stream ids are text here, while those of channels
// are numbers.
XStreamHistory play(const QString& source, const QString& streamId)
{
    XStream movie;
    movie.name = QStringLiteral("Movie ") + streamId;
    movie.streamId = streamId;
    movie.streamType = QStringLiteral("movie");
    return XStreamHistory{source, QString(), 1, movie, 0};
}

// One kind of shared list, as the parameter of TwoWindows: where it is stored, how a window
// changes it and how its stored form is read back. The three parts of a row must belong together,
// since the reader is given whatever the change wrote under the key.
struct ListCase {
    const char* name;
    QString key;
    // One window's change of the list for one source.
    void (*change)(Globals& window, const QString& source);
    // The sources the stored list has an entry of.
    QStringList (*sourcesIn)(const Json& stored);
};

// Stored filters are an object keyed by source. A source whose entry is empty hides nothing and
// does not count: {"A": ["x"], "B": []} gives just A.
QStringList filteredSources(const Json& stored)
{
    QStringList sources;
    for (const auto& [source, entry] : stored.items()) {
        if (!entry.empty())
            sources << qs(source);
    }
    return sources;
}

// Serves the channel history and the favourites, which both store a list of XChannelHistory. Order
// and repeats are kept, so an entry stored twice shows up as an extra name and fails the
// comparison.
QStringList visitedSources(const Json& stored)
{
    QStringList sources;
    for (const Json& entry : stored)
        sources << XChannelHistory::fromJson(entry).providerName;
    return sources;
}

// The counterpart of visitedSources for stream plays, whose entries have a type and reader of
// their own.
QStringList playedSources(const Json& stored)
{
    QStringList sources;
    for (const Json& entry : stored)
        sources << XStreamHistory::fromJson(entry).providerName;
    return sources;
}

// Saves a filter with one hidden category and no hidden channels, so for this source only the
// categories list gets something to count.
void hideCategory(Globals& window, const QString& source)
{
    filters::saveSourceFilters(window, source, {QStringLiteral("News of ") + source}, {});
}

// The reverse of hideCategory: the category list stays empty and the one hidden channel, 7, is
// filed under "1".
void hideChannel(Globals& window, const QString& source)
{
    filters::ChannelMap channels;
    channels.insertOrAssign(QStringLiteral("1"), {qint64{7}});
    filters::saveSourceFilters(window, source, {}, channels);
}

// The limit of 50 is far above the two entries the test makes, so an entry missing from the result
// was lost in saving and not trimmed. A second call for the same source replaces its earlier entry
// and moves it to the end.
void watchChannel(Globals& window, const QString& source)
{
    recordChannelVisit(window, visit(source, 1), 50);
}

// Both sources use stream id 1, so a list keyed by the id alone would keep only one of the two
// favourites.
void favoriteChannel(Globals& window, const QString& source)
{
    addFavorite(window, visit(source, 1));
}

// As with watchChannel, the limit of 50 keeps trimming out of the result, and the stream id is the
// same for both sources.
void playMovie(Globals& window, const QString& source)
{
    recordStreamPlay(window, play(source, QStringLiteral("1")), 50);
}

// Two windows of one process: each has its own Globals and its own Preferences, and both
// Preferences sit on the same store. What one window writes reaches the other only through that
// store.
class TwoWindows : public testing::TestWithParam<ListCase> {
protected:
    // The key's value in the file, once every change is written.
    Json onDisk(const QString& key)
    {
        // The file is read directly, so pending writes have to be flushed first or it could lag
        // behind the store. The checks are EXPECT and not ASSERT because a fatal assertion can
        // only be used in a function that returns void.
        EXPECT_TRUE(store.flush());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const Json all = Json::parse(file.readAll().toStdString());
        // The file maps each key to a string that itself holds JSON text, hence the second parse.
        // A key that is absent gives a null value, which the readers turn into an empty list of
        // sources.
        return all.contains(utf8(key)) ? Json::parse(all[utf8(key)].get<std::string>()) : Json();
    }

    // The order of these members matters: each is built from ones above it, the store from the
    // path, the preferences from the store and the windows from the clock and their preferences.
    // Destruction runs the other way, so the windows go before what they were built on.
    glaze::VirtualClock clock{1'700'000'000'000};
    const QString path = test::uniquePreferencesPath();
    glaze::PreferencesStore store{path};
    glaze::Preferences firstPrefs{store};
    glaze::Preferences secondPrefs{store};
    Globals first{clock, firstPrefs};
    Globals second{clock, secondPrefs};
};

// The second window was set up before A was stored and is not told to load again. Writing out just
// its own view would leave [B]; the save has to take in the stored list and give [A, B].
TEST_P(TwoWindows, EachChangingAnotherSourceKeepsBothChanges)
{
    const QStringList both{QStringLiteral("A"), QStringLiteral("B")};
    GetParam().change(first, QStringLiteral("A"));
    GetParam().change(second, QStringLiteral("B"));
    EXPECT_EQ(GetParam().sourcesIn(onDisk(GetParam().key)), both);
    // The stored value is parsed and dumped again before the comparison, so the window's text must
    // equal the compact form and not merely mean the same.
    EXPECT_EQ(secondPrefs.getString(GetParam().key), qs(onDisk(GetParam().key).dump()))
        << "the window's copy of the key is what was stored";
    // The first window's copy still lacks B's change; saving again from it keeps that change all the same.
    GetParam().change(first, QStringLiteral("A"));
    QStringList sources = GetParam().sourcesIn(onDisk(GetParam().key));
    // The histories move a repeated entry to the end, giving [B, A], while other lists may leave A
    // in place. Sorting lets one expectation serve them all; what counts here is that B is still
    // there.
    sources.sort();
    EXPECT_EQ(sources, both);
}

// A new shared list is covered by adding a row. The reader has to suit the stored shape: the two
// filter lists are objects keyed by source, the other three are arrays of entries.
INSTANTIATE_TEST_SUITE_P(
    Lists, TwoWindows,
    testing::Values(ListCase{"HiddenCategories", filters::kHiddenCategoriesKey, hideCategory, filteredSources},
                    ListCase{"HiddenChannels", filters::kHiddenChannelsKey, hideChannel, filteredSources},
                    ListCase{"ChannelHistory", kChannelHistoryKey, watchChannel, visitedSources},
                    ListCase{"Favorites", kFavoritesKey, favoriteChannel, visitedSources},
                    ListCase{"StreamHistory", kStreamHistoryKey, playMovie, playedSources}),
    test::CaseName());

// The stored array is [1, A's visit, "x"]. Recording B drops the number and the string, keeps A
// and appends B, so one bad element does not cost the readable ones.
TEST(ChannelHistory, StoredEntriesThatCannotBeReadAreDropped)
{
    glaze::VirtualClock clock(1'700'000'000'000);
    glaze::PreferencesStore store(test::uniquePreferencesPath());
    glaze::Preferences prefs(store);
    const Json stored = Json::array({1, visit(QStringLiteral("A"), 1).toJson(), "x"});
    prefs.setString(kChannelHistoryKey, qs(stored.dump()));
    // The window is not asked to load the stored history, so its memory starts without A. That
    // sets the stored list apart from the window's own in the checks below.
    Globals window(clock, prefs);
    recordChannelVisit(window, visit(QStringLiteral("B"), 2), 50);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(visitedSources(Json::parse(utf8(prefs.getString(kChannelHistoryKey)))),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // The store holds A and B but the window only B: a visit is merged into the stored list, and
    // the merged list is not copied back into the window.
    ASSERT_EQ(window.channelHistory.size(), 1u) << "the window's own history holds its own visits";
}

// Two sources that list the same channel under the same stream id: each keeps its own entry; a visit moves only its
// own source's earlier one to the end.
TEST(ChannelHistory, AVisitReplacesOnlyTheSameSourcesEntry)
{
    glaze::VirtualClock clock(1'700'000'000'000);
    glaze::PreferencesStore store(test::uniquePreferencesPath());
    glaze::Preferences prefs(store);
    Globals window(clock, prefs);
    XChannelHistory second = visit(QStringLiteral("B"), 1);
    // With the default names the entries would be "A news" and "B news", and a match by name would
    // pass too. Equal names and ids leave the source as the only difference.
    second.channel.name = visit(QStringLiteral("A"), 1).channel.name;
    // The stored list goes from [A] to [A, B], and the third visit takes A from the front and
    // appends it: [B, A]. Had the id alone been compared, B's entry would have replaced A's.
    recordChannelVisit(window, visit(QStringLiteral("A"), 1), 50);
    recordChannelVisit(window, second, 50);
    recordChannelVisit(window, visit(QStringLiteral("A"), 1), 50);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(visitedSources(Json::parse(utf8(prefs.getString(kChannelHistoryKey)))),
              (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    ASSERT_EQ(window.channelHistory.size(), 2u);
    EXPECT_EQ(window.channelHistory.back().providerName, QStringLiteral("A"));
}

// The stored stream history as earlier runs wrote it (the text of a JSON list of entries) takes a play: the list's
// reader reads the result, as a window's start does.
TEST(StreamHistory, APlayChangesTheStoredListAsTheListSays)
{
    struct Case {
        const char* name;
        std::optional<Json> stored;  // none: nothing stored
        XStreamHistory played;
        int limit;
        QStringList expected;  // "<source>:<stream id>", oldest first
    };
    // Builds the stored value with historyJson, so the cases start from the list format itself and
    // not from a hand-written copy of it.
    const auto stored = [](std::vector<XStreamHistory> plays) {
        return std::optional(historyJson(plays));
    };
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString one = QStringLiteral("1");
    const QString two = QStringLiteral("2");
    const QString three = QStringLiteral("3");
    // Two cases traced: with [A:1, A:2] stored, playing A:1 again removes it from the front and
    // appends it, giving [A:2, A:1]. Playing A:3 with a limit of 2 makes three entries for a
    // moment, and the oldest goes, leaving [A:2, A:3].
    const std::vector<Case> cases{
        {"FirstPlay", std::nullopt, play(a, one), 50, {QStringLiteral("A:1")}},
        {"PlayedAgainMovesToTheEnd",
         stored({play(a, one), play(a, two)}),
         play(a, one),
         50,
         {QStringLiteral("A:2"), QStringLiteral("A:1")}},
        {"SameStreamOfAnotherSourceIsAnotherEntry",
         stored({play(a, one)}),
         play(b, one),
         50,
         {QStringLiteral("A:1"), QStringLiteral("B:1")}},
        {"OnlyTheLastLimitStay",
         stored({play(a, one), play(a, two)}),
         play(a, three),
         2,
         {QStringLiteral("A:2"), QStringLiteral("A:3")}},
        {"UnreadableEntriesAreDropped",
         Json::array({1, play(a, one).toJson(), "x"}),
         play(a, two),
         50,
         {QStringLiteral("A:1"), QStringLiteral("A:2")}},
        {"AStoredObjectCountsAsNoList", Json::object(), play(a, two), 50, {QStringLiteral("A:2")}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        glaze::VirtualClock clock(1'700'000'000'000);
        glaze::PreferencesStore store(test::uniquePreferencesPath());
        glaze::Preferences prefs(store);
        // Without a stored value the key stays absent, which is a different start from an empty
        // list or a stored object.
        if (each.stored)
            prefs.setString(kStreamHistoryKey, qs(each.stored->dump()));
        Globals window(clock, prefs);
        recordStreamPlay(window, each.played, each.limit);
        ASSERT_TRUE(store.flush());
        QStringList entries;
        // A new Preferences over the same store is used for reading, so the text comes from what
        // was stored and not from the copy the window's own preferences hold.
        for (const Json& element : Json::parse(utf8(glaze::Preferences(store).getString(kStreamHistoryKey)))) {
            const XStreamHistory entry = XStreamHistory::fromJson(element);
            entries << entry.providerName + u':' + entry.stream.streamId;
        }
        EXPECT_EQ(entries, each.expected);
        // This holds even where the stored list has two entries, because the window did not load
        // the earlier plays.
        ASSERT_EQ(window.streamHistory.size(), 1u) << "the window's own history holds its own plays";
    }
}

// Favourites are keyed by source and stream id: a change to one source's channel leaves an equal id of another source.
TEST(Favorites, AChangeTouchesOnlyTheChannelsItNames)
{
    // In each change the first list holds the favourites to add and the second the keys to remove.
    struct Case {
        const char* name;
        Json stored;
        FavoriteChanges change;
        QStringList expected;  // "<source>:<stream id>", in stored order
    };
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    // In the bulk case [A:1, A:2] loses both entries and gains B:1 and B:2; the second B:1 in the
    // same change adds nothing. Re-adding A:1 to [A:1, A:2] leaves the order alone, unlike a
    // history, where it would move to the end.
    const std::vector<Case> cases{
        {"EqualIdOfAnotherSourceIsAnotherFavorite",
         historyJson(std::vector{visit(a, 7)}),
         {{visit(b, 7)}, {}},
         {QStringLiteral("A:7"), QStringLiteral("B:7")}},
        {"RemovingKeepsTheOtherSourcesEqualId",
         historyJson(std::vector{visit(a, 7), visit(b, 7)}),
         {{}, {FavoriteKey{a, 7}}},
         {QStringLiteral("B:7")}},
        {"AddingAFavoriteAgainKeepsItsPlace",
         historyJson(std::vector{visit(a, 1), visit(a, 2)}),
         {{visit(a, 1)}, {}},
         {QStringLiteral("A:1"), QStringLiteral("A:2")}},
        {"ABulkChangeIsOneStep",
         historyJson(std::vector{visit(a, 1), visit(a, 2)}),
         {{visit(b, 1), visit(b, 2), visit(b, 1)}, {FavoriteKey{a, 1}, FavoriteKey{a, 2}}},
         {QStringLiteral("B:1"), QStringLiteral("B:2")}},
        {"UnreadableEntriesAreDropped",
         Json::array({1, visit(a, 1).toJson(), "x"}),
         {{visit(a, 2)}, {}},
         {QStringLiteral("A:1"), QStringLiteral("A:2")}},
        {"AStoredObjectCountsAsNoList", Json::object(), {{visit(a, 2)}, {}}, {QStringLiteral("A:2")}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        glaze::VirtualClock clock(1'700'000'000'000);
        glaze::PreferencesStore store(test::uniquePreferencesPath());
        glaze::Preferences prefs(store);
        prefs.setString(kFavoritesKey, qs(each.stored.dump()));
        Globals window(clock, prefs);
        changeFavorites(window, each.change);
        ASSERT_TRUE(store.flush());
        QStringList entries;
        for (const Json& element : Json::parse(utf8(glaze::Preferences(store).getString(kFavoritesKey)))) {
            const XChannelHistory entry = XChannelHistory::fromJson(element);
            entries << entry.providerName + u':' + QString::number(entry.channel.streamId);
        }
        EXPECT_EQ(entries, each.expected);
        // Unlike the histories, the favourites in memory become the whole stored list: after
        // adding B:7 to a stored A:7 the window has two keys, though it added one.
        EXPECT_EQ(favoriteKeys(window.favorites).size(), each.expected.size()) << "the window takes the stored list";
        // Looks each entry up again by the key made from it, so building a key and searching by it
        // must agree on source and id.
        for (const XChannelHistory& entry : window.favorites)
            EXPECT_TRUE(isFavorite(window.favorites, FavoriteKey::of(entry)));
    }
}

}  // namespace
}  // namespace korvid
