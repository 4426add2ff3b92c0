// The records the cache-first start makes of stored Xtream replies: what is kept, what the adult filter drops and
// when a part leaves the catalogue as it is.
#include "app/catalogue/xtream_cache_populate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvid::CategoryTable;
using korvid::Json;
using korvid::XCategory;

// Each case holds a stored reply as JSON text, runs it through the populate function for its kind
// and compares the outcome as a short string. known() builds the categories the catalogue already
// holds, the switch picks the function, and the two render() forms turn its result into text. That
// text tells three outcomes apart: "none" when no table came back, an empty string when the result
// is empty, and otherwise the ids that were kept. A new rule needs only a new row, unless it
// brings a new kind.
enum class Kind { liveCategories, channels, movieCategories, seriesCategories, movies, series };

// One row of the table. The adult filter has no effect on live categories, whose function does not
// take it, and the known categories matter only to the three list kinds.
struct PopulateCase {
    // Becomes part of the GoogleTest name, so it has to be unique and made of letters and digits.
    const char* name;
    Kind kind;
    const char* reply;
    bool adultFilter;
    const char* knownCategories;  // ids of the kind's categories already in the catalogue, comma-separated
    // Categories: "none" (catalogue untouched) or the kept ids; lists: "<category>:<id>,<id>;..." in reply order.
    const char* expected;
};

// An absent table means the stored catalogue is left as it is, while an empty one is a real result
// with nothing in it. They must not render alike: a list of only adult categories gives "", a
// reply with no entries gives "none".
std::string render(const std::optional<CategoryTable>& table)
{
    if (!table)
        return "none";
    std::string out;
    for (const auto& [id, category] : *table)
        out += (out.empty() ? "" : ",") + id.toStdString();
    return out;
}

// The caller passes id because the item types hold their ids under different members and types.
// Channels 12 in category 1 and 7 in category 2 come out as "1:12;2:7".
template <typename T, typename Id>
std::string render(const korvid::CategoryLists<T>& lists, Id id)
{
    std::string out;
    for (const auto& [category, items] : lists) {
        out += (out.empty() ? "" : ";") + category.toStdString() + ":";
        for (std::size_t i = 0; i < items.size(); ++i)
            out += (i ? "," : "") + id(items[i]);
    }
    return out;
}

CategoryTable known(const char* ids)
{
    CategoryTable table;
    // Skipping empty parts makes "" an empty table and not a table with one blank id. The filter
    // treats an empty table differently, so the rows with no known categories depend on this.
    for (const QString& id : QString::fromUtf8(ids).split(u',', Qt::SkipEmptyParts))
        table.insertOrAssign(id, XCategory{id, QStringLiteral("Known"), 0, QString()});
    return table;
}

class Populate : public testing::TestWithParam<PopulateCase> {};

TEST_P(Populate, KeepsWhatTheRulesKeep)
{
    const PopulateCase& c = GetParam();
    const Json reply = Json::parse(c.reply);
    const CategoryTable categories = known(c.knownCategories);
    const QString source = QStringLiteral("S");
    std::string actual;
    switch (c.kind) {
        case Kind::liveCategories:
            // An entry needs both an id and a name. In the first row "1" and the number 2 stay,
            // while the blank id, the missing name, the bare text and the blank name drop out,
            // giving "1,2".
            actual = render(korvid::populateLiveCategories(reply));
            break;
        case Kind::movieCategories:
            // Movie and series categories share one function. The key names the list inside an
            // object reply; a bare array is accepted too, as the rows show.
            actual = render(korvid::populateVodCategories(reply, "movie_categories", source, c.adultFilter));
            break;
        case Kind::seriesCategories:
            actual = render(korvid::populateVodCategories(reply, "series_categories", source, c.adultFilter));
            break;
        case Kind::channels:
            // Ids must be positive numbers, given as number or text: "12" and 7 pass, 0, "abc" and
            // -3 do not. With the filter on and categories known, a channel in an unknown category
            // goes as well, even under a harmless name.
            actual = render(korvid::populateLiveChannels(reply, categories, c.adultFilter),
                            [](const korvid::XChannel& ch) { return std::to_string(ch.streamId); });
            break;
        case Kind::movies:
            // With the filter on and only category 5 known, film 100 stays; 101 has no name, N has
            // no id, and 102 belongs to the unknown category 6.
            actual = render(korvid::populateMovies(reply, categories, c.adultFilter),
                            [](const korvid::XStream& m) { return m.streamId.toStdString(); });
            break;
        case Kind::series:
            // A blank series_id counts as missing, so only series 200 is kept.
            actual = render(korvid::populateSeries(reply, categories, c.adultFilter),
                            [](const korvid::XSeriesInfo& s) { return s.seriesId.toStdString(); });
            break;
    }
    EXPECT_EQ(actual, c.expected);
}

const PopulateCase kCases[] = {
    {"LiveCategoriesNeedIdAndName", Kind::liveCategories,
     R"([{"category_id":"1","category_name":"News"},{"category_id":"","category_name":"X"},
        {"category_id":2,"category_name":"Sport"},{"category_id":"3"},"text",{"category_id":"4","category_name":""}])",
     false, "", "1,2"},
    {"LiveCategoriesNothingKeptLeavesCatalogue", Kind::liveCategories, R"([{"category_id":"1"}])", false, "", "none"},
    {"LiveCategoriesNotAList", Kind::liveCategories, R"({"user_info":{"auth":0}})", false, "", "none"},
    {"ChannelsDropZeroAndNonNumericIds", Kind::channels,
     R"([{"name":"A","stream_id":0,"category_id":"1"},{"name":"B","stream_id":"abc","category_id":"1"},
        {"name":"C","stream_id":"12","category_id":"1"},{"name":"","stream_id":5,"category_id":"1"},
        {"name":"D","stream_id":7,"category_id":"2"},{"name":"E","stream_id":-3,"category_id":"1"},42])",
     false, "", "1:12;2:7"},
    {"AdultFilterDropsChannelsOfDroppedCategories", Kind::channels,
     R"([{"name":"Harmless","stream_id":1,"category_id":"9"},{"name":"Fine","stream_id":2,"category_id":"1"},
        {"name":"XXX Hot","stream_id":3,"category_id":"1"}])",
     true, "1", "1:2"},
    {"AdultFilterOffKeepsEverything", Kind::channels,
     R"([{"name":"Harmless","stream_id":1,"category_id":"9"},{"name":"XXX Hot","stream_id":3,"category_id":"1"}])",
     false, "1", "9:1;1:3"},
    {"AdultFilterWithNoKnownCategoriesChecksNamesOnly", Kind::channels,
     R"([{"name":"Harmless","stream_id":1,"category_id":"9"},{"name":"XXX Hot","stream_id":3,"category_id":"9"}])",
     true, "", "9:1"},
    {"MovieCategoriesUnderObject", Kind::movieCategories,
     R"({"movie_categories":[{"category_id":"5","category_name":"Films"},{"category_name":"No id"}]})", false, "", "5"},
    {"MovieCategoriesEmptyListChangesNothing", Kind::movieCategories, R"([])", false, "", "none"},
    {"MovieCategoriesEmptyListUnderObject", Kind::movieCategories, R"({"movie_categories":[]})", false, "", "none"},
    {"MovieCategoriesAllAdultGiveEmptyTable", Kind::movieCategories,
     R"([{"category_id":"6","category_name":"XXX Adult"}])", true, "", ""},
    {"SeriesCategoriesUnderObject", Kind::seriesCategories,
     R"({"series_categories":[{"category_id":"8","category_name":"Drama"}]})", false, "", "8"},
    {"MoviesNeedNameAndId", Kind::movies,
     R"([{"name":"M","stream_id":100,"category_id":"5"},{"name":"","stream_id":101,"category_id":"5"},
        {"name":"N","category_id":"5"},{"name":"O","stream_id":"102","category_id":"6"}])",
     true, "5", "5:100"},
    {"SeriesNeedNameAndId", Kind::series,
     R"([{"name":"S","series_id":200,"category_id":"8"},{"name":"T","series_id":"","category_id":"8"}])", false, "",
     "8:200"},
};

INSTANTIATE_TEST_SUITE_P(CachedReplies, Populate, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PopulateCase>& param) { return param.param.name; });

}  // namespace
