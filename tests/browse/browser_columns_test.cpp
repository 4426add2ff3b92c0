/*
 * Tests the rows, titles, counts and indices of the channel browser. Each test fills the catalogue
 * in globals through the fixture's helpers and then either calls the row builders directly or
 * opens the browser and steers it with keys. The catalogue comes first because the builders and
 * open() work from what it holds at that moment. Parameterised suites pair a struct of inputs and
 * expected values with a class derived from the fixture.
 */
#include "app/browse/browse_rows.h"
#include "app/browse/channel_epg_row.h"
#include "app/catalogue/source_counts.h"
#include "app/widgets/image_requests.h"
#include "tests/browse/browser_fixture.h"

namespace korvid::test {
namespace {

using browse::LookupEntry;

// Reducing rows to their titles lets one comparison check text, order and number together.
QStringList titlesOf(const std::vector<browse::ListItemData>& rows)
{
    QStringList titles;
    for (const auto& row : rows)
        titles << row.title;
    return titles;
}

// "B" is added first and sorts before "a" by character code, so only a comparison in lower case
// puts "a" on top. News stays ahead of Kids, which shows that categories are not sorted by name.
TEST_F(BrowserFixture, FavouritesThenEachSourceByLowerCaseNameWithItsCategories)
{
    addSource(QStringLiteral("B"));
    addSource(QStringLiteral("a"));
    addLive(QStringLiteral("B"), QStringLiteral("10"), QStringLiteral("Sport"), 2);
    addLive(QStringLiteral("a"), QStringLiteral("20"), QStringLiteral("News"), 1);
    addLive(QStringLiteral("a"), QStringLiteral("21"), QStringLiteral("Kids"), 4);
    // Favourites 0 to 2 are counted as they stand in the list: News holds only channel 1, yet the
    // title says 3.
    for (int i = 0; i < 3; ++i)
        addFavorite(QStringLiteral("a"), QStringLiteral("20"), i);
    const browse::CategoryRows rows = browse::prepareLiveRows(globals);
    EXPECT_EQ(titlesOf(rows.rows),
              (QStringList{QStringLiteral("Favorites (3)"), QStringLiteral("a"), QStringLiteral("News (1)"),
                           QStringLiteral("Kids (4)"), QStringLiteral("B"), QStringLiteral("Sport (2)")}));
    // Entries share the rows' indices: 0 is the favourites, 1 and 4 are the headers of "a" and
    // "B", and 5 is Sport.
    EXPECT_TRUE(rows.entry(0)->isFavorites());
    EXPECT_TRUE(rows.entry(4)->isHeader());
    EXPECT_EQ(*rows.entry(5), (LookupEntry{LookupEntry::Kind::Category, QStringLiteral("B"), QStringLiteral("10")}));
}

// id goes into the catalogue without a name; shown is the full title expected, including the count
// of 2 channels.
struct NameCase {
    std::string name;
    QString id;
    QString shown;
};

class CategoryNames : public BrowserFixture, public testing::WithParamInterface<NameCase> {};

// "sports_hd-extra" turns into words with capitals, its underscore and hyphen becoming spaces,
// while "123456" and "abc" stay as they are.
TEST_P(CategoryNames, AnUnnamedCategoryShowsItsIdAsAName)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), GetParam().id, QString(), 2);
    const browse::CategoryRows rows = browse::prepareLiveRows(globals);
    // Two rows are the source's header and its category; without favourites there is no row for
    // them. The assertion also guards the index below.
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1].title, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Browser, CategoryNames,
                         testing::Values(NameCase{"Words", QStringLiteral("sports_hd-extra"),
                                                  QStringLiteral("Sports Hd Extra (2)")},
                                         NameCase{"Digits", QStringLiteral("123456"), QStringLiteral("123456 (2)")},
                                         NameCase{"Short", QStringLiteral("abc"), QStringLiteral("abc (2)")}),
                         CaseName());

TEST_F(BrowserFixture, AHiddenCategoryIsAbsentAndHiddenChannelsStillCount)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("Adult"), 2);
    addLive(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("News"), 3);
    // Categories are hidden by name, channels by id under their source and category id. All three
    // channels of News are hidden, so its title still says 3 while its visible list is empty.
    globals.hiddenCategories = Json::parse(R"({"A": ["Adult"]})");
    globals.hiddenChannels = Json::parse(R"({"A": {"2": [1, 2, 3]}})");
    const browse::CategoryRows rows = browse::prepareLiveRows(globals);
    EXPECT_EQ(titlesOf(rows.rows), (QStringList{QStringLiteral("A"), QStringLiteral("News (3)")}));
    EXPECT_TRUE(browse::VisibleChannels::category(globals, QStringLiteral("A"), QStringLiteral("2")).empty());
}

TEST_F(BrowserFixture, EveryRowOfALongListOpensItsChannels)
{
    // 600 rows: favourites, the source's header and 598 categories; rows 0 and 10 lie far above the last 500.
    addSource(QStringLiteral("A"));
    // Category c gets the single channel c * 10 + 1, so no two categories share an id; category 0
    // holds channel 1, the favourite added below.
    for (int c = 0; c < 598; ++c)
        addLive(QStringLiteral("A"), QString::number(c), QStringLiteral("Cat %1").arg(c), 1, c * 10 + 1);
    addFavorite(QStringLiteral("A"), QStringLiteral("0"), 1);
    open();
    // The row numbers below hold only for exactly this many rows, so a wrong count ends the test
    // here.
    ASSERT_EQ(state().firstRows().rows.size(), 600u);
    press(Qt::Key_Right);  // A's TV: row 2
    press(Qt::Key_Up);
    press(Qt::Key_Up);  // the header is skipped: row 0, the favourites
    ASSERT_EQ(state().firstIndex(), 0);
    EXPECT_TRUE(state().secondList().isFavorites());
    EXPECT_EQ(state().secondList().size(), 1);
    // The first step goes from row 0 over the header to row 2, and the other nine reach row 11.
    for (int i = 0; i < 10; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(state().firstIndex(), 11);  // ten steps down, over the header
    press(Qt::Key_Up);
    ASSERT_EQ(state().firstIndex(), 10);
    // Two rows precede the categories, so row 10 holds category 10 - 2 = 8.
    EXPECT_EQ(state().secondList().categoryId(), QStringLiteral("8"));
    EXPECT_EQ(state().secondList().size(), 1);
}

TEST_F(BrowserFixture, FixedButtonsFollowEverySourceButton)
{
    // Two sources with three kinds of content give six buttons, 0 to 5, so the fixed ones start at
    // 6.
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        addSource(name);
        addLive(name, QStringLiteral("1"), QStringLiteral("News"), 2);
        addMovies(name, QStringLiteral("5"), 2);
        addSeries(name, QStringLiteral("6"), 2);
    }
    browse::CountsCache counts;
    QHash<QString, qint64> indices;
    // Titles are trimmed because source buttons are indented. Equal titles of A and B overwrite
    // each other in the hash, which does no harm as only the fixed buttons are looked up.
    for (const browse::TopRow& row : browse::buildTopRows(globals, counts))
        if (row.type == browse::TopRow::Type::Button)
            indices.insert(row.title.trimmed(), row.index);
    EXPECT_EQ(indices.value(QStringLiteral("Search")), 6);
    EXPECT_EQ(indices.value(QStringLiteral("Watch History")), 7);
    EXPECT_EQ(indices.value(QStringLiteral("Settings")), 8);
}

TEST_F(BrowserFixture, CountsAreGroupedWithCommas)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("All"), 12345);
    browse::CountsCache counts;
    // Row 0 belongs to the source itself; its TV button follows, indented by three spaces.
    EXPECT_EQ(browse::buildTopRows(globals, counts)[1].title, QStringLiteral("   TV (12,345)"));
}

TEST_F(BrowserFixture, TheTopIndexOfEverySourceAndTypeIsItsBuiltButton)
{
    // Five sources with different mixes of content.
    const std::vector<std::array<int, 3>> content = {{1, 1, 1}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0}};
    for (size_t i = 0; i < content.size(); ++i) {
        const QString name = QStringLiteral("S%1").arg(i);
        addSource(name);
        if (content[i][0])
            addLive(name, QStringLiteral("1"), QStringLiteral("News"), 2);
        if (content[i][1])
            addMovies(name, QStringLiteral("5"), 2);
        if (content[i][2])
            addSeries(name, QStringLiteral("6"), 2);
    }
    browse::CountsCache counts;
    int checked = 0;
    for (const browse::TopRow& row : browse::buildTopRows(globals, counts)) {
        // The fixed buttons carry no provider and are left out.
        if (row.type != browse::TopRow::Type::Button || row.provider.isEmpty())
            continue;
        // The TV button's action is "chans", which is mapped by hand; the other actions are parsed
        // as list types.
        const ListType type = row.action == u"chans" ? ListType::Tv : *listTypeFromText(row.action);
        EXPECT_EQ(browse::findCorrectTopIndex(globals, type, row.provider), row.index)
            << row.provider.toStdString() << " " << row.action.toStdString();
        ++checked;
    }
    // Without this count the test would pass even if the loop had skipped every row.
    EXPECT_EQ(checked, 9);
    // An unknown source yields index 0, not an error value.
    EXPECT_EQ(browse::findCorrectTopIndex(globals, ListType::Tv, QStringLiteral("Unknown")), 0);
}

// length is the title's length in the guide, shown the length left after the cut.
struct TitleCase {
    std::string name;
    int length;
    int shown;
};

class ProgrammeTitles : public BrowserFixture, public testing::WithParamInterface<TitleCase> {};

// The cut has to appear in the bare title and in the row's text alike. Lengths 60 and 61 sit on
// either side of the limit, and 5 shows that short titles are not padded.
TEST_P(ProgrammeTitles, AreCutAtSixtyCharacters)
{
    const XChannel c = channel(1);
    // The key is the channel's guide id, by which the fixture's currentProgram finds the
    // programme.
    programmes.insert(c.epgChannelId, EpgProg{QString(GetParam().length, u'x'), {}, 0, 0, 0, {}});
    EXPECT_EQ(browse::onAirTitle(services().currentProgram, c).size(), GetParam().shown);
    const browse::ChannelEpgRow row = browse::channelEpgRow(globals, services().currentProgram, c, 100, 100);
    EXPECT_EQ(row.text, c.name + u'\n' + QString(GetParam().shown, u'x'));
}

INSTANTIATE_TEST_SUITE_P(Browser, ProgrammeTitles,
                         testing::Values(TitleCase{"Sixty", 60, 60}, TitleCase{"SixtyOne", 61, 60},
                                         TitleCase{"Short", 5, 5}),
                         CaseName());

// With times 101 and 100 the row starts later and its text opens with a bracket. For the logo, a
// guide channel with an empty icon falls back to the channel's own; once the guide has an icon,
// that one wins.
TEST_F(BrowserFixture, ARowStartingLaterShowsItsTimeAndTheGuideIconComesFirst)
{
    XChannel c = channel(1);
    c.streamIcon = QStringLiteral("http://127.0.0.1:9/own.png");
    globals.p.epgChans.insertOrAssign(c.epgChannelId, EpgChan{QStringLiteral("G"), QString()});
    EXPECT_EQ(browse::channelEpgRow(globals, {}, c, 101, 100).text.left(1), QStringLiteral("["));
    EXPECT_EQ(browse::channelEpgRow(globals, {}, c, 100, 100).logoUrl, c.streamIcon);
    globals.p.epgChans.insertOrAssign(c.epgChannelId, EpgChan{QStringLiteral("G"), QStringLiteral("http://g/i.png")});
    EXPECT_EQ(browse::channelEpgRow(globals, {}, c, 100, 100).logoUrl, QStringLiteral("http://g/i.png"));
}

// channels is the number per category, and the test fills two categories with it.
struct CountCase {
    std::string name;
    int channels;
    int movies;
    int series;
    int programmesPerChannel;
};

class SubItemCounts : public BrowserFixture, public testing::WithParamInterface<CountCase> {};

// Channels count once per category they appear in, even with equal ids, and their programmes count
// along with them. ChannelsTwice has 3 channels in each of two categories with 2 programmes each:
// 6 channels and 12 programmes.
TEST_P(SubItemCounts, SumEveryCategory)
{
    const CountCase& c = GetParam();
    addSource(QStringLiteral("A"));
    if (c.channels) {
        addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("One"), c.channels);
        addLive(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("Two"), c.channels);  // same ids again
    }
    if (c.movies)
        addMovies(QStringLiteral("A"), QStringLiteral("5"), c.movies);
    if (c.series)
        addSeries(QStringLiteral("A"), QStringLiteral("6"), c.series);
    // Ids run from 1 to match addLive's default, and the guide ids follow the pattern of
    // channel().
    for (int id = 1; id <= c.channels; ++id)
        globals.p.epgProgs.insertOrAssign(QStringLiteral("ch%1.tv").arg(id),
                                          std::vector<EpgProg>(static_cast<size_t>(c.programmesPerChannel)));
    const SourceCounts counts = countSourceItems(globals, QStringLiteral("A"));
    EXPECT_EQ(counts.channels, 2 * c.channels);
    EXPECT_EQ(counts.movies, c.movies);
    EXPECT_EQ(counts.series, c.series);
    EXPECT_EQ(counts.programmes, 2 * c.channels * c.programmesPerChannel);
}

INSTANTIATE_TEST_SUITE_P(Browser, SubItemCounts,
                         testing::Values(CountCase{"Empty", 0, 0, 0, 0}, CountCase{"ChannelsTwice", 3, 0, 0, 2},
                                         CountCase{"Everything", 2, 4, 5, 1}),
                         CaseName());

// Counting is not a pure read: it leaves entries for the source in chans and cats, which find
// reports as non-null.
TEST_F(BrowserFixture, CountingGivesAnUnknownSourceEmptyMaps)
{
    countSourceItems(globals, QStringLiteral("New"));
    EXPECT_NE(globals.p.chans.find(QStringLiteral("New")), nullptr);
    EXPECT_NE(globals.p.cats.find(QStringLiteral("New")), nullptr);
}

TEST_F(BrowserFixture, ASecondBuildAsksForNoNewLogo)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 20);
    // Each channel gets a logo address of its own, so the requests count separate logos. The
    // fixture's fake answers them and nothing reaches the network.
    for (XChannel& c : globals.p.chans[QStringLiteral("A")][QStringLiteral("1")])
        c.streamIcon = QStringLiteral("http://127.0.0.1:9/logo%1.png").arg(c.streamId);
    open();
    press(Qt::Key_Right);
    // grab() makes the widget lay out and paint at once; settle() then lets the image fetches end
    // before the next paint.
    state().grab();
    settle();
    state().grab();
    const int first = imageRequests;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 20);  // only rows in view
    // Reopening gives a fresh state while the image loader stays with the window, so the logos
    // already fetched must be reused.
    close();
    open();
    state().grab();
    settle();
    EXPECT_EQ(imageRequests, first);
}

}  // namespace
}  // namespace korvid::test

namespace korvid::test {
namespace {

// The live and the movie category share source and id. A name cache that looked only at those two
// would title the movie row "Live News (3)".
TEST_F(BrowserFixture, AMovieCategoryKeepsItsNameWhenALiveCategoryHasItsId)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("Live News"), 2);
    addMovies(QStringLiteral("A"), QStringLiteral("1"), 3);
    browse::prepareLiveRows(globals);  // caches "Live News" for (A, 1)
    const auto rows = browse::movieSeriesRows(globals, QStringLiteral("A"), ListType::Movies);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Movies 1 (3)"));
    EXPECT_TRUE(browse::movieSeriesRows(globals, QStringLiteral("A"), ListType::Series).empty());
}

// The movies are in the catalogue, so the empty result comes from the kind of source and not from
// missing data.
TEST_F(BrowserFixture, APlaylistSourceHasNoMovieRows)
{
    addSource(QStringLiteral("M"), true);
    addMovies(QStringLiteral("M"), QStringLiteral("1"), 3);
    EXPECT_TRUE(browse::movieSeriesRows(globals, QStringLiteral("M"), ListType::Movies).empty());
}

struct FavouriteRecord {
    std::string name;
    QString source;  // where the resume record's channel 2 played
    bool onFavourites;
};

class RestoredFavourite : public BrowserFixture, public testing::WithParamInterface<FavouriteRecord> {};

// Channel 2 of A is a favourite; channel 2 of B, with the same id, is not.
TEST_P(RestoredFavourite, OpensOnTheFavouritesOnlyForTheFavouriteOfTheRecordsSource)
{
    addSource(QStringLiteral("A"));
    addSource(QStringLiteral("B"));
    // Both sources get channels 1 to 3, so id 2 exists in each and only the source can tell the
    // favourite apart.
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 3);
    addLive(QStringLiteral("B"), QStringLiteral("7"), QStringLiteral("Kids"), 3);
    addFavorite(QStringLiteral("A"), QStringLiteral("1"), 2);
    const QString source = GetParam().source;
    // The resume record has to be in place before open(), which picks the starting row from it.
    globals.currentProviderName = source;
    globals.currentCategoryIndex = source == u"A" ? QStringLiteral("1") : QStringLiteral("7");
    globals.playbackState.providerName = source;
    globals.playbackState.streamId = 2;
    open();
    EXPECT_EQ(state().firstIndex() == 0, GetParam().onFavourites) << "row 0 is the favourites";
    // Landing on the favourites also rewrites the current category to "favorites"; for B it must
    // not become that.
    EXPECT_EQ(globals.currentCategoryIndex == u"favorites", GetParam().onFavourites);
}

INSTANTIATE_TEST_SUITE_P(Browser, RestoredFavourite,
                         testing::Values(FavouriteRecord{"TheFavouritesOwnSource", QStringLiteral("A"), true},
                                         FavouriteRecord{"AnotherSourceWithTheSameId", QStringLiteral("B"), false}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
