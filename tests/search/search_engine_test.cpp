// The search engine over the two-source test catalogue, in virtual time.
#include "app/search/search_engine.h"
#include "tests/search/search_catalogue.h"
#include "tests/support/case_names.h"

#include <QSignalSpy>

#include <map>
#include <string>

namespace {

using namespace korvid;
using namespace korvid::search;
using test::describe;
using test::texts;

// The base constructor has filled the catalogue before the engine member is built. The engine is
// also destroyed before the base's caches and guide, which it uses.
class SearchEngineTest : public test::SearchCatalogueTest {
protected:
    // A second engine made in the same test is given the same catalogue, caches and guide as the
    // first, so rows from both can be compared.
    std::unique_ptr<SearchEngine> makeEngine()
    {
        return std::make_unique<SearchEngine>(SearchEngineServices{*globals, caches, guide.asSearchGuide()});
    }

    // Runs a search to its end, letting its pauses pass.
    void search(SearchEngine& target, const char* text)
    {
        // The operation starts running at the call and may be complete on return, as for a cached
        // query; then the loop is skipped. Otherwise the clock moves in 1 ms steps, at most 1000
        // of them, so a search that never ends fails the assertion instead of hanging the test. A
        // failed ASSERT leaves this helper, not the test that called it.
        auto task = target.searchOperation(QString::fromUtf8(text));
        for (int i = 0; i < 1000 && !task.isReady(); ++i)
            clock.advance(1);
        ASSERT_TRUE(task.isReady()) << text;
    }

    std::unique_ptr<SearchEngine> engine = makeEngine();
};

// --- What a query finds ---

struct QueryCase {
    // Names the case in the test output; gtest requires names to be unique within a suite.
    std::string name;
    const char* query;
    SearchFilters filters;
    // Copied to the guide before the search, so that it withholds its programmes.
    bool staleGuide;
    // All the rows in order, headers included, in the format of describe().
    QStringList expected;
};

class QueryResults : public SearchEngineTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(QueryResults, ListsTheEnabledSourcesMatchesInSections)
{
    const QueryCase& c = GetParam();
    // The engine already exists here, but its guide callbacks read the flag at each call. The
    // filters likewise have to be set before the search, whose rows depend on them.
    guide.stale = c.staleGuide;
    engine->changeFilters(c.filters, {});
    search(*engine, c.query);
    EXPECT_EQ(describe(engine->searchResults()), c.expected);
    // The flag must be down again once the operation is ready, also for searches that find
    // nothing.
    EXPECT_FALSE(engine->isSearching());
}

// Starts from the default filters and switches one on, so a case differs from a plain search in
// that flag alone.
SearchFilters withFuture()
{
    SearchFilters filters;
    filters.searchFutureEpg = true;
    return filters;
}
SearchFilters detailed()
{
    SearchFilters filters;
    filters.detailedSearch = true;
    return filters;
}
SearchFilters withoutMovies()
{
    SearchFilters filters;
    filters.showMovies = false;
    return filters;
}
// Sets all five flags by position, the ones for detail and future programmes included. Changing
// the order of the fields does no harm here, but a new flag would keep its own default.
SearchFilters nothing()
{
    return SearchFilters{false, false, false, false, false};
}

// For "bbc", CBBC is stored before BBC Two but listed after it, because the query does not start
// its name. For "doctors", the programme that ended at -3600 is passed over and the running one is
// listed; tomorrow's is not added. "news" also occurs in Sky News's "News at Ten", yet the channel
// has one row, its own. "onecbbc" would match only if BBC One and CBBC, neighbours in the list,
// were joined without a separator. For "news sky", "News of the World" holds the longer word but
// not the other, so no movie is listed.
INSTANTIATE_TEST_SUITE_P(
    Search, QueryResults,
    testing::Values(
        QueryCase{
            "NamesStartingWithTheQueryComeFirst",
            "bbc",
            {},
            false,
            texts({"# Live TV Channels", "channel Alpha/BBC One", "channel Alpha/BBC Two", "channel Alpha/CBBC"})},
        QueryCase{"WordsMatchInAnyOrderAcrossKinds",
                  "who doctor",
                  {},
                  false,
                  texts({"# Movies", "movie Alpha/The Doctor Who Movie", "# Series", "series Alpha/Doctor Who"})},
        QueryCase{"FutureListsTheFirstProgrammeNotEnded", "doctors", withFuture(), false,
                  texts({"# Upcoming Programs", "programme Alpha/History: Doctors Today"})},
        QueryCase{"AChannelFoundByNameIsNotSearchedForProgrammes", "news", withFuture(), false,
                  texts({"# Live TV Channels", "channel Alpha/Sky News", "# Movies", "movie Alpha/News of the World"})},
        QueryCase{"AStaleGuideGivesNoProgrammes", "doctors", withFuture(), true, texts({"# No results found"})},
        QueryCase{"ProgrammesNeedTheFutureFilter", "doctors", {}, false, texts({"# No results found"})},
        QueryCase{"DetailedFindsSeriesByGenre", "sci-fi", detailed(), false,
                  texts({"# Series", "series Alpha/Doctor Who"})},
        QueryCase{"PlainSearchIgnoresGenre", "sci-fi", {}, false, texts({"# No results found"})},
        QueryCase{"AFilterTurnedOffHidesItsSection", "who doctor", withoutMovies(), false,
                  texts({"# Series", "series Alpha/Doctor Who"})},
        QueryCase{"BlanksFindNothing", "  ", {}, false, texts({"# No results found"})},
        QueryCase{"LettersAcrossTwoNeighbouringNamesFindNothing", "onecbbc", {}, false, texts({"# No results found"})},
        QueryCase{"EveryWordInOneNameAfterNamesHoldingOnlyTheLongest",
                  "news sky",
                  {},
                  false,
                  texts({"# Live TV Channels", "channel Alpha/Sky News"})},
        QueryCase{"NoContentFilterSearchesNothing", "bbc", nothing(), false, texts({"# No content types selected"})}),
    test::CaseName());

TEST_F(SearchEngineTest, ASingleCharacterEmptiesTheRowsAndForgetsTheQuery)
{
    // Leaves rows and a remembered query behind, so the next search has something to clear. The
    // single letter then gives no rows at all, not even the "No results found" header.
    search(*engine, "bbc");
    search(*engine, "b");
    EXPECT_TRUE(engine->searchResults().empty());
    EXPECT_EQ(engine->lastSearchQuery(), QString());
}

// --- Narrowing the rows on screen ---

struct SubsetCase {
    // Describes two queries typed one after the other. No search is run for these cases; only the
    // decision is tested.
    std::string name;
    const char* previous;
    const char* next;
    bool narrows;
};

class SubsetTest : public SearchEngineTest, public testing::WithParamInterface<SubsetCase> {};

TEST_P(SubsetTest, DecidesWhetherTheOldRowsHoldTheNewOnes)
{
    const SubsetCase& c = GetParam();
    // The new query goes first and the previous one second, the reverse of the order in
    // SubsetCase.
    EXPECT_EQ(engine->canUseSubsetSearchFor(QString::fromUtf8(c.next), QString::fromUtf8(c.previous)), c.narrows);
}

// The cases follow one rule: each word of the previous query must begin some word of the next.
// "who" begins "who" and "doc" begins "doctor", so "who doc" narrows to "doctor who" in spite of
// the order. "doctor" does not begin "doc", whose results may include more than the old rows. An
// empty previous query has no rows to narrow.
INSTANTIATE_TEST_SUITE_P(Search, SubsetTest,
                         testing::Values(SubsetCase{"WordsInAnotherOrder", "who doc", "doctor who", true},
                                         SubsetCase{"TypingOn", "news", "news h", true},
                                         SubsetCase{"Shorter", "doctor", "doc", false},
                                         SubsetCase{"NotAPrefixOfAnyWord", "dr", "doctor", false},
                                         SubsetCase{"NoPreviousQuery", "", "ab", false}),
                         test::CaseName());

struct NarrowingCase {
    std::string name;
    // The last of these is the one whose rows get narrowed; earlier ones fill the memo.
    std::vector<const char*> typed;  // the queries before, in order
    // Serves both as the query to compare and as the name of the channel slipped in before it.
    const char* second;
    SearchFilters filters;
    std::vector<const char*> channels = {};  // in the catalogue besides the usual ones
};

class Narrowing : public SearchEngineTest, public testing::WithParamInterface<NarrowingCase> {};

// The narrowed rows are what a full search finds, and come without a rescan: a channel added silently in
// between (its announcement still to come) is not among them.
TEST_P(Narrowing, GivesTheFullSearchsRowsWithoutScanning)
{
    const NarrowingCase& c = GetParam();
    // Added before either engine searches, so both see the same catalogue.
    for (const char* channel : c.channels)
        addChannels("Alpha", "3", {channel});
    // The reference rows come from an engine with no previous query, hence from a full search. It
    // has to run before the silent channel is added, or that channel would be among the rows
    // expected.
    auto fresh = makeEngine();
    fresh->changeFilters(c.filters, {});
    search(*fresh, c.second);

    engine->changeFilters(c.filters, {});
    for (const char* query : c.typed)
        search(*engine, query);
    // The new name is the query itself, so a rescan would certainly list it and the comparison
    // below would fail.
    addChannels("Alpha", "2", {c.second});
    search(*engine, c.second);
    EXPECT_EQ(describe(engine->searchResults()), describe(fresh->searchResults()));
    EXPECT_EQ(engine->lastSearchQuery(), QString::fromUtf8(c.second));
}

// In each case the last typed query qualifies for narrowing: "on", for example, begins "one".
// "doctor sci" must end up with no match, since "sci" occurs in the series' genre but not in a
// name. For "news at", Sky News has no "at", while its programme "News at Ten" holds both words,
// so narrowing must look at the guide again and not just drop rows.
INSTANTIATE_TEST_SUITE_P(
    Search, Narrowing,
    testing::Values(NarrowingCase{"WordsInAnotherOrder", {"who doc"}, "doctor who", {}},
                    // The series was found by its name; its genre does not count without "Detailed".
                    NarrowingCase{"ByTheSameTextAsTheFullSearch", {"doctor"}, "doctor sci", {}},
                    // The channel found by name is now found by its programme.
                    NarrowingCase{"AChannelRowBecomesAProgrammeRow", {"news"}, "news at", withFuture()},
                    // "hd one" narrowed over "One", then "one" over "One|HD": the memo holds both apart.
                    NarrowingCase{
                        "ANameHoldingTheMemosSeparator", {"on", "hd one", "on"}, "one", {}, {"One", "One|HD"}}),
    test::CaseName());

TEST_F(SearchEngineTest, AHundredRowsPerSourceAndALimitedSearchIsNotNarrowed)
{
    std::vector<XStream>& movies = globals->p.vodStreams[QStringLiteral("Alpha")][QStringLiteral("11")];
    // Width 3 with a zero fill gives "Match 000" to "Match 149", more names than one source may
    // contribute.
    for (int i = 0; i < 150; ++i) {
        XStream movie;
        movie.name = QStringLiteral("Match %1").arg(i, 3, 10, QChar(u'0'));
        movies.push_back(movie);
    }
    search(*engine, "match");
    const auto& rows = engine->searchResults();
    // One header and 100 movies: 50 of the 150 matches were cut off. ASSERT, because front() below
    // needs a row.
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(describe({rows.front()}), texts({"# Movies"}));

    // Added without an announcement: only a full search finds it.
    XStream late;
    late.name = QStringLiteral("Match 1 late");
    movies.push_back(late);
    // "match 1" continues "match" and would normally narrow its rows, but those were cut at 100
    // and may lack valid matches. At most 70 names hold a 1 (19 below 100, 50 from 100 on, and the
    // late one), so the limit cannot hide the late movie.
    search(*engine, "match 1");
    EXPECT_TRUE(describe(engine->searchResults()).contains(QStringLiteral("movie Alpha/Match 1 late")));
}

// --- The result cache ---

TEST_F(SearchEngineTest, TheFiftyFirstQueryEvictsTheLeastRecentlyUsed)
{
    // Fills the cache with exactly 50 sets, "q00" to "q49". None of them matches anything; a
    // result without matches is cached too.
    for (int i = 0; i < 50; ++i)
        search(*engine, QStringLiteral("q%1").arg(i, 2, 10, QChar(u'0')).toUtf8().constData());
    search(*engine, "q00");  // used again: q01 is now the least recent
    // The 51st distinct query. The count stays at 50 because "q01" makes room for it.
    search(*engine, "q50");
    EXPECT_EQ(engine->cachedResultSets(), 50);

    // Added without an announcement: a cached query does not see it, an evicted one does.
    addChannels("Alpha", "3", {"q00 late", "q01 late"});
    // Asked before "q01" on purpose: this one is answered from the cache and evicts nothing,
    // whereas "q01" has to be searched and stored again.
    search(*engine, "q00");
    EXPECT_EQ(describe(engine->searchResults()), texts({"# No results found"}));
    search(*engine, "q01");
    EXPECT_EQ(describe(engine->searchResults()), texts({"# Live TV Channels", "channel Alpha/q01 late"}));
}

struct UpdateCase {
    std::string name;
    // A pointer to member, so that one test body can raise either announcement.
    void (SearchWindowCaches::*notify)();
};

class Updates : public SearchEngineTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(Updates, EmptyTheCacheSoTheSameQueryFindsAChannelAddedSince)
{
    search(*engine, "bbc");
    addChannels("Alpha", "3", {"BBC Four"});
    // Still the old rows. Without this step the test could not tell a cache that was emptied from
    // one that was never used.
    search(*engine, "bbc");
    EXPECT_FALSE(describe(engine->searchResults()).contains(QStringLiteral("channel Alpha/BBC Four")));

    (caches.*GetParam().notify)();
    // Checked without moving the clock: the cache must be empty as soon as the announcement
    // returns.
    EXPECT_EQ(engine->cachedResultSets(), 0);
    search(*engine, "bbc");
    EXPECT_TRUE(describe(engine->searchResults()).contains(QStringLiteral("channel Alpha/BBC Four")));
}

// A guide change empties the results as well, because programme rows and the programmes of channel
// rows depend on it.
INSTANTIATE_TEST_SUITE_P(Search, Updates,
                         testing::Values(UpdateCase{"Catalogue", &SearchWindowCaches::notifyCatalogueChanged},
                                         UpdateCase{"Guide", &SearchWindowCaches::notifyGuideChanged}),
                         test::CaseName());

// --- The lowered texts of a list, searched end to end ---

struct LoweredCase {
    std::string name;
    std::vector<QString> names;
    QStringList words;
    // An item index, not a position in the joined text.
    qsizetype from;
    // The index of the match, or the number of names when there is none: 2 for two names, 0 for an
    // empty list.
    qsizetype expected;
};

// Works on LoweredTexts alone, so it needs neither the catalogue nor an engine.
class LoweredSearch : public testing::TestWithParam<LoweredCase> {};

TEST_P(LoweredSearch, FindsTheFirstItemHoldingEveryWord)
{
    const LoweredCase& c = GetParam();
    // The callback picks the text out of an item; here the items are the texts. The local name
    // hides the texts() helper within this test.
    const LoweredTexts texts(c.names, [](const QString& name) { return name; });
    EXPECT_EQ(texts.nextHoldingAll(c.from, c.words), c.expected);
}

// For "sky" and "news" over "news", "sky", "sky news", the first two names hold one word each and
// are skipped, giving 2. The character 0x1f separates the names in the joined text, so "a" and "b"
// side by side read like the single name a, 0x1f, b. A word that contains it would hit at item 0;
// tested name by name it is found at item 2. An empty word list matches nothing, so the result is
// the length of the list, 1.
INSTANTIATE_TEST_SUITE_P(
    Search, LoweredSearch,
    testing::Values(
        LoweredCase{
            "LowerCasesTheNames", {QStringLiteral("Alpha"), QStringLiteral("BETA")}, {QStringLiteral("beta")}, 0, 1},
        LoweredCase{"NotAcrossTwoNames", {QStringLiteral("ab"), QStringLiteral("cd")}, {QStringLiteral("bc")}, 0, 2},
        LoweredCase{"TheLongerWordOccursInAnEarlierName",
                    {QStringLiteral("news"), QStringLiteral("sky"), QStringLiteral("sky news")},
                    {QStringLiteral("sky"), QStringLiteral("news")},
                    0,
                    2},
        LoweredCase{"FromAnItemOn", {QStringLiteral("one"), QStringLiteral("one")}, {QStringLiteral("one")}, 1, 1},
        LoweredCase{"AWordHoldingTheSeparatorIsTestedNameByName",
                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a") + QChar(0x1f) + QStringLiteral("b")},
                    {QStringLiteral("a") + QChar(0x1f) + QStringLiteral("b")},
                    0,
                    2},
        LoweredCase{"NoWordsNoItem", {QStringLiteral("one")}, {}, 0, 1},
        LoweredCase{"AnEmptyList", {}, {QStringLiteral("one")}, 0, 0}),
    test::CaseName());

// A list changed in place (same storage, same length) is not trusted where its lowered text matched.
TEST_F(SearchEngineTest, AListRenamedInPlaceGivesNoStaleMatch)
{
    search(*engine, "bbc");
    // Element 0 is BBC One. Neither the storage nor the length changes, so the list gives no sign
    // that its lowered text, still "bbc one", is out of date.
    globals->p.chans[QStringLiteral("Alpha")][QStringLiteral("1")][0].name = QStringLiteral("ITV One");
    caches.notifyGuideChanged();  // empties the result cache but keeps the lowered names
    // The kept text offers item 0 as a match. The row must be dropped because the present name,
    // "ITV One", does not hold "bbc".
    search(*engine, "bbc");
    EXPECT_EQ(describe(engine->searchResults()),
              texts({"# Live TV Channels", "channel Alpha/BBC Two", "channel Alpha/CBBC"}));
}

// --- Timing: debounce, overtaken and closed searches ---

TEST_F(SearchEngineTest, TypingSearchesAfterTheDebounceAndSoonerWhenNarrowing)
{
    engine->debouncedSearch(QStringLiteral("bbc"));
    // One millisecond short of the delay nothing may have run; the next one starts the search. It
    // finishes within that step because the guide answers cost no time here.
    clock.advance(SearchEngine::kDebounceMs - 1);
    EXPECT_TRUE(engine->searchResults().empty());
    clock.advance(1);
    EXPECT_EQ(engine->searchResults().size(), 4u);

    // Continues the query whose rows are on screen, so the shorter delay applies. This needs the
    // "bbc" search above to have finished.
    engine->debouncedSearch(QStringLiteral("bbc t"));
    clock.advance(SearchEngine::kNarrowingDebounceMs);
    EXPECT_EQ(describe(engine->searchResults()), texts({"# Live TV Channels", "channel Alpha/BBC Two"}));
}

TEST_F(SearchEngineTest, AnOvertakenSearchLeavesTheNewerRowsAndCachesItsOwn)
{
    // Puts "news" into the cache while the guide is still free of cost, so that this search does
    // not pause.
    search(*engine, "news");
    const QStringList newsRows = describe(engine->searchResults());
    guide.workMsPerAnswer = 10;  // 'ne' matches two channels: it pauses after the second

    // The two channels are BBC One, through its last letters, and Sky News. At 10 ms an answer, 20
    // ms of work are done before the pause, which leaves the operation open for the next query to
    // overtake.
    auto ne = engine->searchOperation(QStringLiteral("ne"));
    ASSERT_FALSE(ne.isReady());
    auto news = engine->searchOperation(QStringLiteral("news"));  // answered from the cache
    ASSERT_TRUE(news.isReady());
    // Lets the older search finish last, the order in which it could overwrite the newer rows.
    for (int i = 0; i < 100 && !ne.isReady(); ++i)
        clock.advance(1);
    ASSERT_TRUE(ne.isReady());

    EXPECT_EQ(describe(engine->searchResults()), newsRows);
    EXPECT_EQ(engine->lastSearchQuery(), QStringLiteral("news"));
    EXPECT_FALSE(engine->isSearching());
    // "news" and "ne". The overtaken search is still a valid answer to its own query, so it is
    // stored although it is not shown.
    EXPECT_EQ(engine->cachedResultSets(), 2);
}

TEST_F(SearchEngineTest, AScreenClosedMidSearchChangesAndCachesNothing)
{
    guide.workMsPerAnswer = 10;
    auto ne = engine->searchOperation(QStringLiteral("ne"));
    ASSERT_FALSE(ne.isReady());
    // Taken while the search is paused, so it holds what was on screen at the moment of closing.
    const QStringList shown = describe(engine->searchResults());
    // Attached after the search began: signals from its start are not counted, only those raised
    // by or after close().
    QSignalSpy changes(engine.get(), &SearchEngine::resultsChanged);

    engine->close();
    // A request made after close() must be ignored too, even once its delay has passed.
    engine->debouncedSearch(QStringLiteral("news"));
    clock.advance(1000);
    // The task still completes. Whoever waits for it is released, although the rows, the signal
    // and the cache stay untouched.
    EXPECT_TRUE(ne.isReady());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(describe(engine->searchResults()), shown);
    EXPECT_EQ(engine->cachedResultSets(), 0);

    // Gone altogether mid-search: the search ends without touching it.
    auto replacement = makeEngine();
    // Three channels match at 10 ms each, so this search pauses as well.
    auto bbc = replacement->searchOperation(QStringLiteral("bbc"));
    ASSERT_FALSE(bbc.isReady());
    // Destroys the engine under a paused search. The task itself is held by the test and outlives
    // it, so advancing the clock resumes code whose engine is gone.
    replacement.reset();
    clock.advance(1000);
    EXPECT_TRUE(bbc.isReady());
}

}  // namespace
