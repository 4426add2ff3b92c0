// The stored source filters as every reader sees them, including entries of other forms the web server may store.
#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvid {
namespace {

// One row of the table: both stored filters as JSON text, so that a row can hold any wrong form,
// then what each of the three readers must return. Rows are filled by position, so a new field
// belongs at the end.
struct ReadCase {
    const char* name;
    const char* categories;
    const char* channels;
    QStringList names;             // of source "A"
    std::vector<qint64> idsOfOne;  // of "A", category "1"
    QStringList categoryIds;       // of "A", in stored order
};

class ReadingFilters : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadingFilters, TakeWhatIsReadableAndSkipTheRest)
{
    const Json categories = Json::parse(GetParam().categories);
    const Json channels = Json::parse(GetParam().channels);
    EXPECT_EQ(filters::hiddenCategoryNames(categories, QStringLiteral("A")), GetParam().names);
    EXPECT_EQ(filters::hiddenStreamIds(channels, QStringLiteral("A"), QStringLiteral("1")), GetParam().idsOfOne);
    QStringList ids;
    // Only the ids are collected here, in the order the map yields them. The lists behind them are
    // checked just for category "1", by the call above.
    for (const auto& [id, list] : filters::hiddenChannelMap(channels, QStringLiteral("A")))
        ids << id;
    EXPECT_EQ(ids, GetParam().categoryIds);
}

// In NonTextsAndNonIntegersAreSkipped, list "1" keeps 1 and 4: "2" is a text, 3.5 a fraction, true
// a boolean, and 18446744073709551615 does not fit a qint64. Category "2" holds a text instead of
// a list and drops out whole, while "3" stays with its empty list. InHidingOrder stores "2" before
// "1", so sorting the ids or names would fail it.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadingFilters,
    testing::Values(ReadCase{"Empty", "{}", "{}", {}, {}, {}},
                    ReadCase{"InHidingOrder",
                             R"({"A":["b","a"],"B":["c"]})",
                             R"({"A":{"2":[7],"1":[9,3]}})",
                             {QStringLiteral("b"), QStringLiteral("a")},
                             {9, 3},
                             {QStringLiteral("2"), QStringLiteral("1")}},
                    ReadCase{"SourceEntriesOfAnotherTypeAreNoFilter", R"({"A":"News"})", R"({"A":[1,2]})", {}, {}, {}},
                    ReadCase{"WholeFiltersOfAnotherType", "[1]", R"("A")", {}, {}, {}},
                    ReadCase{"NonTextsAndNonIntegersAreSkipped",
                             R"({"A":["x",1,null,{"y":1}]})",
                             R"({"A":{"1":[1,"2",3.5,true,18446744073709551615,4],"2":"no","3":[]}})",
                             {QStringLiteral("x")},
                             {1, 4},
                             {QStringLiteral("1"), QStringLiteral("3")}},
                    ReadCase{"EmptyListsStay", R"({"A":[]})", R"({"A":{"1":[]}})", {}, {}, {QStringLiteral("1")}}),
    test::CaseName());

TEST(SavingFilters, ReplacesOneSourceInMemoryAndInTheStoredFilters)
{
    glaze::VirtualClock clock(1'700'000'000'000);
    glaze::PreferencesStore store(test::uniquePreferencesPath());
    glaze::Preferences prefs(store);
    // Source B holds a text where a list belongs, and stands before A. Saving A must neither drop
    // that entry nor move it.
    prefs.setString(QStringLiteral("hidden_categories"), QStringLiteral(R"({"B":"odd","A":["old"]})"));
    // The "x" in B's list would be skipped on reading, yet it must still be in the stored text
    // after A is saved.
    prefs.setString(QStringLiteral("hidden_channels"), QStringLiteral(R"({"A":{"1":[1]},"B":{"5":[5,"x"]}})"));
    Globals globals(clock, prefs);
    globals.reloadFiltersFromPrefs();

    filters::ChannelMap channels;
    // The ids are given unsorted because their order must survive the save. Category "7" has none
    // and must be written as an empty list, not left out.
    channels.insertOrAssign(QStringLiteral("2"), {3, 1});
    channels.insertOrAssign(QStringLiteral("7"), {});
    filters::saveSourceFilters(globals, QStringLiteral("A"), {QStringLiteral("News")}, channels);

    EXPECT_EQ(prefs.getString(QStringLiteral("hidden_categories")), QStringLiteral(R"({"B":"odd","A":["News"]})"));
    // Category "1" of A is gone: a save replaces the source's whole map and does not merge it with
    // the old one.
    EXPECT_EQ(prefs.getString(QStringLiteral("hidden_channels")),
              QStringLiteral(R"({"A":{"2":[3,1],"7":[]},"B":{"5":[5,"x"]}})"));
    EXPECT_EQ(globals.hiddenCategories, Json::parse(R"({"B":"odd","A":["News"]})"));
    // A new source goes last.
    filters::saveSourceFilters(globals, QStringLiteral("C"), {}, {});
    // Empty names are stored as an empty list, so C gets an entry even though it hides nothing.
    EXPECT_EQ(prefs.getString(QStringLiteral("hidden_categories")),
              QStringLiteral(R"({"B":"odd","A":["News"],"C":[]})"));
}

TEST(UnreadableEntries, AreNamedInOneLine)
{
    glaze::VirtualClock clock(1'700'000'000'000);
    glaze::PreferencesStore store(test::uniquePreferencesPath());
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    // A category filter is a list for each source, so the object under B and the text under C are
    // both unreadable.
    globals.hiddenCategories = Json::parse(R"({"A":["x"],"B":{"y":1},"C":"z"})");
    // For channels the right form is the other way round: an object for each source, which makes
    // B's list the unreadable one.
    globals.hiddenChannels = Json::parse(R"({"A":{"1":[1]},"B":[2]})");
    test::StdoutCapture out;
    filters::logUnreadableEntries(globals, globals.logger());
    const QStringList lines = out.takeLines();
    // Must stop the test on a wrong count, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1);
    // Comparing the end leaves open whatever the logger puts before the message. Category entries
    // come before channel entries, all joined into the same line.
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("entries of another form count as no filter: hidden_categories:B, hidden_categories:C, "
                       "hidden_channels:B")))
        << lines[0].toStdString();

    // No sources at all, and a source with an empty object, are both readable forms, so nothing
    // may be logged.
    globals.hiddenCategories = Json::object();
    globals.hiddenChannels = Json::parse(R"({"A":{}})");
    test::StdoutCapture none;
    filters::logUnreadableEntries(globals, globals.logger());
    EXPECT_TRUE(none.takeLines().isEmpty());
}

TEST(LiveCategoryName, IsTheDeliveredNameElseTheCachedOneElseTheId)
{
    glaze::VirtualClock clock(1'700'000'000'000);
    glaze::PreferencesStore store(test::uniquePreferencesPath());
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    XCategory named;
    named.categoryId = QStringLiteral("12");
    named.storedName = QStringLiteral("News");
    // Id "12" of source A now has both a delivered and a cached name, so the result "News" shows
    // that the delivered one wins.
    globals.cacheCategoryName(QStringLiteral("12"), QStringLiteral("Movies of the week"), QStringLiteral("A"));
    EXPECT_EQ(filters::liveCategoryName(globals, QStringLiteral("A"), QStringLiteral("12"), &named),
              QStringLiteral("News"));
    // storedName stays unset, which makes the lookup fall back to the name cached above.
    XCategory unnamed;
    unnamed.categoryId = QStringLiteral("12");
    EXPECT_EQ(filters::liveCategoryName(globals, QStringLiteral("A"), QStringLiteral("12"), &unnamed),
              QStringLiteral("Movies of the week"));
    // With no category passed and no name cached for source B, the id itself is made readable: "_"
    // and "-" become spaces and each word gets a capital, so "sports_hd-extra" gives "Sports Hd
    // Extra".
    EXPECT_EQ(filters::liveCategoryName(globals, QStringLiteral("B"), QStringLiteral("sports_hd-extra"), nullptr),
              QStringLiteral("Sports Hd Extra"));
}

}  // namespace
}  // namespace korvid
