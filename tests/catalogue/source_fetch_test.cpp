// Fetching one source in the worker's manner, against the local stand-ins, with retries in virtual time.
#include "app/caches/file_cache_manager.h"
#include "app/caches/http_cache.h"
#include "app/catalogue/source_fetcher.h"
#include "app/catalogue/uncategorized_items.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/sources/tuner_lineup.h"

#include "glaze/clock.h"
#include "glaze/value_json.h"

#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

using peers::PeerFaults;

// The category count applies to every kind, not just to channels: sized(30, 3, 20, 10) spreads its
// movies over three categories too. By default there are no movies or series.
peers::XtreamPanelOptions sized(int channels, int categories = 1, int movies = 0, int series = 0)
{
    peers::XtreamPanelOptions options;
    options.sizes.channels = channels;
    options.sizes.categories = categories;
    options.sizes.movies = movies;
    options.sizes.series = series;
    return options;
}
// The fault lasts until it is replaced or cleared, so every retry meets it as well.
PeerFaults answering(int status)
{
    PeerFaults faults;
    faults.status = status;
    return faults;
}
// Only the first attempts fail: failingFirst(2, 503) answers two requests with 503 and serves the
// third normally, which is how a retry that succeeds is tested.
PeerFaults failingFirst(int times, int status)
{
    PeerFaults faults;
    faults.failTimes = times;
    faults.failStatus = status;
    return faults;
}
// The request itself succeeds and only the content is replaced, so these tests reach the reading
// of a reply and not the download's error path.
PeerFaults bodyOf(std::string body)
{
    PeerFaults faults;
    faults.body = std::move(body);
    return faults;
}

// Runs the real fetch against local servers, with real network traffic but virtual time for the
// pauses between retries. The members are declared in the order they need each other: the caches
// take the logger, clock and network, and ctx takes all of these, so it has to come after them.
// Fetches within one test share httpCache, which the tests of unreadable replies depend on.
class SourceFetchTest : public ::testing::Test {
protected:
    glaze::VirtualClock clock;
    Logger logger{clock};
    QNetworkAccessManager network;
    CategoryNameCache names{&logger};
    simple_http_cache::HttpCache httpCache{logger, clock, network};
    NoCachePlainManager freshFiles{logger, clock, network};
    // Messages the fetch sends on its own account, apart from the record it returns. The tuner
    // tests check that none is sent.
    std::vector<glaze::Value> sent;
    SourceFetchContext ctx{logger,
                           clock,
                           httpCache,
                           network,
                           names,
                           freshFiles,
                           QString(),
                           [this](glaze::Value m) { sent.push_back(std::move(m)); },
                           kDownloadCeilings};
    // Left at its defaults except by the tuner tests, which enter known device addresses in it.
    SourceFetchRequest request;

    // The details pass through their own JSON form, so the fetch gets the keys that toJson writes
    // and the tests need not spell them out.
    static glaze::ValueMap xtreamSource(const peers::XtreamPanel& panel, bool adultFilter = false, bool vod = true)
    {
        ProviderDetails details;
        details.name = QStringLiteral("Panel");
        details.url = QString::fromStdString(panel.baseUrl());
        details.username = QStringLiteral("user");
        details.password = QStringLiteral("pass");
        details.adultFilter = adultFilter;
        details.vodEnabled = vod;
        return glaze::valueFromJson(details.toJson()).map();
    }
    static glaze::ValueMap m3uSource(const std::string& url)
    {
        ProviderDetails details;
        details.name = QStringLiteral("Playlist");
        details.m3uUrl = QString::fromStdString(url);
        return glaze::valueFromJson(details.toJson()).map();
    }

    // Puts the coroutine's result where a polling loop can see it. The name and details are taken
    // by value, because the coroutine still needs them after it first suspends; out is a reference
    // and must outlive the task. If the fetch threw, out would stay empty and the caller's check
    // would fail.
    QCoro::Task<> fetchInto(glaze::ValueMap details, QString name, std::optional<CatalogueRecord>& out)
    {
        out = co_await fetchSource(ctx, request, std::move(name), std::move(details));
    }

    // Runs the fetch, moving virtual time on whenever it waits on a timer (a retry pause) and the network is idle.
    CatalogueRecord fetch(glaze::ValueMap details, const QString& name = QStringLiteral("Panel"))
    {
        std::optional<CatalogueRecord> out;
        auto task = fetchInto(std::move(details), name, out);
        // Each round runs the event loop for up to 50 real milliseconds and may then move the
        // clock by 50 virtual ones. A retry pause of 250 ms therefore takes five rounds, and 400
        // rounds bound the whole fetch at about 20 seconds.
        for (int round = 0; round < 400 && !out; ++round) {
            test::waitUntil([&] { return out.has_value(); }, 50);
            // Time moves only while a timer is waiting. Moving it in every round would let the
            // virtual clock run on during a download that is merely slow.
            if (!out && clock.activeTimerCount() > 0)
                clock.advance(50);
        }
        // An EXPECT, as gtest's fatal assertions need a function that returns void. After a
        // failure the caller gets an empty record.
        EXPECT_TRUE(out.has_value());
        return out ? std::move(*out) : CatalogueRecord{};
    }
};

TEST_F(SourceFetchTest, XtreamSourceGetsEveryListWithVod)
{
    peers::XtreamPanel panel(sized(30, 3, 20, 10));
    panel.start();
    CatalogueRecord record = fetch(xtreamSource(panel));
    ASSERT_FALSE(record.error);
    ASSERT_TRUE(record.cats && record.chans && record.vod);
    EXPECT_EQ(record.cats->size(), 3);
    qsizetype channels = 0;
    // The record groups channels by category, so its size counts lists; the channels have to be
    // added up over them.
    for (const auto& entry : *record.chans)
        channels += static_cast<qsizetype>(entry.second.size());
    EXPECT_EQ(channels, 30);
    ASSERT_TRUE(record.vod->cats && record.vod->streams && record.vod->seriesCats && record.vod->seriesStreams);
    // Three lists, one per category, which together hold the 20 movies.
    EXPECT_EQ(record.vod->streams->size(), 3);
}

TEST_F(SourceFetchTest, ARetriedDownloadWaits250And500MillisecondsBetweenAttempts)
{
    peers::XtreamPanel panel(sized(3));
    panel.start();
    panel.setFaults("get_live_categories", failingFirst(2, 503));
    std::optional<CatalogueRecord> out;
    // The task is started by hand because fetch() would move the clock itself, in steps of 50 ms,
    // and the exact pause could not be seen. Movies and series are off to keep the run to the live
    // lists.
    auto task = fetchInto(xtreamSource(panel, false, false), QStringLiteral("Panel"), out);
    auto attempts = [&] {
        return panel.countRequests("get_live_categories");
    };

    // The panel counts a request before the client has dealt with its failure. Waiting for the
    // timer too makes sure the pause has begun; time moved earlier would not count towards it.
    ASSERT_TRUE(test::waitUntil([&] { return attempts() == 1 && clock.activeTimerCount() > 0; }));
    // One millisecond short of the first pause, no second attempt may come. The 200 ms that follow
    // are real time, in which a premature request would have the chance to arrive.
    clock.advance(249);
    EXPECT_FALSE(test::waitUntil([&] { return attempts() == 2; }, 200));
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return attempts() == 2 && clock.activeTimerCount() > 0; }));
    // The second pause is twice the first: again nothing at 499 ms, and the third attempt at 500.
    clock.advance(499);
    EXPECT_FALSE(test::waitUntil([&] { return attempts() == 3; }, 200));
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return out.has_value(); }));
    // Two failures and one success; the third answer is used and leaves no trace of an error in
    // the record.
    EXPECT_EQ(attempts(), 3u);
    EXPECT_FALSE(out->error);
    EXPECT_EQ(out->cats->size(), 1);
}

TEST_F(SourceFetchTest, LiveCategoriesFailingThreeTimesGiveTheErrorRecordAndNothingElseIsFetched)
{
    peers::XtreamPanel panel(sized(3));
    panel.start();
    // This fault does not run out, so all three attempts are spent before the source is given up.
    panel.setFaults("get_live_categories", answering(500));
    CatalogueRecord record = fetch(xtreamSource(panel));
    ASSERT_TRUE(record.error);
    EXPECT_TRUE(record.error->text.startsWith(QStringLiteral("Get/Parse Live Cats error: ")))
        << record.error->text.toStdString();
    // The record keeps the kind and the status as values beside the text, so neither has to be
    // read back out of the message.
    EXPECT_EQ(record.error->kind, ErrorKind::httpStatus);
    EXPECT_EQ(record.error->httpStatus, 500);
    EXPECT_EQ(panel.countRequests("get_live_categories"), 3u);
    // Without live categories the whole source has failed, so the fetch stops there and does not
    // ask for the channels.
    EXPECT_EQ(panel.countRequests("get_live_streams"), 0u);
}

TEST_F(SourceFetchTest, FailedChannelsAreLeftOutAndSoAreTheMovies)
{
    peers::XtreamPanel panel(sized(3, 1, 3));
    panel.start();
    panel.setFaults("get_live_streams", answering(500));
    CatalogueRecord record = fetch(xtreamSource(panel));
    ASSERT_FALSE(record.error);
    EXPECT_TRUE(record.cats);
    EXPECT_FALSE(record.chans);  // left out, so what is stored for them stays
    EXPECT_FALSE(record.vod);
    // The panel has three movies ready, but after the channels failed they are not even asked for.
    EXPECT_EQ(panel.countRequests("get_vod_streams"), 0u);
}

TEST_F(SourceFetchTest, TheAdultFilterDropsAdultCategoriesTheirListsAndAdultNamesAndKeepsUnknownCategories)
{
    peers::XtreamPanel panel;
    panel.start();
    panel.setFaults(
        "get_live_categories",
        bodyOf(R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"XXX Night"}])"));
    // One channel for each rule: BBC stays; Porn TV goes for its own name although its category is
    // News; Late has a harmless name but goes with category 2; Lost names category 9, which the
    // panel does not list, and moves to the uncategorized list.
    panel.setFaults("get_live_streams", bodyOf(R"([
      {"stream_id":1,"name":"BBC","category_id":"1"},{"stream_id":2,"name":"Porn TV","category_id":"1"},
      {"stream_id":3,"name":"Late","category_id":"2"},{"stream_id":4,"name":"Lost","category_id":"9"}])"));
    CatalogueRecord filtered = fetch(xtreamSource(panel, true, false));
    ASSERT_TRUE(filtered.cats && filtered.chans);
    const std::vector<QString> kept{QStringLiteral("1"), kUncategorizedId};
    // The order matters as well: the uncategorized category comes after the panel's own.
    EXPECT_EQ(filtered.cats->keys(), kept);
    ASSERT_EQ(filtered.chans->keys(), kept);
    ASSERT_EQ(filtered.chans->find(QStringLiteral("1"))->size(), 1u);
    EXPECT_EQ(filtered.chans->find(QStringLiteral("1"))->front().name, QStringLiteral("BBC"));
    ASSERT_EQ(filtered.chans->find(kUncategorizedId)->size(), 1u);
    EXPECT_EQ(filtered.chans->find(kUncategorizedId)->front().name, QStringLiteral("Lost"))
        << "a channel of a category the panel does not list is not adult for that";

    // The same panel without the filter gives three categories and three lists: 1, 2 and the
    // uncategorized one that Lost still needs.
    CatalogueRecord open = fetch(xtreamSource(panel, false, false));
    EXPECT_EQ(open.cats->size(), 3);
    EXPECT_EQ(open.chans->size(), 3);
}

// Whatever a panel says of an item's category, the item is kept: an item whose category the panel does not list
// (an empty category list, an id that is absent, null, empty or unknown) goes to its kind's "Uncategorized".
struct UncategorizedCase {
    const char* name;
    const char* action;  // the item list's action; its categories are the matching category list
    const char* categories;
    const char* items;
    const char* expected;  // "<category id>=<item names>" per list, in order, joined by " "
};

// Found by gtest through the argument's namespace, so a failing case is reported by its name and
// not as the raw bytes of the struct.
void PrintTo(const UncategorizedCase& c, std::ostream* out)
{
    *out << c.name;
}

class UncategorizedItems : public SourceFetchTest, public ::testing::WithParamInterface<UncategorizedCase> {
protected:
    // Writes the lists as one line for comparison and marks what is inconsistent: "!" follows an
    // item whose own category id is not that of its list, "?" follows a list id missing from the
    // category table. An item moved without having its id changed would read "uncategorized=A!",
    // so a plain match also proves that ids, lists and table agree.
    template <typename T>
    static QString describe(const std::optional<CategoryLists<T>>& lists, const std::optional<CategoryTable>& cats)
    {
        // An absent part gets a text of its own, so a case fails with a readable difference
        // instead of reading an empty optional.
        if (!lists || !cats)
            return QStringLiteral("<absent>");
        QStringList parts;
        for (const auto& [id, items] : *lists) {
            QStringList names;
            for (const T& item : items)
                names << item.name + (item.categoryId == id ? QString() : QStringLiteral("!"));
            // A list whose category the table lacks would never be shown.
            parts << id + (cats->find(id) ? QString() : QStringLiteral("?")) + u'=' + names.join(u',');
        }
        return parts.join(u' ');
    }
};

TEST_P(UncategorizedItems, AreKeptUnderTheirKindsUncategorizedCategory)
{
    const std::string action = GetParam().action;
    // Each item list is tested together with the category list of its own kind; an action that is
    // neither channels nor movies is taken as series.
    const std::string categoriesAction = action == "get_live_streams"  ? "get_live_categories"
                                         : action == "get_vod_streams" ? "get_vod_categories"
                                                                       : "get_series_categories";
    // The kinds not under test need valid replies as well: if the channels failed, movies and
    // series would be left out and the case could not be judged.
    peers::XtreamPanel panel(sized(1, 1, 1, 1));
    panel.start();
    panel.setFaults(categoriesAction, bodyOf(GetParam().categories));
    panel.setFaults(action, bodyOf(GetParam().items));
    // The adult filter is on, as for a new source: it must not take an unlisted category for an adult one.
    const CatalogueRecord record = fetch(xtreamSource(panel, true));
    // Needed in the channel cases too, because the expressions below read the movie and series
    // parts for the other actions.
    ASSERT_TRUE(record.vod);
    const QString shown = action == "get_live_streams"  ? describe(record.chans, record.cats)
                          : action == "get_vod_streams" ? describe(record.vod->streams, record.vod->cats)
                                                        : describe(record.vod->seriesStreams, record.vod->seriesCats);
    EXPECT_EQ(shown, QString::fromUtf8(GetParam().expected));
    const std::optional<CategoryTable>& cats = action == "get_live_streams"  ? record.cats
                                               : action == "get_vod_streams" ? record.vod->cats
                                                                             : record.vod->seriesCats;
    // A kind whose items all have a listed category gets no uncategorized entry, as in the last
    // case of the table, and then there is no name to check.
    if (const XCategory* uncategorized = cats ? cats->find(kUncategorizedId) : nullptr) {
        EXPECT_EQ(uncategorized->storedName, QStringLiteral("Uncategorized"));
    }
}

// Drama, with id 7, is the only category listed, so ids 8 and 9 in the cases are unknown to the
// panel.
constexpr const char* kDrama = R"([{"category_id":"7","category_name":"Drama"}])";

// In most cases A comes first in the reply but has no usable category, while B belongs to Drama.
// The expected "7=B uncategorized=A" thus also shows that the uncategorized list goes last
// whatever the order of the items. With an empty category list every id is unknown, so even id 7
// ends up there.
INSTANTIATE_TEST_SUITE_P(
    Replies, UncategorizedItems,
    ::testing::Values(
        UncategorizedCase{
            "series_category_list_empty", "get_series", "[]",
            R"([{"series_id":1,"name":"A","category_id":"7"},{"series_id":2,"name":"B","category_id":"8"}])",
            "uncategorized=A,B"},
        UncategorizedCase{"series_category_id_absent", "get_series", kDrama,
                          R"([{"series_id":1,"name":"A"},{"series_id":2,"name":"B","category_id":"7"}])",
                          "7=B uncategorized=A"},
        UncategorizedCase{
            "series_id_not_in_the_list", "get_series", kDrama,
            R"([{"series_id":1,"name":"A","category_id":"9"},{"series_id":2,"name":"B","category_id":"7"}])",
            "7=B uncategorized=A"},
        UncategorizedCase{
            "series_id_null", "get_series", kDrama,
            R"([{"series_id":1,"name":"A","category_id":null},{"series_id":2,"name":"B","category_id":"7"}])",
            "7=B uncategorized=A"},
        UncategorizedCase{
            "series_id_empty", "get_series", kDrama,
            R"([{"series_id":1,"name":"A","category_id":""},{"series_id":2,"name":"B","category_id":"7"}])",
            "7=B uncategorized=A"},
        UncategorizedCase{
            "movie_id_not_in_the_list", "get_vod_streams", kDrama,
            R"([{"stream_id":1,"name":"A","category_id":"9"},{"stream_id":2,"name":"B","category_id":"7"}])",
            "7=B uncategorized=A"},
        UncategorizedCase{"movie_category_list_empty", "get_vod_streams", "[]",
                          R"([{"stream_id":1,"name":"A","category_id":"9"}])", "uncategorized=A"},
        UncategorizedCase{"channel_id_absent", "get_live_streams", kDrama,
                          R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":"B","category_id":"7"}])",
                          "7=B uncategorized=A"},
        UncategorizedCase{"every_category_listed", "get_series", kDrama,
                          R"([{"series_id":1,"name":"A","category_id":"7"}])", "7=A"}),
    test::CaseName());

// The filter judges each category by its own kind's name: the panel numbers its live, movie and series
// categories alike.
struct SharedIdFilterCase {
    const char* name;
    const char* live;  // the three category replies
    const char* movies;
    const char* series;
    const char* kept;  // the ids kept per kind: "live/movies/series", ids joined by ","
};

void PrintTo(const SharedIdFilterCase& c, std::ostream* out)
{
    *out << c.name;
}

// Live, movie and series categories each count their ids from 1, so the same id names different
// things in each kind.
class AdultFilterSharedIdTest : public SourceFetchTest, public ::testing::WithParamInterface<SharedIdFilterCase> {};

TEST_P(AdultFilterSharedIdTest, JudgesEachKindByItsOwnNames)
{
    peers::XtreamPanel panel(sized(2, 1, 2, 2));
    panel.start();
    panel.setFaults("get_live_categories", bodyOf(GetParam().live));
    panel.setFaults("get_vod_categories", bodyOf(GetParam().movies));
    panel.setFaults("get_series_categories", bodyOf(GetParam().series));
    CatalogueRecord record = fetch(xtreamSource(panel, true));
    ASSERT_TRUE(record.cats && record.vod && record.vod->cats && record.vod->seriesCats);
    // Joins the ids in table order. A kind with no category left gives an empty text, so the
    // slashes still show which kind is which.
    auto ids = [](const CategoryTable& cats) {
        QStringList out;
        for (const auto& entry : cats)
            out << entry.first;
        return out.join(u',');
    };
    EXPECT_EQ(ids(*record.cats) + u'/' + ids(*record.vod->cats) + u'/' + ids(*record.vod->seriesCats),
              QString::fromUtf8(GetParam().kept));
}

// In the first case live category 1 is adult, so only 2 stays, while movie and series categories
// with the id 1 are kept: "2/1,2/1". In the last, the nameless movie category 1 must not borrow
// the live name "XXX Night"; it is kept, and the live part before the first slash is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdultFilterSharedIdTest,
    ::testing::Values(
        SharedIdFilterCase{
            "adult_live_category_leaves_movies_and_series",
            R"([{"category_id":"1","category_name":"XXX Night"},{"category_id":"2","category_name":"News"}])",
            R"([{"category_id":"1","category_name":"Movies 1"},{"category_id":"2","category_name":"Movies 2"}])",
            R"([{"category_id":"1","category_name":"Series 1"}])", "2/1,2/1"},
        SharedIdFilterCase{
            "adult_movie_category_under_a_live_id", R"([{"category_id":"1","category_name":"News"}])",
            R"([{"category_id":"1","category_name":"XXX Films"},{"category_id":"2","category_name":"Drama"}])",
            R"([{"category_id":"1","category_name":"Series 1"}])", "1/2/1"},
        SharedIdFilterCase{"adult_series_category_only", R"([{"category_id":"1","category_name":"News"}])",
                           R"([{"category_id":"1","category_name":"Movies 1"}])",
                           R"([{"category_id":"1","category_name":"Porn"},{"category_id":"2","category_name":"Kids"}])",
                           "1/1/2"},
        SharedIdFilterCase{"nameless_movie_category_is_judged_by_its_id",
                           R"([{"category_id":"1","category_name":"XXX Night"}])",
                           R"([{"category_id":"1"},{"category_id":"2","category_name":"Drama"}])",
                           R"([{"category_id":"1","category_name":"Series 1"}])", "/1,2/1"}),
    test::CaseName());

TEST_F(SourceFetchTest, WithTheFilterOnAndFailedMovieCategoriesTheMoviesAreLeftOut)
{
    peers::XtreamPanel panel(sized(2, 1, 4));
    panel.start();
    panel.setFaults("get_vod_categories", answering(500));
    CatalogueRecord filtered = fetch(xtreamSource(panel, true));
    ASSERT_TRUE(filtered.vod);
    // With the filter on, movies cannot be judged without the names of their categories, so both
    // are left out. The series have their own categories and are not affected.
    EXPECT_FALSE(filtered.vod->cats);
    EXPECT_FALSE(filtered.vod->streams);
    EXPECT_TRUE(filtered.vod->seriesCats);

    // With the filter off there is nothing to judge, so the same failure costs only the categories
    // and the movies are still delivered, in one list.
    CatalogueRecord open = fetch(xtreamSource(panel, false));
    ASSERT_TRUE(open.vod && open.vod->streams);
    EXPECT_EQ(open.vod->streams->size(), 1);
}

TEST_F(SourceFetchTest, AnM3uSourceKeepsItsAdultChannels)
{
    peers::PlaylistHostOptions options;
    options.playlist =
        "#EXTM3U\n#EXTINF:-1 group-title=\"Night\",XXX Late\nhttp://127.0.0.1/a.ts\n"
        "#EXTINF:-1,News\nhttp://127.0.0.1/b.ts\n";
    peers::PlaylistHost host(options);
    host.start();
    glaze::ValueMap details = m3uSource(host.playlistUrl());
    details.insert(QStringLiteral("af"), true);
    CatalogueRecord record = fetch(std::move(details), QStringLiteral("Playlist"));
    ASSERT_FALSE(record.error);
    // Only one entry names a group. News has none and gets a category of its own, which makes two.
    EXPECT_EQ(record.cats->size(), 2);
    EXPECT_EQ(record.chans->find(QStringLiteral("1"))->front().name, QStringLiteral("XXX Late"));
}

TEST_F(SourceFetchTest, AnUnreachablePlaylistGivesTheM3uErrorRecord)
{
    peers::PlaylistHost host;
    host.start();
    // A playlist is the single source of both categories and channels, so a failed download fails
    // the whole source. A tuner's lineup that answers 404 is treated differently: there the
    // category survives.
    host.setFaults("playlist", answering(404));
    CatalogueRecord record = fetch(m3uSource(host.playlistUrl()), QStringLiteral("Playlist"));
    ASSERT_TRUE(record.error);
    EXPECT_TRUE(record.error->text.startsWith(QStringLiteral("M3U Processing error: ")));
    EXPECT_EQ(record.error->kind, ErrorKind::httpStatus);
    EXPECT_EQ(record.error->httpStatus, 404);
}

// A reply that arrives whole but cannot be read: the part is left out like a failed download (an unreadable live
// category list fails the source), and the body leaves the HTTP cache, so the next fetch reads the repaired list.
enum class LeftOut { source, channels, movies, seriesCategories, series };

struct UnreadableCase {
    const char* name;
    const char* action;
    std::string body;
    LeftOut leftOut;
    // Where set, the panel's own reply is cut to this length and body is ignored.
    std::optional<std::size_t> truncateTo = std::nullopt;
};

// The brackets match, so this is well-formed JSON that can be refused only for its 100,000 levels
// of nesting. A reader that recursed once per level could run out of stack on it.
const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');

class UnreadableReplyTest : public SourceFetchTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableReplyTest, LeavesThePartOutAndIsNotCachedAsFresh)
{
    const UnreadableCase& c = GetParam();
    // Two categories for each kind, which is where the size of 2 in the checks below comes from.
    peers::XtreamPanel panel(sized(4, 2, 4, 4));
    panel.start();
    PeerFaults faults;
    faults.etag = false;  // without an entity tag a cached body would be served unasked for its lifetime
    // A truncated reply has to begin as a real one, so the panel's own body is cut instead of a
    // prepared one being served.
    if (c.truncateTo) {
        faults.truncateTo = c.truncateTo;
    } else {
        faults.body = c.body;
    }
    panel.setFaults(c.action, faults);
    // The adult filter is on: a stand-in category list would have dropped every good channel.
    CatalogueRecord record = fetch(xtreamSource(panel, true));
    // Only the live categories are indispensable. Any other unreadable list must leave the record
    // free of an error and the live categories complete.
    if (c.leftOut == LeftOut::source) {
        ASSERT_TRUE(record.error);
        EXPECT_EQ(record.error->kind, ErrorKind::badReply) << record.error->text.toStdString();
        EXPECT_FALSE(record.cats);
    } else {
        ASSERT_FALSE(record.error) << record.error->text.toStdString();
        ASSERT_TRUE(record.cats);
        EXPECT_EQ(record.cats->size(), 2);
        EXPECT_EQ(record.chans.has_value(), c.leftOut != LeftOut::channels);
        if (record.chans) {
            EXPECT_EQ(record.chans->size(), 2);
        }
        // Unreadable channels take the movies and series with them, just as channels that failed
        // to download do.
        ASSERT_EQ(record.vod.has_value(), c.leftOut != LeftOut::channels);
        if (record.vod) {
            EXPECT_EQ(record.vod->streams.has_value(), c.leftOut != LeftOut::movies);
            EXPECT_EQ(record.vod->seriesCats.has_value(), c.leftOut != LeftOut::seriesCategories);
            // The series are missing in two cases: when their own reply is unreadable, and when
            // their categories are, because the filter is on and has no names to judge them by.
            EXPECT_EQ(record.vod->seriesStreams.has_value(),
                      c.leftOut != LeftOut::series && c.leftOut != LeftOut::seriesCategories);
        }
    }

    panel.clearFaults();
    CatalogueRecord repaired = fetch(xtreamSource(panel, true));
    ASSERT_FALSE(repaired.error) << repaired.error->text.toStdString();
    ASSERT_TRUE(repaired.chans && repaired.vod && repaired.vod->streams && repaired.vod->seriesStreams);
    EXPECT_EQ(repaired.chans->size(), 2);
    // One request in each fetch. The first shows that an unreadable reply is not retried, unlike a
    // status of 500, which is asked for three times; the second shows that the bad body was not
    // served again from the cache.
    EXPECT_EQ(panel.countRequests(c.action), 2u);
}

// The bodies cover the ways a reply can fail to be a list: not JSON at all, JSON cut short, JSON
// nested too deep, and valid JSON that is an object. The truncated cases give an empty body
// because theirs comes from the panel.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableReplyTest,
    testing::Values(
        UnreadableCase{"LiveCategoriesAsAnHtmlPage", "get_live_categories", "<html>Paused</html>", LeftOut::source},
        UnreadableCase{"LiveCategoriesTruncated", "get_live_categories", {}, LeftOut::source, 30},
        UnreadableCase{"LiveCategoriesNestedTooDeep", "get_live_categories", kDeep, LeftOut::source},
        UnreadableCase{"LiveCategoriesAsAnObject", "get_live_categories", R"({"user_info":{}})", LeftOut::source},
        UnreadableCase{"ChannelsAsAnHtmlPage", "get_live_streams", "<html>502 Bad Gateway</html>", LeftOut::channels},
        UnreadableCase{"ChannelsNestedTooDeep", "get_live_streams", kDeep, LeftOut::channels},
        UnreadableCase{"MoviesTruncated", "get_vod_streams", {}, LeftOut::movies, 40},
        UnreadableCase{"SeriesCategoriesAsAnHtmlPage", "get_series_categories", "<html></html>",
                       LeftOut::seriesCategories},
        UnreadableCase{"SeriesAsAnHtmlPage", "get_series", "<html>Maintenance</html>", LeftOut::series},
        UnreadableCase{"SeriesNestedTooDeep", "get_series", kDeep, LeftOut::series}),
    korvid::test::CaseName());

// A playlist reply that cannot be read gives the bad-reply error record, and its body leaves the cache, so that the
// next fetch asks the server again.
struct UnreadablePlaylistCase {
    const char* name;
    std::string body;
    // Set only by a case that needs the body sent compressed.
    peers::GzipMode gzip = peers::GzipMode::Off;
    // The error record's whole text; empty where any text will do.
    QString errorText;
};

class UnreadablePlaylistTest : public SourceFetchTest, public testing::WithParamInterface<UnreadablePlaylistCase> {};

TEST_P(UnreadablePlaylistTest, GetsTheBadReplyErrorRecordAndIsDownloadedAgainNextTime)
{
    const UnreadablePlaylistCase& c = GetParam();
    peers::PlaylistHostOptions options;
    options.playlist = "#EXTM3U\n#EXTINF:-1,News\nhttp://127.0.0.1/b.ts\n";
    peers::PlaylistHost host(options);
    host.start();
    PeerFaults unreadable;
    unreadable.body = c.body;
    unreadable.gzip = c.gzip;
    // Without an entity tag a body that stayed in the cache would be served again without asking,
    // and the second fetch would show it.
    unreadable.etag = false;
    host.setFaults("playlist", unreadable);
    CatalogueRecord record = fetch(m3uSource(host.playlistUrl()), QStringLiteral("Playlist"));
    ASSERT_TRUE(record.error);
    EXPECT_EQ(record.error->kind, ErrorKind::badReply);
    if (!c.errorText.isEmpty()) {
        EXPECT_EQ(record.error->text, c.errorText);
    }
    // Nothing is kept from an unreadable playlist, not even the entries before the bad one.
    EXPECT_FALSE(record.cats);

    // The same address now gives the good playlist. Finding News under it proves that the
    // unreadable body was dropped.
    host.clearFaults();
    CatalogueRecord repaired = fetch(m3uSource(host.playlistUrl()), QStringLiteral("Playlist"));
    ASSERT_FALSE(repaired.error);
    ASSERT_TRUE(repaired.chans);
    EXPECT_EQ(repaired.chans->find(QStringLiteral("1"))->front().name, QStringLiteral("News"));
}

// In the second case the byte E9 opens a three-byte sequence in UTF-8 but is followed by a line
// break, so the text is invalid. The expected message also shows the playlist's address masked as
// asterisks.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadablePlaylistTest,
    testing::Values(
        UnreadablePlaylistCase{"RefusedWithALoginPage", "<html>Please log in</html>", peers::GzipMode::Off, {}},
        // Read from the cached file a chunk at a time, a playlist that is not UTF-8 (here stored as gzip)
        // gets the cache's own format error.
        UnreadablePlaylistCase{"NotUtf8", "#EXTM3U\n#EXTINF:-1,Caf\xE9\nhttp://127.0.0.1/b.ts\n",
                               peers::GzipMode::Encoded,
                               QStringLiteral("M3U Processing error: Body of **** is not valid UTF-8")}),
    korvid::test::CaseName());

TEST_F(SourceFetchTest, APlaylistAddressStaysOutOfLogLinesErrorRecordsAndTheCacheSidecar)
{
    // The secret is part of the path, not a password or a query value, so hiding only those would
    // not be enough.
    constexpr char kSecretPath[] = "/get/secret-token-42/playlist.m3u";
    peers::PlaylistHost host;
    const std::string base = host.start();
    host.setDocument(kSecretPath, "#EXTM3U\n#EXTINF:-1,News\nhttp://127.0.0.1/b.ts\n");
    const std::string address = base + kSecretPath;
    auto expectHidden = [&](const QString& text) {
        EXPECT_FALSE(text.contains(u"secret-token-42")) << text.toStdString();
    };

    // gtest allows one capture of the standard output at a time, so each is fetched before the
    // next one starts. Only the log lines written during the fetch are examined.
    testing::internal::CaptureStdout();
    CatalogueRecord loaded = fetch(m3uSource(address), QStringLiteral("Playlist"));
    expectHidden(QString::fromStdString(testing::internal::GetCapturedStdout()));
    ASSERT_TRUE(loaded.chans);
    // The sidecar's file name is built from the cache key of the full address, as the cache does
    // it.
    QFile sidecar(QDir(httpCache.directory())
                      .filePath(simple_http_cache::HttpCache::cacheKey(QString::fromStdString(address)) +
                                QStringLiteral(".meta.json")));
    // An ASSERT, because a sidecar that could not be found would otherwise read as empty text and
    // pass the check without proving anything.
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    expectHidden(QString::fromUtf8(sidecar.readAll()));

    testing::internal::CaptureStdout();
    // Nothing is set up under this path, so the fetch fails. It carries the same secret, which
    // takes the check to the error path, where an address is most likely to be quoted.
    CatalogueRecord failed = fetch(m3uSource(base + "/get/secret-token-42/other.m3u"), QStringLiteral("Playlist"));
    expectHidden(QString::fromStdString(testing::internal::GetCapturedStdout()));
    ASSERT_TRUE(failed.error);
    expectHidden(failed.error->text);
}

// Lists are read on pool threads; their lines must hide the window's registered secrets as the caller's do.
TEST_F(SourceFetchTest, ListsReadOffThreadMaskTheRegisteredSecrets)
{
    // The mask is local while the logger belongs to the fixture and lives longer. The logger must
    // let go of it at the end of the test, or it would keep a pointer to a destroyed object.
    CredentialMask mask;
    mask.addSecret(QStringLiteral("s3cretPW"));
    logger.setCredentialMask(&mask);
    peers::XtreamPanel panel;
    panel.start();
    PeerFaults echoingSecret;
    // The stream id is an array, which makes the item unreadable and provokes a log line; the
    // secret sits in another field of that same item.
    echoingSecret.body = R"([{"num":1,"name":"News","stream_id":[1],"direct_source":"http://h/play?pw=s3cretPW",)"
                         R"("category_id":"1"}])";
    panel.setFaults("get_live_streams", echoingSecret);

    testing::internal::CaptureStdout();
    fetch(xtreamSource(panel));
    const std::string out = testing::internal::GetCapturedStdout();
    // Shows first that the line was written at all. Without it, empty output would satisfy the
    // check for the secret.
    EXPECT_NE(out.find("Error parsing channel item"), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cretPW"), std::string::npos) << out;
    logger.setCredentialMask(nullptr);
}

// Lets a playlist host play the part of the tuner by serving its lineup. A tuner source holds only
// a device id, so the address has to come from the request's device map or from discovery.
class TunerFetchTest : public SourceFetchTest {
protected:
    peers::PlaylistHost tuner;
    QString address;
    void SetUp() override
    {
        tuner.start();
        // The tuner's web server answers on port 80 of its address; the seam maps loopback's to the stand-in.
        address = QStringLiteral("127.0.0.1");
        // The tuner is started first, because the mapping needs the port it listens on.
        ctx.tunerEndpoints.mapLoopback(QHostAddress(address), 80, static_cast<quint16>(tuner.port()));
        // Five entries of which three are usable: NoUrl has no address to play and 7 is not an
        // object. KFIVE has no guide number but can still be played.
        tuner.setDocument("/lineup.json",
                          R"([{"GuideNumber":"2.1","GuideName":"KTWO","URL":"http://x/2"},{"GuideName":"NoUrl"},
                          {"GuideNumber":"4.1","GuideName":"KFOUR","URL":"http://x/4"},7,
                          {"GuideName":"KFIVE","URL":"http://x/5"}])",
                          "application/json");
    }
    static glaze::ValueMap tunerSource()
    {
        ProviderDetails details;
        details.name = QStringLiteral("Tuner");
        details.hdhomerunId = QStringLiteral("1050ABCD");
        return glaze::valueFromJson(details.toJson()).map();
    }
};

TEST_F(TunerFetchTest, LineupEntriesBecomeChannelsNumberedFrom1001)
{
    request.hdhomerunMap.insert(QStringLiteral("1050ABCD"), glaze::ValueMap{{QStringLiteral("LocalIP"), address}});
    CatalogueRecord record = fetch(tunerSource(), QStringLiteral("Tuner"));
    ASSERT_FALSE(record.error);
    EXPECT_EQ(record.cats->find(QStringLiteral("1"))->storedName, QStringLiteral("HDHomeRun Channels"));
    const auto& channels = *record.chans->find(QStringLiteral("1"));
    // Entries that are skipped use up no number: KFOUR is third in the lineup but becomes channel
    // 1002.
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].streamId, 1001);
    EXPECT_EQ(channels[0].name, QStringLiteral("2.1 - KTWO"));
    EXPECT_EQ(channels[1].streamId, 1002);
    // The key discovery stores the tuner's guide under: a reload keeps the guide matched.
    EXPECT_EQ(channels[1].epgChannelId, homerun::tunerGuideKey(QStringLiteral("1050ABCD"), QStringLiteral("4.1")));
    // With no guide number the separator remains, so the name starts with a space and a dash.
    EXPECT_EQ(channels[2].name, QStringLiteral(" - KFIVE"));
    // The address was already known from the request, so there is no newly found device to report.
    EXPECT_TRUE(sent.empty());
}

TEST_F(TunerFetchTest, AnAddressOutsideTheTunerRuleOrACloudListOverPlainHttpLeavesTheDeviceUnknown)
{
    const QString refused[] = {QStringLiteral("8.8.8.8"), QStringLiteral("127.0.0.2"),
                               QStringLiteral("127.0.0.1:%1").arg(tuner.port()), QStringLiteral("user@10.0.0.5"),
                               QStringLiteral("tuner.example")};
    for (const QString& localIp : refused) {
        request.hdhomerunMap.insert(QStringLiteral("1050ABCD"), glaze::ValueMap{{QStringLiteral("LocalIP"), localIp}});
        CatalogueRecord record = fetch(tunerSource(), QStringLiteral("Tuner"));
        // A refused address is no error of the source; it only leaves the channels out.
        ASSERT_FALSE(record.error) << localIp.toStdString();
        EXPECT_FALSE(record.chans) << localIp.toStdString();
    }
    // With the device map empty, the address can come only from discovery. The answer prepared
    // here lists the right device with a good address, so nothing but the plain HTTP of the
    // discovery address stands in the way.
    request.hdhomerunMap = {};
    tuner.setDocument(
        "/discover",
        QStringLiteral(R"([{"DeviceID":"OTHER"},{"DeviceID":"1050ABCD","LocalIP":"%1"}])").arg(address).toStdString());
    ctx.hdhomerunDiscoveryUrl = QString::fromStdString(tuner.baseUrl() + "/discover");
    CatalogueRecord overHttp = fetch(tunerSource(), QStringLiteral("Tuner"));
    EXPECT_FALSE(overHttp.chans);
    EXPECT_TRUE(sent.empty());
    // The list is not even requested over plain HTTP, so its answer is not merely ignored.
    EXPECT_EQ(tuner.countRequests("/discover"), 0u);
    // This count covers the loop above as well: none of the refused addresses led to a request for
    // the lineup.
    EXPECT_EQ(tuner.countRequests("/lineup.json"), 0u);
}

TEST_F(TunerFetchTest, ADiscoveryAnswerOrALineupNestedTooDeepIsRefused)
{
    tuner.setDocument("/discover", R"([{"DeviceID":"1050ABCD","LocalIP":)" + kDeep + "}]");
    ctx.hdhomerunDiscoveryUrl = QString::fromStdString(tuner.baseUrl() + "/discover");
    CatalogueRecord undiscovered = fetch(tunerSource(), QStringLiteral("Tuner"));
    ASSERT_FALSE(undiscovered.error);
    EXPECT_FALSE(undiscovered.chans);
    EXPECT_TRUE(sent.empty());

    tuner.setDocument("/lineup.json", kDeep, "application/json");
    request.hdhomerunMap.insert(QStringLiteral("1050ABCD"), glaze::ValueMap{{QStringLiteral("LocalIP"), address}});
    CatalogueRecord refused = fetch(tunerSource(), QStringLiteral("Tuner"));
    ASSERT_TRUE(refused.error);
    // A lineup that arrives but cannot be read fails the source, while a refused address or a
    // missing lineup only leaves the channels out.
    EXPECT_EQ(refused.error->kind, ErrorKind::badReply);
}

TEST_F(TunerFetchTest, AnUnknownTunerOrAMissingLineupKeepsTheCategoryAndLeavesTheChannelsOut)
{
    tuner.setDocument("/discover", R"([])");
    ctx.hdhomerunDiscoveryUrl = QString::fromStdString(tuner.baseUrl() + "/discover");
    CatalogueRecord unknown = fetch(tunerSource(), QStringLiteral("Tuner"));
    ASSERT_FALSE(unknown.error);
    // The category does not depend on the device being reachable, so the source stays visible
    // while the channels are absent, which is not the same as an empty list.
    EXPECT_EQ(unknown.cats->size(), 1);
    EXPECT_FALSE(unknown.chans);
    EXPECT_TRUE(sent.empty());

    // Now the device's address is known and only its lineup is missing; the outcome must be the
    // same as for an unknown tuner.
    tuner.setFaults("/lineup.json", answering(404));
    request.hdhomerunMap.insert(QStringLiteral("1050ABCD"), glaze::ValueMap{{QStringLiteral("LocalIP"), address}});
    CatalogueRecord missing = fetch(tunerSource(), QStringLiteral("Tuner"));
    ASSERT_FALSE(missing.error);
    EXPECT_FALSE(missing.chans);
}

// The tuner form stores its record before discovery finds the device: it stays a tuner source with its one empty
// category, not a source of no kind, and nothing is looked up for an empty device id.
TEST_F(TunerFetchTest, ATunerSavedBeforeItsDeviceWasFoundKeepsItsCategoryAndLooksNothingUp)
{
    ProviderDetails details;
    details.name = QStringLiteral("Den");
    details.vodEnabled = false;
    // A trap: a good address is stored under the empty id. If the fetch looked up the empty device
    // id it would find this entry and request the lineup, which the count at the end would show.
    request.hdhomerunMap.insert(QString(), glaze::ValueMap{{QStringLiteral("LocalIP"), address}});
    CatalogueRecord record = fetch(glaze::valueFromJson(details.toJson()).map(), QStringLiteral("Den"));
    ASSERT_FALSE(record.error) << record.error->text.toStdString();
    ASSERT_EQ(record.cats->size(), 1);
    EXPECT_EQ(record.cats->find(QStringLiteral("1"))->storedName, QStringLiteral("HDHomeRun Channels"));
    EXPECT_FALSE(record.chans);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(tuner.countRequests("/lineup.json"), 0u);
}

TEST_F(SourceFetchTest, ASourceOfNoKindOrAMalformedRecordGetsItsErrorRecord)
{
    // This map has a single key and names no address, playlist or device, unlike the full record
    // that toJson writes for a tuner still without its device.
    CatalogueRecord none = fetch(glaze::ValueMap{{QStringLiteral("n"), QStringLiteral("Empty")}});
    ASSERT_TRUE(none.error);
    EXPECT_EQ(none.error->text, QStringLiteral("Unknown or misconfigured provider type"));
    // A number where the address should be text fails while the details are read, before the kind
    // of source matters. Both mistakes come back as error records; an exception would leave
    // fetch() without a result.
    CatalogueRecord bad = fetch(glaze::ValueMap{{QStringLiteral("url"), 5}});
    ASSERT_TRUE(bad.error);
    EXPECT_TRUE(bad.error->text.startsWith(QStringLiteral("Provider setup/type error: ")));
}

}  // namespace
}  // namespace korvid
