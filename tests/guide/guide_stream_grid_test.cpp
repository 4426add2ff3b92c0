// The guide's movies and series grid over two sources that share a category id: the merged tiles, the column
// counts, the keys and what a poster opens.
#include "app/guide/channel_info_pane.h"
#include "app/guide/guide_stream_grid.h"
#include "app/guide/guide_toolbar.h"
#include "app/guide/stream_tiles.h"
#include "tests/guide/guide_fixture.h"

namespace {

using korvid::XSeriesInfo;
using korvid::XStream;
using korvid::guide::GuideMode;
using korvid::guide::GuideStreamGrid;
using korvid::guide::StreamTile;
using korvid::guide::test::GuideFixture;

// Three sources all use category id 5 and the same three titles, so any lookup that forgets the
// source picks up the wrong entry or merges two.
class GuideGrid : public GuideFixture {
protected:
    void SetUp() override
    {
        for (const QString& source : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Off")}) {
            korvid::ProviderDetails details;
            details.name = source;
            // Off gets the same films as the others, so only its disabled flag can be what keeps
            // it out of the tiles.
            details.enabled = source != u"Off";
            globals->pds.insertOrAssign(source, korvid::Provider{details});
            addMovieCategory(source, QStringLiteral("5"), source + QStringLiteral(" Films"),
                             {QStringLiteral("Zulu"), QStringLiteral("Alpha Movie"), QStringLiteral("Mike")});
        }
    }

    // Appends to the category if it already exists. Ids count on from the films already there,
    // starting at 1, and the titles keep the order given, which is deliberately not alphabetical.
    void addMovieCategory(const QString& source, const QString& id, const QString& name, const QStringList& titles)
    {
        korvid::XCategory category;
        category.categoryId = id;
        category.storedName = name;
        category.providerName = source;
        globals->p.vodCats[source][id] = category;
        std::vector<XStream>& movies = globals->p.vodStreams[source][id];
        for (const QString& title : titles) {
            XStream movie;
            movie.name = title;
            movie.streamId = QString::number(movies.size() + 1);
            movie.categoryId = id;
            movie.streamIcon = QStringLiteral("http://127.0.0.1:9/live/user/secret/%1.png").arg(title);
            movies.push_back(movie);
        }
    }

    // Call it once, after open(), while the rows have the keys: the Return on the mode choice
    // moves to the next mode, so a second call would go past Movies.
    GuideStreamGrid& enterMovies()
    {
        key(Qt::Key_Left);
        key(Qt::Key_Up);
        key(Qt::Key_Return);
        EXPECT_NE(guide->streamGrid(), nullptr);
        return *guide->streamGrid();
    }
};

TEST_F(GuideGrid, CategoriesOfTwoSourcesWithTheSameIdBothShowAndADisabledSourceNone)
{
    // The tiles are built straight from the catalogue, so this test needs no open guide.
    const std::vector<StreamTile> tiles = korvid::guide::categoryTiles(*globals, GuideMode::Movies);
    QStringList shown;
    for (const StreamTile& tile : tiles)
        shown << tile.source + QStringLiteral("/") + tile.categoryId;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Alpha/5"), QStringLiteral("Beta/5")}));
}

TEST_F(GuideGrid, AWidthOf640GivesFiveCategoryAndFourPosterColumns)
{
    open(QSize(640, 480));
    GuideStreamGrid& grid = enterMovies();
    EXPECT_EQ(grid.columnCount(), 5);
    // Return opens the highlighted category, and the same width then holds one column fewer.
    key(Qt::Key_Return);
    ASSERT_TRUE(grid.categoryOpen());
    EXPECT_EQ(grid.columnCount(), 4);
}

TEST_F(GuideGrid, APosterOpensItsMovieWithItsOwnSourceAndTheCatalogueKeepsItsOrder)
{
    open();
    GuideStreamGrid& grid = enterMovies();
    EXPECT_EQ(guide->pane().title(), QStringLiteral("Alpha Films"));
    key(Qt::Key_Right);
    EXPECT_EQ(guide->pane().title(), QStringLiteral("Beta Films"));
    key(Qt::Key_Return);
    ASSERT_TRUE(grid.categoryOpen());
    EXPECT_EQ(guide->pane().title(), QStringLiteral("Alpha Movie")) << "posters by name";
    // By name the posters run Alpha Movie, Mike, Zulu, so one step right is Mike. Alpha has a Mike
    // too, which is why the call must carry Beta.
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(calls.last(), QStringLiteral("/stream_details Beta Mike"));
    // Zulu was added first and sorts last, so finding it in front shows that the stored list was
    // not reordered.
    EXPECT_EQ(globals->p.vodStreams[QStringLiteral("Beta")][QStringLiteral("5")].front().name, QStringLiteral("Zulu"))
        << "the grid sorts a view, not the catalogue's list";
}

TEST_F(GuideGrid, LeftInTheFirstColumnHandsTheKeysBackToTheToolbar)
{
    open();
    GuideStreamGrid& grid = enterMovies();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // Only two categories are shown, so index 1 is the last and the second Right has no effect.
    EXPECT_EQ(grid.selectedItem(), 1) << "the highlight does not wrap";
    // The first Left goes from 1 to 0 and the second leaves the grid, which then has no selection,
    // given as -1.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(grid.selectedItem(), -1);
    EXPECT_TRUE(guide->state().toolbarFocused);
    EXPECT_EQ(guide->pane().title(), QStringLiteral("Search Movies"));
    // The state changes at once, but the widget focus is checked only after the hand-off delay,
    // which passes on the virtual clock and not in real time.
    clock.advance(korvid::guide::Guide::kFocusHandOffMs);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), guide->toolbar().searchEntry());
}

TEST_F(GuideGrid, ASeriesWithACoverAndNoBackdropShowsItsCover)
{
    XSeriesInfo show;
    show.name = QStringLiteral("Show");
    show.cover = QStringLiteral("http://127.0.0.1:9/cover.jpg");
    globals->p.seriesStreams[QStringLiteral("Alpha")][QStringLiteral("7")].push_back(show);
    // A copy, so the two series differ only in name and cover.
    XSeriesInfo broken = show;
    broken.name = QStringLiteral("Broken");
    broken.cover = QStringLiteral("not an address");
    globals->p.seriesStreams[QStringLiteral("Alpha")][QStringLiteral("7")].push_back(broken);
    const std::vector<StreamTile> tiles =
        korvid::guide::itemTiles(*globals, GuideMode::Series, QStringLiteral("Alpha"), QStringLiteral("7"));
    ASSERT_EQ(tiles.size(), 2u);
    // Broken was added second but comes first by name. Its unusable cover costs it the picture,
    // not the tile.
    EXPECT_EQ(tiles[0].name, QStringLiteral("Broken"));
    EXPECT_TRUE(tiles[0].picture.isEmpty());
    EXPECT_EQ(tiles[1].picture, show.cover);
}

}  // namespace
