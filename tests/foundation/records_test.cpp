/*
 * Checks the records built from provider replies: categories, channels, streams, series and guide
 * entries, and the container that holds them. Most tests parse a literal JSON text, read it with
 * `fromJson` and compare fields, then often write it back to check key order and round trips.
 * Category tests also pass a `CategoryNameCache` through reading and display, where names depend
 * on source, id and kind, and where earlier calls change what later ones return. Several record
 * types compare by name and id alone, so full round trips are checked through JSON or `sameFields`
 * instead of equality.
 */
#include "app/foundation/log/logger.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/provider_data.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"
#include "glaze/clock.h"
#include "tests/foundation/json_keys.h"
#include "tests/foundation/stdout_capture.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace korvid {
namespace {

const QString kA = QStringLiteral("A");

using test::keysOf;

// ---- XCategory ----

TEST(XCategoryTest, EmptyMapWithSourceGivesMissingIdPlaceholder)
{
    CategoryNameCache names;
    // A missing id doesn't throw: the record gets a recognisable placeholder id and still carries
    // the source it was read for.
    const XCategory c = XCategory::fromJson(Json::object(), kA, &names);
    EXPECT_EQ(c, (XCategory{QStringLiteral("error_id_missing_from_json"), {}, 0, kA}));
}

TEST(XCategoryTest, EmptyIdAndParsingFailurePlaceholders)
{
    // An id that is present but empty gets a different placeholder from a missing one.
    EXPECT_EQ(XCategory::fromJson(Json::parse(R"({"category_id":""})")).categoryId,
              QStringLiteral("error_id_empty_after_check"));
    // A fractional parent spoils the whole record, not just that field. The valid id "1" is lost,
    // and the source stays empty although one is given both as argument and in the JSON.
    const XCategory failed =
        XCategory::fromJson(Json::parse(R"({"category_id":"1","parent_id":2.5,"provider_name":"P"})"), kA);
    EXPECT_EQ(failed,
              (XCategory{QStringLiteral("error_parsing_failed"), QStringLiteral("Error Parsing Category"), 0, {}}));
    EXPECT_EQ(XCategory::fromJson(Json::parse(R"({"category_id":"1","parent_id":true})")).categoryId,
              QStringLiteral("error_parsing_failed"));
}

// The numeric id becomes text and the name is trimmed before it is stored and cached, so a later
// lookup uses "12" and finds "News". Reading thus has a side effect on the cache that is passed
// in.
TEST(XCategoryTest, NumericIdTrimmedNameIsCachedUnderSource)
{
    CategoryNameCache names;
    const XCategory c =
        XCategory::fromJson(Json::parse(R"({"category_id":12,"category_name":"  News  "})"), kA, &names);
    EXPECT_EQ(c.categoryId, QStringLiteral("12"));
    EXPECT_EQ(c.storedName, QStringLiteral("News"));
    EXPECT_EQ(c.providerName, kA);
    EXPECT_EQ(names.getCachedCategoryName(QStringLiteral("12"), kA), QStringLiteral("News"));
}

// The cache is consulted for the source passed as argument. With none passed, the JSON's own
// `provider_name` still fills `providerName`, but it doesn't bring in the cached name, so "Fresh"
// stays.
TEST(XCategoryTest, CachedNameWinsOnlyWhenSourceGiven)
{
    CategoryNameCache names;
    names.cacheCategoryName(QStringLiteral("12"), QStringLiteral("Cached"), kA);
    const Json j = Json::parse(R"({"category_id":"12","category_name":"Fresh","provider_name":"A"})");
    EXPECT_EQ(XCategory::fromJson(j, kA, &names).storedName, QStringLiteral("Cached"));
    EXPECT_EQ(XCategory::fromJson(j, {}, &names).storedName, QStringLiteral("Fresh"));
    EXPECT_EQ(XCategory::fromJson(j, {}, &names).providerName, kA);
}

struct ParentCase {
    const char* name;
    const char* json;
    qint64 parent;
};

class XCategoryParentTest : public testing::TestWithParam<ParentCase> {};

TEST_P(XCategoryParentTest, ParentFollowsIntegerRule)
{
    const XCategory c = XCategory::fromJson(Json::parse(GetParam().json));
    // Shows that the record was really read: a failed read would put a placeholder here, and its
    // parent of 0 could pass for a valid result.
    EXPECT_EQ(c.categoryId, QStringLiteral("7"));
    EXPECT_EQ(c.parentId, GetParam().parent);
}

// Text that is no number falls back to 0 without harming the record, unlike the fraction and the
// boolean tested above, which replace the whole record with the failure placeholder.
INSTANTIATE_TEST_SUITE_P(Cases, XCategoryParentTest,
                         testing::Values(ParentCase{"absent", R"({"category_id":"7"})", 0},
                                         ParentCase{"null", R"({"category_id":"7","parent_id":null})", 0},
                                         ParentCase{"text", R"({"category_id":"7","parent_id":"3"})", 3},
                                         ParentCase{"badText", R"({"category_id":"7","parent_id":"x"})", 0},
                                         ParentCase{"number", R"({"category_id":"7","parent_id":4})", 4}),
                         test::CaseName());

struct DisplayCase {
    const char* name;
    const char* id;
    const char* expected;
};

class XCategoryDisplayNameTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(XCategoryDisplayNameTest, FallsBackWithoutStoredOrCachedName)
{
    CategoryNameCache names;
    // Has neither a stored name nor a cached one, so the display name has to be made from the id.
    const XCategory c{QString::fromUtf8(GetParam().id), {}, 0, kA};
    EXPECT_EQ(c.categoryName(names), QString::fromUtf8(GetParam().expected));
}

// Underscores and hyphens turn into spaces and words get a capital, so "sports_hd-uk" becomes
// "Sports Hd Uk". Separators aren't merged: "a__b" keeps two spaces. "1234" and "abc" come back
// unchanged, and an empty id gets a fixed text.
INSTANTIATE_TEST_SUITE_P(Cases, XCategoryDisplayNameTest,
                         testing::Values(DisplayCase{"formatted", "sports_hd-uk", "Sports Hd Uk"},
                                         DisplayCase{"digitsOnly", "1234", "1234"}, DisplayCase{"short", "abc", "abc"},
                                         DisplayCase{"doubleSeparator", "a__b", "A  B"},
                                         DisplayCase{"empty", "", "Unknown Category ID"}),
                         test::CaseName());

TEST(XCategoryTest, DisplayNamePrefersCacheThenStoredNameAndUsesCurrentSource)
{
    CategoryNameCache names;
    // Carries no source of its own, so the source passed to `categoryName` serves as the cache
    // key.
    const XCategory noSource{QStringLiteral("5"), QStringLiteral(" Movies "), 0, {}};
    EXPECT_EQ(noSource.categoryName(names, kA), QStringLiteral("Movies"));
    // Asking for the display name has stored the trimmed "Movies" in the cache, so a call that
    // looks like a plain getter changes shared state.
    EXPECT_EQ(names.getCachedCategoryName(QStringLiteral("5"), kA), QStringLiteral("Movies"));
    names.cacheCategoryName(QStringLiteral("5"), QStringLiteral("Films"), kA);
    // The cache is asked first, so the newer entry now hides the record's own stored name;
    // `toString` follows the same lookup.
    EXPECT_EQ(noSource.categoryName(names, kA), QStringLiteral("Films"));
    EXPECT_EQ(noSource.toString(names, kA),
              QStringLiteral("XCategory{categoryId: 5, categoryName: Films, parentId: 0}"));
}

TEST(XCategoryTest, FallbackIsLoggedOncePerSourceAndId)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    CategoryNameCache names(&logger);
    const XCategory c{QStringLiteral("abc"), {}, 0, kA};
    // Capturing has to start before the loop, as the message is printed during the calls.
    test::StdoutCapture out;
    for (int i = 0; i < 3; ++i)
        c.categoryName(names);
    const QString printed = out.take();
    // Three calls for the same source and id must print one message, which keeps repeated redraws
    // or lookups from flooding the log.
    EXPECT_EQ(printed.count(QStringLiteral("XCategory.categoryName Getter (A/abc): returning raw categoryId")), 1);
}

// A panel may number its live, movie and series categories alike: a name cached for one kind is never read for
// another, while within a kind the cached name still wins.
struct CategoryKindCase {
    const char* name;
    CategoryKind cachedKind;
    const char* cached;  // cached for (kA, "abcd_x") before reading; nullptr: nothing
    CategoryKind kind;   // the kind the category is read and shown as
    const char* json;
    const char* read;  // the stored name after fromJson
    const char* shown;
};

class XCategoryKindTest : public testing::TestWithParam<CategoryKindCase> {};

// Reads and displays one category as the given kind, with an optional name cached beforehand under
// the same id and source. The order matters, since reading and displaying may each add to the
// cache that the last checks inspect.
TEST_P(XCategoryKindTest, NamesStayWithinTheirKind)
{
    const CategoryKindCase& c = GetParam();
    const QString id = QStringLiteral("abcd_x");
    CategoryNameCache names;
    if (c.cached)
        names.cacheCategoryName(id, QString::fromUtf8(c.cached), kA, c.cachedKind);
    const XCategory category = XCategory::fromJson(Json::parse(c.json), kA, &names, c.kind);
    EXPECT_EQ(category.storedName, QString::fromUtf8(c.read));
    // The empty source argument makes the lookup fall back to the record's own source, which was
    // set when it was read.
    EXPECT_EQ(category.categoryName(names, {}, c.kind), QString::fromUtf8(c.shown));
    // Whatever was shown is now cached for this kind, even a name made from the id: in the
    // nameless movie case the cache holds "Abcd X" afterwards.
    EXPECT_EQ(names.getCachedCategoryName(id, kA, c.kind), QString::fromUtf8(c.shown));
    // When the kinds differ, the earlier entry must survive; a shared key would have let the new
    // name overwrite it.
    if (c.cached && c.cachedKind != c.kind) {
        EXPECT_EQ(names.getCachedCategoryName(id, kA, c.cachedKind), QString::fromUtf8(c.cached));
    }
}

// The first three rows cache a name for one kind and read another, so the JSON name must win. The
// nameless movie row reads as empty and shows "Abcd X" instead of borrowing "Live", while the
// nameless series row takes "Drama" from its own kind already at reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, XCategoryKindTest,
    testing::Values(CategoryKindCase{"liveNameLeavesMovie", CategoryKind::live, "Live", CategoryKind::movie,
                                     R"({"category_id":"abcd_x","category_name":"Films"})", "Films", "Films"},
                    CategoryKindCase{"movieNameLeavesSeries", CategoryKind::movie, "Films", CategoryKind::series,
                                     R"({"category_id":"abcd_x","category_name":"Drama"})", "Drama", "Drama"},
                    CategoryKindCase{"seriesNameLeavesLive", CategoryKind::series, "Drama", CategoryKind::live,
                                     R"({"category_id":"abcd_x","category_name":"News"})", "News", "News"},
                    CategoryKindCase{"cachedNameWinsWithinKind", CategoryKind::movie, "Cached", CategoryKind::movie,
                                     R"({"category_id":"abcd_x","category_name":"Fresh"})", "Cached", "Cached"},
                    CategoryKindCase{"oneKindOnly", CategoryKind::live, nullptr, CategoryKind::series,
                                     R"({"category_id":"abcd_x","category_name":" Drama "})", "Drama", "Drama"},
                    CategoryKindCase{"namelessFallsBackToIdNotToOtherKind", CategoryKind::live, "Live",
                                     CategoryKind::movie, R"({"category_id":"abcd_x"})", "", "Abcd X"},
                    CategoryKindCase{"namelessTakesItsKindsCachedName", CategoryKind::series, "Drama",
                                     CategoryKind::series, R"({"category_id":"abcd_x","category_name":null})", "Drama",
                                     "Drama"}),
    test::CaseName());

// Names are kept apart by kind, but the once-only message isn't: source and id alone decide, so
// three kinds still give one line.
TEST(XCategoryTest, FallbackIsLoggedOncePerSourceAndIdWhateverTheKind)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    CategoryNameCache names(&logger);
    const XCategory c{QStringLiteral("abc"), {}, 0, kA};
    test::StdoutCapture out;
    for (CategoryKind kind : {CategoryKind::live, CategoryKind::movie, CategoryKind::series})
        EXPECT_EQ(c.categoryName(names, {}, kind), QStringLiteral("abc"));
    EXPECT_EQ(out.take().count(QStringLiteral("XCategory.categoryName Getter (A/abc): returning raw categoryId")), 1);
}

// An entry with an empty id, name or source is silently dropped. A lookup that finds nothing,
// including one for a source never used, gives an empty result rather than an error.
TEST(XCategoryTest, CacheStoresOnlyCompleteEntries)
{
    CategoryNameCache names;
    names.cacheCategoryName({}, QStringLiteral("n"), kA);
    names.cacheCategoryName(QStringLiteral("1"), {}, kA);
    names.cacheCategoryName(QStringLiteral("1"), QStringLiteral("n"), {});
    EXPECT_FALSE(names.getCachedCategoryName(QStringLiteral("1"), kA));
    EXPECT_FALSE(names.getCachedCategoryName(QStringLiteral("1"), QStringLiteral("unknown source")));
}

TEST(XCategoryTest, ToJsonWritesStoredNameInOrder)
{
    const Json j = XCategory{QStringLiteral("1"), QStringLiteral("N"), 2, kA}.toJson();
    EXPECT_EQ(j.dump(), R"({"category_id":"1","category_name":"N","parent_id":2,"provider_name":"A"})");
    // Reading without a source argument works here because the JSON carries `provider_name`, so
    // the round trip restores the source too.
    EXPECT_EQ(XCategory::fromJson(j), (XCategory{QStringLiteral("1"), QStringLiteral("N"), 2, kA}));
}

// ---- XChannel ----

struct ChannelCase {
    const char* name;
    const char* json;
    bool fails;
    qint64 streamId;
    qint64 tvArchive;
};

class XChannelReadTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(XChannelReadTest, ReadsLooseForms)
{
    const Json j = Json::parse(GetParam().json);
    // A failing row has no record to inspect, so the test ends after checking the exception and
    // the row's two numbers go unused.
    if (GetParam().fails) {
        EXPECT_THROW(XChannel::fromJson(j), TypeError);
        return;
    }
    const XChannel c = XChannel::fromJson(j);
    EXPECT_EQ(c.streamId, GetParam().streamId);
    EXPECT_EQ(c.tvArchive, GetParam().tvArchive);
}

// Whole numbers may arrive as text, so "123" reads as 123. A missing name or a null link is
// accepted, but a value of the wrong kind throws, as does the fractional id 1.5. Unlike a
// category, a channel that can't be read gives an exception, not a placeholder.
INSTANTIATE_TEST_SUITE_P(
    Cases, XChannelReadTest,
    testing::Values(ChannelCase{"plain", R"({"name":"N","stream_id":5,"tv_archive":1})", false, 5, 1},
                    ChannelCase{"idAsText", R"({"name":"N","stream_id":"123"})", false, 123, 0},
                    ChannelCase{"archiveAsText", R"({"name":"N","stream_id":1,"tv_archive":"1"})", false, 1, 1},
                    ChannelCase{"missingName", R"({"stream_id":9})", false, 9, 0},
                    ChannelCase{"nullLink", R"({"name":"N","stream_id":1,"link":null})", false, 1, 0},
                    ChannelCase{"numberAsName", R"({"name":5,"stream_id":1})", true, 0, 0},
                    ChannelCase{"fractionalId", R"({"name":"N","stream_id":1.5})", true, 0, 0},
                    ChannelCase{"linkNotText", R"({"name":"N","stream_id":1,"link":3})", true, 0, 0},
                    ChannelCase{"notAMap", R"([1])", true, 0, 0}),
    test::CaseName());

TEST(XChannelTest, RoundTripKeepsFieldsAndKeyOrder)
{
    // Filled by position, which isn't the JSON order: the icon is the third member but the fourth
    // key.
    const XChannel c{QStringLiteral("BBC"),
                     7,
                     QStringLiteral("http://i/1.png"),
                     QStringLiteral("bbc.uk"),
                     QStringLiteral("3"),
                     1,
                     5,
                     QStringLiteral("http://x/1.ts")};
    const Json j = c.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"name", "stream_id", "category_id", "stream_icon", "epg_channel_id",
                                                   "tv_archive", "tv_archive_duration", "link"}));
    // The JSON forms are compared because channel equality looks at just name and stream id and
    // would miss a lost icon or link.
    EXPECT_EQ(XChannel::fromJson(j).toJson(), j);
}

// `a` and `b` differ in icon and guide id yet count as the same channel, so the set keeps one of
// them plus `c`, whose stream id differs. Adding another field to equality or to the hash alone
// would break that.
TEST(XChannelTest, EqualityAndHashUseNameAndStreamId)
{
    const XChannel a{QStringLiteral("N"), 1, QStringLiteral("i1")};
    const XChannel b{QStringLiteral("N"), 1, QStringLiteral("i2"), QStringLiteral("e")};
    const XChannel c{QStringLiteral("N"), 2};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    EXPECT_EQ((std::unordered_set<XChannel>{a, b, c}.size()), 2u);
}

TEST(XChannelTest, BestIconFallsBackToGuideIcon)
{
    ProviderData catalogue;
    catalogue.epgChans.insertOrAssign(QStringLiteral("g1"),
                                      EpgChan{QStringLiteral("G"), QStringLiteral("http://guide/icon.png")});
    // The fourth value is the key into `epgChans`. The placeholder picture counts as no icon, so
    // the one from the guide replaces it.
    XChannel blank{QStringLiteral("N"), 1, QStringLiteral("http://i/blank.png"), QStringLiteral("g1")};
    EXPECT_EQ(blank.getBestIcon(catalogue), QStringLiteral("http://guide/icon.png"));
    XChannel own{QStringLiteral("N"), 1, QStringLiteral("http://i/own.png"), QStringLiteral("g1")};
    EXPECT_EQ(own.getBestIcon(catalogue), QStringLiteral("http://i/own.png"));
    XChannel none{QStringLiteral("N"), 1, {}, QStringLiteral("missing")};
    EXPECT_EQ(none.getBestIcon(catalogue), QString());
    // With no guide entry to turn to, the channel's own value is returned even though it looks
    // like a placeholder, in contrast to the empty result for a channel without an icon.
    XChannel blankNoGuide{QStringLiteral("N"), 1, QStringLiteral("Blank.png blank"), QStringLiteral("missing")};
    EXPECT_EQ(blankNoGuide.getBestIcon(catalogue), QStringLiteral("Blank.png blank"));
}

// ---- XStream ----

struct StreamCase {
    const char* name;
    const char* json;
    bool plainFails;
    double plainRating;
    bool bulkFails;
    double bulkRating;
    qint64 bulkAdded;
};

class XStreamReadersTest : public testing::TestWithParam<StreamCase> {};

// Runs both readers on the same input with separate expectations. `added` is compared for the bulk
// reader alone, as that is where a fraction is accepted.
TEST_P(XStreamReadersTest, PlainAndBulkReadersDifferOnlyOnOddInput)
{
    const StreamCase& p = GetParam();
    const Json j = Json::parse(p.json);
    if (p.plainFails) {
        EXPECT_THROW(XStream::fromJson(j), TypeError);
    } else {
        EXPECT_DOUBLE_EQ(XStream::fromJson(j).rating, p.plainRating);
    }
    if (p.bulkFails) {
        EXPECT_THROW(XStream::fromJsonOptimized(j), TypeError);
    } else {
        const XStream s = XStream::fromJsonOptimized(j);
        EXPECT_DOUBLE_EQ(s.rating, p.bulkRating);
        EXPECT_EQ(s.added, p.bulkAdded);
    }
}

// A rating that is empty or 0 is replaced by twice the five-based one: 4 gives 8, and "3.5" gives
// 7, while 7.2 is kept. The plain reader throws on a fractional `added` and on booleans; the bulk
// reader cuts 12.9 to 12 and reads booleans as 0. Text fields of the wrong kind fail in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, XStreamReadersTest,
    testing::Values(StreamCase{"fiveBasedDoubled", R"({"rating":"","rating_5based":4})", false, 8, false, 8, 0},
                    StreamCase{"ratingKept", R"({"rating":7.2,"rating_5based":4})", false, 7.2, false, 7.2, 0},
                    StreamCase{"ratingText", R"({"rating":"6.5"})", false, 6.5, false, 6.5, 0},
                    StreamCase{"fiveBasedText", R"({"rating":0,"rating_5based":"3.5"})", false, 7, false, 7, 0},
                    StreamCase{"fractionalAdded", R"({"added":12.9})", true, 0, false, 0, 12},
                    StreamCase{"addedText", R"({"added":"1700000000"})", false, 0, false, 0, 1700000000},
                    StreamCase{"boolRating", R"({"rating":true})", true, 0, false, 0, 0},
                    StreamCase{"boolAdded", R"({"added":false})", true, 0, false, 0, 0},
                    StreamCase{"nullLink", R"({"link":null})", false, 0, false, 0, 0},
                    StreamCase{"nameNotText", R"({"name":3})", true, 0, true, 0, 0},
                    StreamCase{"customSidNumber", R"({"custom_sid":3})", true, 0, true, 0, 0}),
    test::CaseName());

TEST(XStreamTest, IdsBecomeTextAndRoundTripKeepsKeyOrder)
{
    // Mixes numbers, numeric text, a null and an unknown key, and both readers must give the same
    // result for it.
    const Json reply = Json::parse(R"({"num":3,"name":"Film","stream_type":"movie","stream_id":4711,"stream_icon":"i",
      "rating":"8.1","rating_5based":4.05,"added":"1690000000","category_id":12,"container_extension":"mkv",
      "custom_sid":"","direct_source":"","series_id":null,"unknown":[1,2]})");
    for (const XStream& s : {XStream::fromJson(reply), XStream::fromJsonOptimized(reply)}) {
        EXPECT_EQ(s.streamId, QStringLiteral("4711"));
        EXPECT_EQ(s.categoryId, QStringLiteral("12"));
        // A null id becomes an empty string, not the text "null".
        EXPECT_EQ(s.seriesId, QString());
        EXPECT_EQ(s.added, 1690000000);
        EXPECT_DOUBLE_EQ(s.rating, 8.1);
        const Json j = s.toJson();
        // Keys from the reply such as `rating_5based`, `custom_sid` and `unknown` aren't written
        // back, while fields the reply lacked, such as `link`, are.
        EXPECT_EQ(keysOf(j),
                  (std::vector<std::string>{"name", "stream_id", "category_id", "stream_icon", "epg_channel_id",
                                            "stream_type", "rating", "added", "link", "container_extension",
                                            "direct_source", "num", "series_id", "series_name", "series_year"}));
        // Reading the written form must give an equal record, so the ids that became text and the
        // rating settled on at the first read have to be stable.
        EXPECT_EQ(XStream::fromJson(j), s);
    }
}

// ---- XSeriesInfo ----

TEST(XSeriesInfoTest, RoundTripKeepsEveryFieldInTableOrder)
{
    // The reply's key order differs from the one written later, so the expected list below proves
    // that the order comes from the record and not from the input.
    const Json reply = Json::parse(R"({"num":1,"name":"Show","series_id":99,"cover":"c","plot":"p","cast":"a, b",
      "director":"d","genre":"g","release_date":"2020-01-02","last_modified":"1600000000","rating":"7",
      "backdrop_path":["http://b/1.jpg","http://b/2.jpg"],"youtube_trailer":"yt","episode_runtime":"45",
      "category_id":"5","stream_type":"series"})");
    const XSeriesInfo s = XSeriesInfo::fromJson(reply);
    EXPECT_EQ(s.seriesId, QStringLiteral("99"));
    EXPECT_EQ(s.lastModified, 1600000000);
    EXPECT_EQ(s.backdropPath, (QStringList{QStringLiteral("http://b/1.jpg"), QStringLiteral("http://b/2.jpg")}));
    const Json j = s.toJson();
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"cast", "category_id", "cover", "director", "episode_runtime", "genre",
                                        "last_modified", "name", "num", "plot", "rating", "release_date", "series_id",
                                        "stream_type", "youtube_trailer", "backdrop_path"}));
    // Uses `sameFields` because `==` compares just the name and series id and would pass with a
    // lost plot or backdrop.
    EXPECT_TRUE(XSeriesInfo::fromJson(j).sameFields(s));
    EXPECT_EQ(XSeriesInfo::fromJson(j).releaseDate, QStringLiteral("2020-01-02"));
}

// Missing and null are treated alike and give an empty value, for text as for the backdrop list. A
// single string isn't wrapped into a list but throws, as does a number given as cast.
TEST(XSeriesInfoTest, MissingOrNullCastReadsEmptyWrongKindsFail)
{
    EXPECT_EQ(XSeriesInfo::fromJson(Json::parse(R"({"name":"S"})")).cast, QString());
    EXPECT_EQ(XSeriesInfo::fromJson(Json::parse(R"({"name":"S","cast":null})")).cast, QString());
    EXPECT_THROW(XSeriesInfo::fromJson(Json::parse(R"({"cast":1})")), TypeError);
    EXPECT_THROW(XSeriesInfo::fromJson(Json::parse(R"({"backdrop_path":"x"})")), TypeError);
    EXPECT_TRUE(XSeriesInfo::fromJson(Json::parse(R"({"backdrop_path":null})")).backdropPath.isEmpty());
}

TEST(XSeriesInfoTest, EqualityAndHashUseNameAndSeriesId)
{
    XSeriesInfo a;
    a.name = QStringLiteral("S");
    a.seriesId = QStringLiteral("1");
    XSeriesInfo b = a;
    b.plot = QStringLiteral("other");
    XSeriesInfo c = a;
    c.seriesId = QStringLiteral("2");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    // The two records are equal by `==` yet differ in plot, which is what sets the two comparisons
    // apart.
    EXPECT_FALSE(a.sameFields(b));
}

// ---- Guide records ----

TEST(EpgRecordsTest, ProgrammeDefaultsAndKeyOrder)
{
    // The start is a number and the end is text, and both forms read as whole numbers. The keys
    // left out, `i` and `o`, take zero or empty values.
    const EpgProg p = EpgProg::fromJson(Json::parse(R"({"t":"News","d":"Daily","s":100,"e":"200"})"));
    EXPECT_EQ(p, (EpgProg{QStringLiteral("News"), QStringLiteral("Daily"), 100, 200, 0, {}}));
    EXPECT_EQ(keysOf(p.toJson()), (std::vector<std::string>{"t", "d", "i", "s", "e", "o"}));
    EXPECT_EQ(EpgProg::fromJson(p.toJson()), p);
    // A title that isn't text and a fractional start time throw instead of being converted or
    // rounded.
    EXPECT_THROW(EpgProg::fromJson(Json::parse(R"({"t":1,"s":1,"e":2})")), TypeError);
    EXPECT_THROW(EpgProg::fromJson(Json::parse(R"({"t":"x","s":1.5,"e":2})")), TypeError);
}

// The exact text fixes the short keys and their order, and an array given as the name must throw.
TEST(EpgRecordsTest, ChannelRoundTrip)
{
    const EpgChan c{QStringLiteral("BBC One"), QStringLiteral("http://i/bbc.png")};
    EXPECT_EQ(c.toJson().dump(), R"({"n":"BBC One","i":"http://i/bbc.png"})");
    EXPECT_EQ(EpgChan::fromJson(c.toJson()), c);
    EXPECT_THROW(EpgChan::fromJson(Json::parse(R"({"n":[]})")), TypeError);
}

// ---- ProviderData ----

TEST(ProviderDataTest, ToJsonHasTenMapsInOrderWithRecordForms)
{
    ProviderData data = ProviderData::empty();
    // Categories are nested by source and then by category id, so the same id can occur under two
    // sources without a clash.
    data.cats[kA].insertOrAssign(QStringLiteral("1"), XCategory{QStringLiteral("1"), QStringLiteral("News"), 0, kA});
    // Channels use the same two levels but end in a list, since a category can hold several of
    // them.
    data.chans[kA][QStringLiteral("1")].push_back(XChannel{QStringLiteral("N"), 5});
    const Json j = data.toJson();
    // All ten keys are written even though just two maps were filled here, so a reader finds the
    // empty ones as well.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"cats", "chans", "epgChans", "epgProgs", "vodCats", "seriesCats",
                                                   "vodStreams", "seriesStreams", "basics", "extra"}));
    // The nested values must have the form that the records' own `toJson` gives, with keys such as
    // `category_name` and `stream_id`.
    EXPECT_EQ(j["cats"]["A"]["1"]["category_name"], "News");
    EXPECT_EQ(j["chans"]["A"]["1"][0]["stream_id"], 5);
    EXPECT_TRUE(j["basics"].empty());
}

}  // namespace
}  // namespace korvid
