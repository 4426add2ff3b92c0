/*
 * Tests the poster grid as a page of its own, pushed on the navigator without going through the
 * browser. Each test builds a Config of movies or series, lets push() show it at a given size and
 * sends keys straight to the grid. The grid sorts its items newest first when it opens, so tile
 * numbers run against the order of the generated list. Focus is either on a tile (selectedIndex)
 * or on an app bar button (appBarFocus, -1 for none). The last tests cover how a grid reports its
 * closing and how the config for the last browsed category is found.
 */
#include "app/browse/grid_streams.h"
#include "tests/browse/browser_fixture.h"

namespace korvid::test {
namespace {

using browse::GridStreams;

class PosterGrid : public BrowserFixture {
protected:
    // Set up by a member initializer, which runs once the base fixture is built, so services() can
    // rely on its fields.
    browse::BrowseServices gridServices = services();

    // Makes n movies whose age and name orders differ. Movie i is added at time i, so tile t shows
    // movie n - 1 - t at first. The letter moves 7 places a step and wraps after 26: movies 0 to 4
    // are "Movie A0", "Movie H1", "Movie O2", "Movie V3" and "Movie C4".
    std::vector<XStream> movies(int n)
    {
        std::vector<XStream> list;
        for (int i = 0; i < n; ++i) {
            XStream movie;
            movie.name = QStringLiteral("Movie %1").arg(QChar(u'A' + (i * 7) % 26)) + QString::number(i);
            movie.streamId = QString::number(i);
            movie.added = i;
            list.push_back(movie);
        }
        return list;
    }

    // Config values come in the order movies, series, source name, movie id to focus, series id to
    // focus, opened by the shortcut. The view and the grid both get the size before settling,
    // since the number of columns depends on it.
    GridStreams& push(GridStreams::Config config, QSize size = QSize(1280, 720))
    {
        window.view.resize(size);
        auto* grid = new GridStreams(globals, window.clock, gridServices, std::move(config));
        _route = window.kit().navigator().pushPageRoute(grid, QStringLiteral("/grid_streams"));
        grid->resize(size);
        settle();
        return *grid;
    }
    // Sends the key to the given grid, so a test with two grids on the navigator can still choose
    // which one receives it.
    void key(GridStreams& grid, Qt::Key k)
    {
        QTest::keyPress(&grid, k);
        settle();
    }

    // Route of the latest push; a second push replaces it.
    glaze::Route* _route = nullptr;
};

TEST_F(PosterGrid, ShowsTheNewestFirst)
{
    GridStreams& grid = push({movies(5), {}, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    // Movie 4 has the highest added value of the five, so it comes first.
    EXPECT_EQ(grid.itemName(0), movies(5)[4].name);
    EXPECT_EQ(grid.selectedIndex(), 0);
    EXPECT_EQ(grid.title(), QStringLiteral("Movies"));
}

TEST_F(PosterGrid, SortByNameTwiceSortsOnceAndReturnsToTheFirstTile)
{
    GridStreams& grid = push({movies(30), {}, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    key(grid, Qt::Key_Right);
    key(grid, Qt::Key_Right);
    ASSERT_EQ(grid.selectedIndex(), 2);
    key(grid, Qt::Key_Up);  // tile 2 of 6 columns: "Sort by Name"
    ASSERT_EQ(grid.appBarFocus(), 1);
    // Read after opening, so that only sorts asked for by key are counted.
    const int sorts = grid.sortCount();
    key(grid, Qt::Key_Return);
    EXPECT_EQ(grid.sortCount(), sorts + 1);
    EXPECT_EQ(grid.selectedIndex(), 0);
    EXPECT_EQ(grid.scrollOffset(), 0);
    // Names are compared in lower case, as the sort ignores case.
    for (int i = 1; i < 30; ++i)
        EXPECT_LE(grid.itemName(i - 1).toLower(), grid.itemName(i).toLower()) << i;
    key(grid, Qt::Key_Up);  // tile 0: Back
    key(grid, Qt::Key_Right);
    ASSERT_EQ(grid.appBarFocus(), 1);
    key(grid, Qt::Key_Return);
    // The grid is in name order already, so the second Return must not sort again.
    EXPECT_EQ(grid.sortCount(), sorts + 1);
}

// Equal keys keep the order the grid had under both sorts, in a list whose sorted order moves items along long
// cycles; names differ in case only within a group, so the by-name sort meets ties it must not reorder.
TEST_F(PosterGrid, EqualKeysKeepTheCategoryOrder)
{
    std::vector<XStream> list;
    for (int i = 0; i < 60; ++i) {
        XStream movie;
        const QString letter = QChar(u'a' + (i * 7) % 5);
        // The lower-case name depends on i modulo 10 alone, so 60 movies share ten sort keys, six
        // each. Movies 0 and 10 are "Title A0" and "Title a0", a tie for the sort by name.
        movie.name = QStringLiteral("Title ") + (i % 3 == 0 ? letter.toUpper() : letter) + QString::number(i % 2);
        movie.streamId = QString::number(i);
        // Four values for 60 movies, so the sort by age has fifteen equal items for each value.
        movie.added = (i * 11) % 4;
        list.push_back(movie);
    }
    const auto namesOf = [](const std::vector<XStream>& items) {
        std::vector<QString> names;
        for (const XStream& item : items)
            names.push_back(item.name);
        return names;
    };
    const auto shown = [](const GridStreams& grid) {
        std::vector<QString> names;
        for (qint64 i = 0; i < grid.itemCount(); ++i)
            names.push_back(grid.itemName(i));
        return names;
    };
    std::vector<XStream> newest = list;
    std::stable_sort(newest.begin(), newest.end(),
                     [](const XStream& a, const XStream& b) { return a.added > b.added; });
    // Starts from the newest-first order and not from the list, because that is the order the grid
    // has when the name sort runs. Movie 10 (added 2) precedes movie 0 (added 0) there, so "Title
    // a0" must stay ahead of "Title A0".
    std::vector<XStream> byName = newest;
    std::stable_sort(byName.begin(), byName.end(),
                     [](const XStream& a, const XStream& b) { return a.name.toLower() < b.name.toLower(); });

    GridStreams& grid = push({list, {}, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    EXPECT_EQ(shown(grid), namesOf(newest));
    key(grid, Qt::Key_Up);  // tile 0: Back
    key(grid, Qt::Key_Right);
    ASSERT_EQ(grid.appBarFocus(), 1);
    key(grid, Qt::Key_Return);
    EXPECT_EQ(shown(grid), namesOf(byName));
}

TEST_F(PosterGrid, ALastWatchedNameBeatsTheIdToFocus)
{
    std::vector<XStream> list = movies(20);
    // Upper case shows that the name is matched without regard to case. The id "3" names another
    // movie, so the two hints disagree and the name has to win.
    globals.lastWatchedVodName = list[7].name.toUpper();
    GridStreams& grid = push({list, {}, QStringLiteral("A"), QStringLiteral("3"), std::nullopt, false});
    EXPECT_EQ(grid.itemName(grid.selectedIndex()), list[7].name);
}

// Tile 0 leads to button 0. With six columns the other tiles of the left half lead to button 1 and
// those of the right half to button 2; with three columns each tile has its own button.
struct UpCase {
    std::string name;
    QSize size;
    int tile;
    int focus;
};

class UpFromTheTopRow : public PosterGrid, public testing::WithParamInterface<UpCase> {};

TEST_P(UpFromTheTopRow, GoesToTheAppBarButtonAboveIt)
{
    GridStreams& grid = push({movies(30), {}, QStringLiteral("A"), std::nullopt, std::nullopt, false}, GetParam().size);
    for (int i = 0; i < GetParam().tile; ++i)
        key(grid, Qt::Key_Right);
    key(grid, Qt::Key_Up);
    EXPECT_EQ(grid.appBarFocus(), GetParam().focus);
}

INSTANTIATE_TEST_SUITE_P(Grid, UpFromTheTopRow,
                         testing::Values(UpCase{"Six0", {1280, 720}, 0, 0}, UpCase{"Six1", {1280, 720}, 1, 1},
                                         UpCase{"Six2", {1280, 720}, 2, 1}, UpCase{"Six3", {1280, 720}, 3, 2},
                                         UpCase{"Six5", {1280, 720}, 5, 2}, UpCase{"Three0", {720, 1280}, 0, 0},
                                         UpCase{"Three1", {720, 1280}, 1, 1}, UpCase{"Three2", {720, 1280}, 2, 2}),
                         CaseName());

TEST_F(PosterGrid, UpOnTheSecondRowMovesToTheTileAbove)
{
    GridStreams& grid = push({movies(30), {}, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    key(grid, Qt::Key_Down);
    // With six columns, one Down from tile 0 goes to tile 6, right below it.
    ASSERT_EQ(grid.selectedIndex(), 6);
    key(grid, Qt::Key_Up);
    EXPECT_EQ(grid.selectedIndex(), 0);
    EXPECT_EQ(grid.appBarFocus(), -1);
}

TEST_F(PosterGrid, AResizeSwitchesBetweenSixAndThreeColumns)
{
    GridStreams& grid = push({movies(30), {}, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    EXPECT_EQ(grid.columns(), 6);
    EXPECT_DOUBLE_EQ(grid.aspectRatio(), 0.6);
    // The columns are read right after the resize, without settling, so the grid must have adapted
    // by the time resize() returns.
    grid.resize(700, 700);
    EXPECT_EQ(grid.columns(), 3);
    EXPECT_DOUBLE_EQ(grid.aspectRatio(), 0.65);
    grid.resize(1280, 720);
    EXPECT_EQ(grid.columns(), 6);
}

TEST_F(PosterGrid, RestoringADeepTileIsOneJump)
{
    globals.lastVodStreamId = QStringLiteral("999");  // 10,000 movies newest first: id 999 is tile 9,000
    GridStreams::Config config{movies(10'000), {}, QStringLiteral("A"), QStringLiteral("999"), std::nullopt, false};
    GridStreams& grid = push(std::move(config));
    EXPECT_EQ(grid.selectedIndex(), 9000);
    // Tile 9,000 is in row 1,500 of six columns; a single jump means the grid does not scroll
    // there step by step.
    EXPECT_EQ(grid.scrollJumps(), 1);
    EXPECT_GT(grid.scrollOffset(), 0);
}

TEST_F(PosterGrid, ReturnOpensTheDetailsOfTheKind)
{
    GridStreams& movieGrid = push({movies(3), {}, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    key(movieGrid, Qt::Key_Return);
    std::vector<XSeriesInfo> series(2);
    series[0].name = QStringLiteral("Old");
    series[0].seriesId = QStringLiteral("5");
    series[1].name = QStringLiteral("New");
    series[1].seriesId = QStringLiteral("6");
    // Only the second series has a modification time set, so newest first puts "New" on tile 0,
    // where Return finds it.
    series[1].lastModified = 10;
    GridStreams& seriesGrid = push({{}, series, QStringLiteral("A"), std::nullopt, std::nullopt, false});
    key(seriesGrid, Qt::Key_Return);
    ASSERT_EQ(pages.size(), 2u);
    // The movie grid still lies below the series grid on the navigator, so its first name can be
    // read here.
    EXPECT_EQ(pages[0], std::make_pair(QStringLiteral("/stream_details"), movieGrid.itemName(0)));
    EXPECT_EQ(pages[1], std::make_pair(QStringLiteral("/series_details"), QStringLiteral("New")));
    EXPECT_EQ(pageSources, (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
    EXPECT_EQ(globals.lastSeriesId, QStringLiteral("6"));
    EXPECT_EQ(globals.currentProviderName, QStringLiteral("A"));
}

struct LeaveCase {
    std::string name;
    bool viaShortcut;
    QVariant result;
};

class Leaving : public PosterGrid, public testing::WithParamInterface<LeaveCase> {};

TEST_P(Leaving, EscapePopsWithTrueOnlyWhenOpenedByTheShortcut)
{
    GridStreams& grid = push({movies(3), {}, QStringLiteral("A"), std::nullopt, std::nullopt, GetParam().viaShortcut});
    // A value that neither case expects: if the route never finished, it would stay and fail even
    // the case whose result is an empty QVariant.
    QVariant result = QStringLiteral("unset");
    QObject::connect(_route, &glaze::Route::finished, [&](const QVariant& r) { result = r; });
    key(grid, Qt::Key_Escape);
    EXPECT_EQ(result, GetParam().result);
    // Only the page below the grid is left.
    EXPECT_EQ(window.kit().navigator().depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Grid, Leaving,
                         testing::Values(LeaveCase{"FromTheBrowser", false, QVariant()},
                                         LeaveCase{"FromTheShortcut", true, QVariant(true)}),
                         CaseName());

// The main screen's Left key opens the last browsed movie or series category directly, while it holds items.
struct ShortcutCase {
    std::string name;
    std::optional<ListType> type;
    QString category;
    bool opens;
};

class LastBrowsed : public PosterGrid, public testing::WithParamInterface<ShortcutCase> {};

TEST_P(LastBrowsed, OpensTheCategoryFocusedOnTheLastItem)
{
    // Movies exist only in category "1" and series only in "2", so asking for movies in "2" finds
    // an empty category and no config.
    globals.p.vodStreams[QStringLiteral("A")][QStringLiteral("1")] = movies(3);
    XSeriesInfo show;
    show.seriesId = QStringLiteral("31");
    globals.p.seriesStreams[QStringLiteral("A")][QStringLiteral("2")] = {show};
    globals.currentProviderName = QStringLiteral("A");
    globals.currentCategoryIndex = GetParam().category;
    globals.lastListType = GetParam().type;
    // Both last items are set in each case, so the checks below show that only the one of the
    // browsed kind is taken over.
    globals.lastVodStreamId = QStringLiteral("2");
    globals.lastSeriesId = QStringLiteral("31");

    const std::optional<GridStreams::Config> config = GridStreams::lastBrowsed(globals);
    ASSERT_EQ(config.has_value(), GetParam().opens);
    // The cases that must not open end here, as there is no config to look into.
    if (!config)
        return;
    EXPECT_EQ(config->providerName, QStringLiteral("A"));
    // This flag makes Escape return true from the grid instead of an empty result.
    EXPECT_TRUE(config->openedViaShortcut);
    const bool movie = GetParam().type == ListType::Movies;
    EXPECT_EQ(config->xStreams.size(), movie ? 3U : 0U);
    EXPECT_EQ(config->xSeries.size(), movie ? 0U : 1U);
    EXPECT_EQ(config->vodIdToFocus, movie ? std::optional(QStringLiteral("2")) : std::nullopt);
    EXPECT_EQ(config->seriesIdToFocus, movie ? std::nullopt : std::optional(QStringLiteral("31")));
}

INSTANTIATE_TEST_SUITE_P(Grid, LastBrowsed,
                         testing::Values(ShortcutCase{"Movies", ListType::Movies, QStringLiteral("1"), true},
                                         ShortcutCase{"Series", ListType::Series, QStringLiteral("2"), true},
                                         ShortcutCase{"AnEmptyCategory", ListType::Movies, QStringLiteral("2"), false},
                                         ShortcutCase{"LiveChannels", ListType::Tv, QStringLiteral("1"), false}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
