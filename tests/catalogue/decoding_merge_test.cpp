// Reply decoding and the merge into the window's catalogue.
#include "app/catalogue/catalogue_merge.h"
#include "app/catalogue/reply_decoding.h"
#include "app/foundation/provider_removal.h"
#include "tests/catalogue/recording_epg_updates.h"
#include "tests/catalogue/window_fixture.h"

#include "glaze/value_json.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvid {
namespace {

using glaze::Value;
using glaze::ValueList;
using glaze::ValueMap;

// Sends JSON reply texts through the decoder, and in the merge tests on into a window's stored
// catalogue, then checks what is held and what is announced. A text becomes a value map,
// processResponseData turns that map into per-source tables, and the coroutine
// mergeProcessedDataIntoGlobals writes those tables into the window's globals. The decoding tests
// stop at the tables. The merge tests keep one window and its event lists for the length of a
// test, so a later merge works on what earlier ones stored. A source has to be registered before a
// merge accepts it, which the fixture's SetUp does for X and Y.
Value json(const char* text)
{
    return glaze::valueFromJson(Json::parse(text));
}

// The text must hold a JSON object at its top level, since the whole value is taken as a map. The
// map is returned by value, so it outlives the temporary it was read from.
ValueMap input(const char* text)
{
    return json(text).map();
}

class DecodingTest : public ::testing::Test {
protected:
    glaze::VirtualClock clock;
    DecodedCatalogue decode(const char* text) { return processResponseData(input(text), clock); }
};

TEST_F(DecodingTest, AnEmptyPayloadGivesEmptyEntriesInAllSixMaps)
{
    // Only "A" counts as a source here. "_hidden" is a map just like "A", so it is the leading
    // underscore that keeps it out, while "B" falls out because its value is a number.
    DecodedCatalogue out = decode(R"({"_appElapsedMicros": 5, "A": {}, "_hidden": {"cats": {}}, "B": 7})");
    // Each category table has to list "A" even though nothing was sent for it; the lookups by
    // source in these tests dereference the result without a null check.
    for (auto* table : {&out.cats, &out.vodCats, &out.seriesCats}) {
        ASSERT_EQ(table->keys(), std::vector<QString>{QStringLiteral("A")});
        EXPECT_TRUE(table->find(QStringLiteral("A"))->empty());
    }
    EXPECT_TRUE(out.chans.find(QStringLiteral("A"))->empty());
    EXPECT_TRUE(out.vodStreams.find(QStringLiteral("A"))->empty());
    EXPECT_TRUE(out.seriesStreams.find(QStringLiteral("A"))->empty());
    // Guide data is optional for the reply as a whole: with no guide keys sent, both members stay
    // unset instead of becoming empty maps.
    EXPECT_FALSE(out.epgChans.has_value());
    EXPECT_FALSE(out.epgProgs.has_value());
    // The part bits record what a source's reply carried. An empty payload gives 0, yet the entry
    // itself exists.
    EXPECT_EQ(*out.parts.find(QStringLiteral("A")), 0u);
}

TEST_F(DecodingTest, CategoriesAsAListAreKeyedByTheirIds)
{
    // The list form has no map keys, so each entry's category_id supplies one: the number 3
    // becomes the text "3", "9" stays as it is, and the entry without an id has no key and is left
    // out.
    DecodedCatalogue out = decode(R"({"A": {"cats": [
      {"category_id": 3, "category_name": "News"}, {"category_name": "No id"}, {"category_id": "9", "category_name": "Kids"}]}})");
    const CategoryTable& cats = *out.cats.find(QStringLiteral("A"));
    EXPECT_EQ(cats.keys(), (std::vector<QString>{QStringLiteral("3"), QStringLiteral("9")}));
    EXPECT_EQ(cats.find(QStringLiteral("3"))->storedName, QStringLiteral("News"));
    // The entries name no provider, so this value comes from the source's key in the reply.
    EXPECT_EQ(cats.find(QStringLiteral("3"))->providerName, QStringLiteral("A"));
    // The bits are compared as a whole, so this also shows that no other part is marked as
    // carried.
    EXPECT_EQ(*out.parts.find(QStringLiteral("A")), unsigned{kPartCats});
}

TEST_F(DecodingTest, AChannelThatFailsIsDroppedAndTheOthersKept)
{
    // Two of the three elements cannot become channels: one has an array for its name, the other
    // is the bare number 42. A failure costs that element alone, not the list or the source.
    DecodedCatalogue out = decode(R"({"A": {"chans": {"1": [
      {"name": ["not", "a", "name"], "stream_id": 1}, {"name": "Good", "stream_id": 2, "category_id": "1"}, 42]}}})");
    // Channels are held per source and then per category, so two lookups lead to the list.
    const auto& list = *out.chans.find(QStringLiteral("A"))->find(QStringLiteral("1"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, QStringLiteral("Good"));
    EXPECT_EQ(*out.parts.find(QStringLiteral("A")), unsigned{kPartChans});
}

struct VodCategoryCase {
    const char* name;
    const char* category;      // the JSON of the category map under key "7"
    // Null and a text mean different outcomes: null expects the category to be missing from the
    // table, a text expects it to be there under that name.
    const char* expectedName;  // nullptr: dropped
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// failure messages in place of the struct's raw bytes.
void PrintTo(const VodCategoryCase& c, std::ostream* out)
{
    *out << c.name;
}

class VodCategoryTest : public DecodingTest, public ::testing::WithParamInterface<VodCategoryCase> {};

TEST_P(VodCategoryTest, MendsMissingIdsAndNames)
{
    // The case's JSON is spliced in as the value of "7". The four closing braces end cats, vod,
    // the source and the reply, so a case supplies a complete value with its own braces.
    const std::string text = std::string(R"({"A": {"vod": {"cats": {"7": )") + GetParam().category + "}}}}";
    DecodedCatalogue out = processResponseData(input(text.c_str()), clock);
    const CategoryTable& cats = *out.vodCats.find(QStringLiteral("A"));
    // A dropped category leaves the source's table in place but empty, which is why the table can
    // be dereferenced before this check.
    if (!GetParam().expectedName) {
        EXPECT_TRUE(cats.empty());
        return;
    }
    ASSERT_TRUE(cats.contains(QStringLiteral("7")));
    // Two of the kept cases send no category_id; they take the key "7" of the map they came in.
    EXPECT_EQ(cats.find(QStringLiteral("7"))->categoryId, QStringLiteral("7"));
    EXPECT_EQ(cats.find(QStringLiteral("7"))->storedName, QString::fromUtf8(GetParam().expectedName));
}

// The name is chosen in steps. A category_name of spaces counts as missing, so "  Drama " is taken
// from category and trimmed to "Drama". With neither field the key gives "Category 7". A name of
// the wrong type, such as the number 12, is not mended but drops the category.
INSTANTIATE_TEST_SUITE_P(
    Cases, VodCategoryTest,
    ::testing::Values(VodCategoryCase{"spaces_name_uses_category",
                                      R"({"category_name": "   ", "category": "  Drama "})", "Drama"},
                      VodCategoryCase{"no_names_at_all", R"({})", "Category 7"},
                      VodCategoryCase{"numeric_name_is_dropped", R"({"category_name": 12})", nullptr},
                      VodCategoryCase{"good_name_kept", R"({"category_id": "7", "category_name": "Films"})", "Films"}),
    test::CaseName());

// A panel may number its live, movie and series categories alike; each kind keeps the names it was sent.
struct SharedIdCase {
    const char* name;
    const char* payload;  // source "A"
    const char* live;     // "id:name" per category, joined by "|"
    const char* movies;
    const char* series;
};
void PrintTo(const SharedIdCase& c, std::ostream* out)
{
    *out << c.name;
}

// Entries are joined in the table's own order, so comparing the result checks order as well as
// content. An empty table gives an empty text, and a category without a name ends in its colon, as
// in "1:".
QString describe(const CategoryTable& cats)
{
    QStringList out;
    for (const auto& [id, category] : cats)
        out << id + u':' + category.storedName;
    return out.join(u'|');
}

class SharedCategoryIdTest : public DecodingTest, public ::testing::WithParamInterface<SharedIdCase> {};

TEST_P(SharedCategoryIdTest, EachKindKeepsItsOwnNames)
{
    const std::string text = std::string(R"({"A": )") + GetParam().payload + "}";
    DecodedCatalogue out = processResponseData(input(text.c_str()), clock);
    // All three tables are dereferenced in every case, also where the payload sent nothing of that
    // kind; such a table must exist and describe as an empty text.
    EXPECT_EQ(describe(*out.cats.find(QStringLiteral("A"))), QString::fromUtf8(GetParam().live));
    EXPECT_EQ(describe(*out.vodCats.find(QStringLiteral("A"))), QString::fromUtf8(GetParam().movies));
    EXPECT_EQ(describe(*out.seriesCats.find(QStringLiteral("A"))), QString::fromUtf8(GetParam().series));
}

// The first case sends series 2 before series 1 and expects them back in that order. The last two
// show where the kinds differ: a movie category without a name becomes "Category 1", while a live
// one keeps an empty name, so the text is "1:".
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedCategoryIdTest,
    ::testing::Values(
        SharedIdCase{"all_kinds_share_ids",
                     R"({"cats": {"1": {"category_id": "1", "category_name": "Live 1"},
                                  "2": {"category_id": "2", "category_name": "Live 2"}},
                         "vod": {"cats": {"1": {"category_name": "Movies 1"}, "2": {"category_name": "Movies 2"}},
                                 "seriesCats": {"2": {"category_name": "Series 2"}, "1": {"category_name": "Series 1"}}}})",
                     "1:Live 1|2:Live 2", "1:Movies 1|2:Movies 2", "2:Series 2|1:Series 1"},
        SharedIdCase{"movies_only", R"({"vod": {"cats": {"1": {"category_name": "Movies 1"}}}})", "", "1:Movies 1", ""},
        SharedIdCase{"live_list_and_series_share_an_id",
                     R"({"cats": [{"category_id": 4, "category_name": "News"}],
                         "vod": {"seriesCats": {"4": {"category_name": "Drama"}}}})",
                     "4:News", "", "4:Drama"},
        SharedIdCase{"nameless_movie_category_takes_its_own_fallback",
                     R"({"cats": {"1": {"category_id": "1", "category_name": "Live 1"}}, "vod": {"cats": {"1": {}},
                         "seriesCats": {"1": {"category_name": " ", "category": "Crime"}}}})",
                     "1:Live 1", "1:Category 1", "1:Crime"},
        SharedIdCase{"nameless_live_category_stays_nameless",
                     R"({"cats": {"1": {"category_id": "1"}}, "vod": {"cats": {"1": {"category_name": "Movies 1"}}}})",
                     "1:", "1:Movies 1", ""}),
    test::CaseName());

TEST_F(DecodingTest, TheLaterProvidersGuideProgrammesReplaceTheEarlierOnes)
{
    // Guide maps are keyed by channel id with no source level, so both providers write to the same
    // "ch1". B comes later and its list takes the place of A's: one programme remains, not two.
    DecodedCatalogue out = decode(R"({
      "A": {"epg_progs": {"ch1": [{"t": "From A", "d": "", "s": 1, "e": 2}]}, "epg_chans": {"ch1": {"n": "One", "i": ""}}},
      "B": {"epg_progs": {"ch1": [{"t": "From B", "d": "", "s": 3, "e": 4}]}, "epg_chans": {"ch2": {"n": 5}}}})");
    // Both are optionals and are dereferenced below, so the test has to stop here if either is
    // unset.
    ASSERT_TRUE(out.epgProgs && out.epgChans);
    ASSERT_EQ(out.epgProgs->find(QStringLiteral("ch1"))->size(), 1u);
    EXPECT_EQ(out.epgProgs->find(QStringLiteral("ch1"))->front().title, QStringLiteral("From B"));
    EXPECT_EQ(out.epgChans->keys(), std::vector<QString>{QStringLiteral("ch1")});  // ch2's name is not a text
}

TEST_F(DecodingTest, NormalisingMovesFlatKeysUnderVod)
{
    // One key of each sort: "cats" is already in its place, "vodCats" and "seriesStreams" move
    // below "vod", the first of them as plain "cats", and "extra" is left out of the result.
    ValueMap flat = input(R"({"cats": {}, "vodCats": {"1": {}}, "seriesStreams": {}, "extra": 1})");
    ValueMap normal = normalizeProviderPayload(flat);
    EXPECT_EQ(glaze::valueToJson(normal).dump(), R"({"cats":{},"vod":{"cats":{"1":{}},"seriesStreams":{}}})");
    // With no known key at all the payload comes back unchanged, so "other" survives here although
    // "extra" was removed above.
    ValueMap unknown = input(R"({"other": 1})");
    EXPECT_EQ(normalizeProviderPayload(unknown), unknown);
}

// --- merge ---

class MergeTest : public ::testing::Test {
protected:
    // Declared first because the members below are initialised from it in order: two references
    // into the window and the guide recorder, which uses its clock.
    test::CatalogueWindow<glaze::VirtualClock> window;
    Globals& globals = *window.globals;
    CatalogueUpdates& updates = window.pipeline->updates;
    test::RecordingEpgUpdates guide{window.clock};
    // Stands for the receiver of the update events and is also handed to each merge as part of its
    // target.
    QObject listener;
    // Each list holds the announced source names in order and with repeats, so a test can count
    // announcements as well as look for a name.
    QStringList categoryEvents, channelEvents, vodEvents;

    void SetUp() override
    {
        // The recorder fills both roles of the guide and is attached before a merge runs, so that
        // the announcements of all merges in a test are kept.
        window.pipeline->epg.attach(&guide, &guide);
        // A merge writes only into the window's own sources.
        for (const char* name : {"X", "Y"}) {
            ProviderDetails details;
            details.name = QString::fromLatin1(name);
            globals.pds.insertOrAssign(details.name, Provider{details});
        }
        updates.onCategoryUpdate().listen(&listener, [this](const QString& s) { categoryEvents << s; });
        updates.onChannelUpdate().listen(&listener, [this](const QString& s) { channelEvents << s; });
        updates.onVodUpdate().listen(&listener, [this](const QString& s) { vodEvents << s; });
    }

    // Runs one reply from text to stored catalogue. With `only` unset the lists of every
    // registered source in the reply are merged; `run` carries the memo of a streamed part from
    // one call to the next and is null for merges without one.
    void merge(const char* text, MergeMode mode, std::optional<QString> only = std::nullopt,
               StreamedPart* run = nullptr)
    {
        DecodedCatalogue decoded = processResponseData(input(text), window.clock);
        // The merge is a coroutine that may pause between slices, so it is driven to its end here.
        test::runTask(
            mergeProcessedDataIntoGlobals({globals, updates, &listener}, std::move(decoded), mode, only, run));
        // Events still queued after the merge are delivered now, so the caller can check the event
        // lists right after this call.
        QCoreApplication::processEvents();
    }
    // Starts an identity merge of one new channel into each of X's categories "big", "b" and "c", where "big" already
    // holds 25,000 channels: the merge's first turn ends after that list, so the caller acts while the merge waits.
    QCoro::Task<> startMergeAfterALongStoredList(bool& done)
    {
        // The stored ids run from 0 to 24,999. The new channel has id 100,000, which matches none
        // of them, so it is appended and not taken for a known one.
        std::vector<XChannel> stored(25'000);
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i].streamId = static_cast<qint64>(i);
        // Written straight into the globals, so the long list is in place without a merge that
        // would itself be cut into slices.
        globals.p.chans[QStringLiteral("X")].insertOrAssign(QStringLiteral("big"), std::move(stored));
        DecodedCatalogue decoded;
        // The order matters: "big" must come first so that "b" and "c" are still unwritten when
        // the first turn ends.
        for (const char* category : {"big", "b", "c"})
            decoded.chans[QStringLiteral("X")].insertOrAssign(QString::fromLatin1(category),
                                                              {XChannel{QStringLiteral("New"), 100'000}});
        // The lambda captures nothing and takes all it needs as parameters. A coroutine's
        // parameters live in its frame, while the closure is a temporary that is gone once this
        // statement ends. The flag is held by reference, so the caller's variable has to live
        // until the merge is done.
        return [](MergeTarget target, DecodedCatalogue d, bool& flag) -> QCoro::Task<> {
            auto task =
                mergeProcessedDataIntoGlobals(std::move(target), std::move(d), MergeMode::identity, std::nullopt);
            co_await std::move(task);
            // Reached only after the whole merge has ended, so a false flag tells the caller that
            // work remains.
            flag = true;
        }({globals, updates, &listener}, std::move(decoded), done);
    }
    // Both the source and the category must exist, as neither lookup is checked. Tests that expect
    // a list to be missing use contains or compare find with null instead.
    std::vector<QString> channelNames(const char* source, const char* category)
    {
        std::vector<QString> names;
        for (const XChannel& c :
             *globals.p.chans.find(QString::fromLatin1(source))->find(QString::fromLatin1(category)))
            names.push_back(c.name);
        return names;
    }
};

TEST_F(MergeTest, IdentityMergeAddsOnlyNewIdsPerCategory)
{
    merge(R"({"X": {"chans": {"1": [{"name": "One", "stream_id": 1}], "2": []}}})", MergeMode::identity);
    // In "1", id 1 is stored already, so the old name "One" stays. Both entries with id 2 are
    // added: new channels are compared with what was stored before the merge, not with each other.
    // In "2", id 1 is new although "1" holds it, because identities count per category.
    merge(R"({"X": {"chans": {"1": [{"name": "One renamed", "stream_id": 1}, {"name": "Two", "stream_id": 2},
                                    {"name": "Two again", "stream_id": 2}],
                             "2": [{"name": "One elsewhere", "stream_id": 1}]}}})",
          MergeMode::identity);
    EXPECT_EQ(channelNames("X", "1"),
              (std::vector<QString>{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Two again")}));
    EXPECT_EQ(channelNames("X", "2"), std::vector<QString>{QStringLiteral("One elsewhere")});
}

// A streamed part's chunks merge by identity with a memo of what the part stored: its lists come out as merges that
// read every stored identity again make them, also when another writer replaced a list between two chunks (with one
// of the same length) or added to it.
TEST_F(MergeTest, IdentityMergesWithAMemoStoreWhatMergesReadingEveryStoredIdentityStore)
{
    struct Step {
        const char* chans;
        MergeMode mode;
        bool ofThePart;  // a chunk of the part (with its memo), else another writer's merge
    };
    // Category "1" in steps: a, b; then c and c twice, as b is known, which makes four. Another
    // writer puts in four others, e to h, so the length alone does not reveal the change. The next
    // chunk skips e but adds id 1 again, since the replacement removed it. The other writer
    // appends i, and the last chunk skips id 9 and adds j.
    const Step steps[] = {
        {R"({"1": [{"name": "a", "stream_id": 1}, {"name": "b", "stream_id": 2}]})", MergeMode::identity, true},
        {R"({"1": [{"name": "b again", "stream_id": 2}, {"name": "c", "stream_id": 3}, {"name": "c twice", "stream_id": 3}],
             "2": [{"name": "d", "stream_id": 1}]})",
         MergeMode::identity, true},
        {R"({"1": [{"name": "e", "stream_id": 5}, {"name": "f", "stream_id": 6}, {"name": "g", "stream_id": 7},
                   {"name": "h", "stream_id": 8}]})",
         MergeMode::replaceSources, false},
        {R"({"1": [{"name": "e again", "stream_id": 5}, {"name": "a back", "stream_id": 1}]})", MergeMode::identity,
         true},
        {R"({"1": [{"name": "i", "stream_id": 9}]})", MergeMode::identity, false},
        {R"({"1": [{"name": "i again", "stream_id": 9}, {"name": "j", "stream_id": 10}]})", MergeMode::identity, true},
    };
    // Has to outlive the steps: the memo filled by one chunk is what the next chunk relies on.
    StreamedPart run;
    for (const Step& step : steps) {
        // X and Y receive the same steps. Only X's chunks use the memo, so Y serves as the
        // reference that reads the stored identities afresh each time.
        for (const char* source : {"X", "Y"}) {
            const std::string text = std::string(R"({")") + source + R"(": {"chans": )" + step.chans + "}}";
            const bool withMemo = step.ofThePart && std::string_view(source) == "X";
            merge(text.c_str(), step.mode, std::nullopt, withMemo ? &run : nullptr);
        }
        EXPECT_EQ(globals.p.chans.find(QStringLiteral("X"))->keys(), globals.p.chans.find(QStringLiteral("Y"))->keys());
        for (const QString& category : globals.p.chans.find(QStringLiteral("Y"))->keys())
            EXPECT_EQ(channelNames("X", qPrintable(category)), channelNames("Y", qPrintable(category))) << step.chans;
    }
    // Comparing X with Y would miss an error common to both, so the final list is also checked
    // against fixed names.
    EXPECT_EQ(channelNames("X", "1"),
              (std::vector<QString>{QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
                                    QStringLiteral("a back"), QStringLiteral("i"), QStringLiteral("j")}));
}

// Appending to a list reads the identities it holds: a long stored list counts toward the slice, so the merge yields
// right after it instead of going on to the next categories in the same turn.
TEST_F(MergeTest, ALongStoredListEndsItsSlice)
{
    bool done = false;
    auto merging = startMergeAfterALongStoredList(done);
    // The first turn merged the long list and stopped there.
    EXPECT_EQ(globals.p.chans.find(QStringLiteral("X"))->find(QStringLiteral("big"))->size(), 25'001u);
    // The missing list proves that the merge has paused; without a yield after "big" it would
    // already be there.
    EXPECT_EQ(globals.p.chans.find(QStringLiteral("X"))->find(QStringLiteral("b")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(channelNames("X", "c"), std::vector<QString>{QStringLiteral("New")});
}

// A merge with a memo reads no stored identity again, but the identities it takes into the memo count toward the
// slice: 3,000 new channels (each looked up and taken in) added to a stored one end the first turn before the next
// category. A list new to the catalogue is taken whole and read into the memo only by a later merge that needs it.
TEST_F(MergeTest, IdentitiesTakenIntoAMemoCountTowardTheSlice)
{
    StreamedPart run;
    // Id -1 matches none of the new ids 0 to 2,999, so all 3,000 are added. The stored entry also
    // makes this an append; without it the list would be taken whole.
    globals.p.chans[QStringLiteral("X")].insertOrAssign(QStringLiteral("many"), {XChannel{QStringLiteral("Old"), -1}});
    DecodedCatalogue decoded;
    std::vector<XChannel> many(3'000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].streamId = static_cast<qint64>(i);
    decoded.chans[QStringLiteral("X")].insertOrAssign(QStringLiteral("many"), std::move(many));
    decoded.chans[QStringLiteral("X")].insertOrAssign(QStringLiteral("next"), {XChannel{QStringLiteral("New"), 1}});
    bool done = false;
    // As in the fixture's helper, everything is passed as a parameter so that it does not depend
    // on the closure. The memo and the flag are references to locals of this test, which waits for
    // the flag before it reads the memo.
    auto merging = [](MergeTarget target, DecodedCatalogue d, StreamedPart& m, bool& flag) -> QCoro::Task<> {
        auto task =
            mergeProcessedDataIntoGlobals(std::move(target), std::move(d), MergeMode::identity, std::nullopt, &m);
        co_await std::move(task);
        flag = true;
    }({globals, updates, &listener}, std::move(decoded), run, done);
    // The old channel and the 3,000 new ones; the next category is still missing because the slice
    // was used up.
    EXPECT_EQ(globals.p.chans.find(QStringLiteral("X"))->find(QStringLiteral("many"))->size(), 3'001u);
    EXPECT_EQ(globals.p.chans.find(QStringLiteral("X"))->find(QStringLiteral("next")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(channelNames("X", "next"), std::vector<QString>{QStringLiteral("New")});
    // The memo covers the whole list, the identity stored beforehand as well as those added by
    // this merge.
    EXPECT_EQ(run.identities.channels[QStringLiteral("X")][QStringLiteral("many")].ids.size(), 3'001);
    EXPECT_TRUE(run.identities.channels[QStringLiteral("X")][QStringLiteral("next")].ids.isEmpty());
}

TEST_F(MergeTest, ASourceTheWindowDoesNotHaveGetsNothing)
{
    // Both modes are tried, since each has its own way of writing lists and neither may create a
    // source that is not registered.
    for (const MergeMode mode : {MergeMode::replaceSources, MergeMode::identity}) {
        merge(R"({"Gone": {"cats": {"1": {"category_name": "c"}}, "chans": {"1": [{"name": "a", "stream_id": 1}]},
                           "vod": {"streams": {"9": [{"name": "Film", "stream_id": "77"}]}}}})",
              mode);
        EXPECT_FALSE(globals.p.cats.contains(QStringLiteral("Gone")));
        EXPECT_FALSE(globals.p.chans.contains(QStringLiteral("Gone")));
        EXPECT_FALSE(globals.p.vodStreams.contains(QStringLiteral("Gone")));
        EXPECT_FALSE(channelEvents.contains(QStringLiteral("Gone")));
    }
}

// The user deletes a source while a merge of its lists waits between slices: the rest of the merge adds nothing back.
TEST_F(MergeTest, ASourceDeletedWhileItsMergePausesGetsNoListBack)
{
    bool done = false;
    auto merging = startMergeAfterALongStoredList(done);
    // Makes sure that the deletion below falls into the pause. Had the merge already ended, the
    // test would show nothing about resuming.
    ASSERT_FALSE(done);
    // The source leaves the registry and then its stored lists are removed. "b" and "c" are still
    // to come at this point, and writing either of them would create X's channel table again.
    globals.pds.remove(QStringLiteral("X"));
    removeSourceCatalogue(globals, QStringLiteral("X"));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(globals.p.chans.contains(QStringLiteral("X")));
}

TEST_F(MergeTest, AFullReplyReplacesTheSourcesListsButOnlyThePartsItCarried)
{
    merge(R"({"X": {"cats": {"1": {"category_name": "Old"}, "2": {"category_name": "Gone"}},
                  "chans": {"1": [{"name": "Old one", "stream_id": 1}], "2": [{"name": "Removed", "stream_id": 5}]},
                  "vod": {"streams": {"9": [{"name": "Film", "stream_id": "77"}]}}},
              "Y": {"chans": {"1": [{"name": "Other source", "stream_id": 1}]}}})",
          MergeMode::replaceSources);
    // The refresh renames a channel, drops category 2, and carries no movies (their download failed).
    merge(R"({"X": {"cats": {"1": {"category_name": "New"}}, "chans": {"1": [{"name": "Renamed", "stream_id": 1}]}}})",
          MergeMode::replaceSources);
    const CategoryTable& cats = *globals.p.cats.find(QStringLiteral("X"));
    EXPECT_EQ(cats.keys(), std::vector<QString>{QStringLiteral("1")});
    EXPECT_EQ(cats.find(QStringLiteral("1"))->storedName, QStringLiteral("New"));
    EXPECT_EQ(globals.p.chans.find(QStringLiteral("X"))->keys(), std::vector<QString>{QStringLiteral("1")});
    EXPECT_EQ(channelNames("X", "1"), std::vector<QString>{QStringLiteral("Renamed")});
    // The second reply carried only categories and channels for X, so the stored film stays
    // although the mode replaces. Y was not in that reply and keeps its channel.
    EXPECT_EQ(globals.p.vodStreams.find(QStringLiteral("X"))->find(QStringLiteral("9"))->size(), 1u);
    EXPECT_EQ(channelNames("Y", "1"), std::vector<QString>{QStringLiteral("Other source")});
}

TEST_F(MergeTest, AnErrorRecordChangesNothingStored)
{
    merge(R"({"X": {"cats": {"1": {"category_name": "Kept"}}, "chans": {"1": [{"name": "Kept", "stream_id": 1}]}}})",
          MergeMode::replaceSources);
    // The record names no part, so even a replacing merge has nothing to put in place of the
    // stored lists.
    merge(R"({"X": {"error": "Get/Parse Live Cats error: refused"}})", MergeMode::replaceSources);
    EXPECT_EQ(channelNames("X", "1"), std::vector<QString>{QStringLiteral("Kept")});
    EXPECT_EQ(globals.p.cats.find(QStringLiteral("X"))->size(), 1);
}

TEST_F(MergeTest, EachMergedSourceIsAnnouncedOncePerKind)
{
    // X sends only categories and Y only channels, yet each source is expected once in all three
    // event lists: the announcements go by merged source, not by the parts it carried.
    merge(R"({"X": {"cats": {}}, "Y": {"chans": {"1": [{"name": "a", "stream_id": 1}]}}})", MergeMode::replaceSources);
    EXPECT_EQ(categoryEvents, (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(channelEvents, (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(vodEvents, (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    // A second merge within the 100 ms interval announces at its own end, through the flush.
    merge(R"({"X": {}})", MergeMode::replaceSources);
    // Two names from the first merge and one from the second, so the interval did not swallow the
    // later announcement.
    EXPECT_EQ(categoryEvents.size(), 3);
    EXPECT_EQ(categoryEvents.last(), QStringLiteral("X"));
}

TEST_F(MergeTest, ANamedSourceLeavesTheOthersButTakesAllGuideData)
{
    merge(
        R"({"X": {"chans": {"1": [{"name": "x", "stream_id": 1}]}}, "Y": {"chans": {"1": [{"name": "y", "stream_id": 1}]},
              "epg_progs": {"g": [{"t": "Show", "d": "", "s": 1, "e": 2}]}}})",
        MergeMode::identity, QStringLiteral("X"));
    // Naming X keeps Y's channels out, but the guide programmes that came with Y are stored all
    // the same, as they belong to no source.
    EXPECT_TRUE(globals.p.chans.contains(QStringLiteral("X")));
    EXPECT_FALSE(globals.p.chans.contains(QStringLiteral("Y")));
    ASSERT_TRUE(globals.p.epgProgs.contains(QStringLiteral("g")));
    // A programme equal in start, end and title is skipped; one differing in any of them is added.
    merge(
        R"({"Y": {"epg_progs": {"g": [{"t": "Show", "d": "other", "s": 1, "e": 2}, {"t": "Show", "d": "", "s": 1, "e": 3}]}}})",
        MergeMode::identity);
    // The stored programme is "Show" from 1 to 2. The first new one differs only in its
    // description and is skipped; the second ends at 3 and is added, which makes two.
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("g"))->size(), 2u);
    // One entry per merge: guide changes are announced for the whole guide rather than per source
    // or channel.
    EXPECT_EQ(guide.announced(), (QStringList{QStringLiteral("all"), QStringLiteral("all")}));
}

TEST_F(MergeTest, MovieCategoryNamesAreRememberedPerSource)
{
    merge(R"({"X": {"vod": {"cats": {"4": {"category_name": "Comedy"}}}}})", MergeMode::replaceSources);
    // The cache is asked by id, source and kind together, so the same id can stand for different
    // names in other kinds or sources.
    EXPECT_EQ(globals.getCachedCategoryName(QStringLiteral("4"), QStringLiteral("X"), CategoryKind::movie),
              QStringLiteral("Comedy"));
}

TEST_F(MergeTest, ALiveCategoryIsNotShownUnderTheNameOfAMovieCategoryWithTheSameId)
{
    merge(R"({"X": {"cats": {"1": {"category_id": "1", "category_name": "Live 1"}, "abcd_x": {"category_id": "abcd_x"}},
                    "vod": {"cats": {"1": {"category_name": "Movies 1"}, "abcd_x": {"category_name": "Films"}},
                            "seriesCats": {"1": {"category_name": "Series 1"}}}}})",
          MergeMode::replaceSources);
    const CategoryTable& live = *globals.p.cats.find(QStringLiteral("X"));
    EXPECT_EQ(globals.categoryName(*live.find(QStringLiteral("1"))), QStringLiteral("Live 1"));
    // Without a name of its own the live category takes the id's fallback, not the movie category's name.
    EXPECT_EQ(globals.categoryName(*live.find(QStringLiteral("abcd_x"))), QStringLiteral("Abcd X"));
    // The search ignores case and reaches series names too: "series 1" finds the category stored
    // as "Series 1", a name that no live or movie category here has.
    EXPECT_EQ(globals.getCategoryIdByName(QStringLiteral("X"), QStringLiteral("series 1")), QStringLiteral("1"));
    // Each kind's categories show their own names, and the cache holds each under its kind.
    const XCategory& movie = *globals.p.vodCats.find(QStringLiteral("X"))->find(QStringLiteral("1"));
    const XCategory& series = *globals.p.seriesCats.find(QStringLiteral("X"))->find(QStringLiteral("1"));
    EXPECT_EQ(globals.categoryName(movie, CategoryKind::movie), QStringLiteral("Movies 1"));
    EXPECT_EQ(globals.categoryName(series, CategoryKind::series), QStringLiteral("Series 1"));
    EXPECT_EQ(globals.getCachedCategoryName(QStringLiteral("abcd_x"), QStringLiteral("X"), CategoryKind::movie),
              QStringLiteral("Films"));
    // Without a kind the lookup answers for live categories, so the same id gives the fallback
    // here and "Films" for movies.
    EXPECT_EQ(globals.getCachedCategoryName(QStringLiteral("abcd_x"), QStringLiteral("X")), QStringLiteral("Abcd X"));
}

TEST(MergeSlicerTest, YieldsAfterEveryBatchAndStopsWhenTheWindowIsGone)
{
    QObject owner;
    // With a batch of 100, the 250 entries below yield after the 100th and the 200th; the
    // remaining 50 do not fill a batch, which gives two yields.
    MergeSlicer slicer(&owner, 100);
    test::runTask([](MergeSlicer& s) -> QCoro::Task<> {
        for (int i = 0; i < 250; ++i)
            co_await s.afterEntry();
    }(slicer));
    EXPECT_EQ(slicer.yields(), 2);

    auto gone = std::make_unique<QObject>();
    // A batch of 1 makes the very first entry yield, so the task is already waiting when its owner
    // is destroyed.
    MergeSlicer orphan(gone.get(), 1);
    bool threw = false;
    auto task = [](MergeSlicer& s, bool& flag) -> QCoro::Task<> {
        try {
            // Throws on resuming once the owner no longer exists. This is how a merge stops before
            // it touches the data of a closed window.
            co_await s.afterEntry();
        } catch (const WindowClosed&) {
            flag = true;
        }
    }(orphan, threw);
    // The order is essential: the task was started above with a living owner, loses it here while
    // suspended, and is resumed only by the next statement.
    gone.reset();
    test::runTask(std::move(task));
    EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace korvid
