// The free-streams browser driven by keys over a catalogue: the header controls, scrolling in late sections,
// "Saved" badges after a save, an empty catalogue and rebuilds.
#include "app/onboarding/free_streams_page.h"
#include "app/onboarding/free_streams_tiles.h"
#include "tests/onboarding/form_fixture.h"

#include <QListView>
#include <QScrollBar>

namespace korvid::onboarding::test {
namespace {

// Opens the page on a real navigator and feeds it catalogues built in memory, so the key tests
// need no index server. A test calls open() first, then hands catalogue() to showCatalogue(), and
// reads the outcome from the page's selection or from route().
class FreeStreamsBrowser : public FormFixture {
public:
    FreeStreamsPage* open()
    {
        page = new FreeStreamsPage(*forms);
        kit().navigator().pushPageRoute(page, QStringLiteral("FreeStreamsPage"));
        page->setFocus();
        // Delivers the events queued by the push and the focus request, so that the first key
        // press meets a page that is laid out and ready.
        QCoreApplication::processEvents();
        return page;
    }

    FreeStreamsResult catalogue(const QStringList& files,
                                LocaleCodes locale = {QStringLiteral("en"), QStringLiteral("US")})
    {
        std::vector<FreeStreamsPlaylist> playlists;
        for (const QString& file : files) {
            if (auto playlist =
                    playlistFromFile({file, QStringLiteral("http://127.0.0.1:9/") + file}, forms->freeStreamsTables()))
                playlists.push_back(*playlist);
        }
        return buildFreeStreamsCatalogue(playlists, locale, forms->freeStreamsTables());
    }

    [[nodiscard]] QString route() { return kit().navigator().currentRouteName(); }

    FreeStreamsPage* page = nullptr;
};

// Many languages, so that late sections lie far below the first screen.
QStringList manyCountries()
{
    return {
        QStringLiteral("us.m3u"), QStringLiteral("us_pluto.m3u"), QStringLiteral("fr.m3u"), QStringLiteral("de.m3u"),
        QStringLiteral("it.m3u"), QStringLiteral("jp.m3u"),       QStringLiteral("kr.m3u"), QStringLiteral("br.m3u"),
        QStringLiteral("ru.m3u"), QStringLiteral("cn.m3u"),       QStringLiteral("tr.m3u"), QStringLiteral("pl.m3u"),
        QStringLiteral("nl.m3u"), QStringLiteral("se.m3u"),       QStringLiteral("gr.m3u"), QStringLiteral("hu.m3u"),
        QStringLiteral("fi.m3u"), QStringLiteral("vn.m3u"),       QStringLiteral("th.m3u"), QStringLiteral("ua.m3u")};
}

TEST(FreeStreamsBrowserKeys, UpFromTheFirstTileReachesTheHeaderWhoseButtonsLeftAndRightSwitch)
{
    FreeStreamsBrowser window;
    FreeStreamsPage* page = window.open();
    page->showCatalogue(window.catalogue(manyCountries()));
    window.press(Qt::Key_Down);
    // The selection starts on tile 0, so one Down gives 1. Of the two Ups that follow, the first
    // returns to 0 and only the second leaves the list for the header.
    EXPECT_EQ(page->selectedIndex(), 1);
    window.press(Qt::Key_Up);
    window.press(Qt::Key_Up);
    EXPECT_TRUE(page->headerFocus());
    EXPECT_FALSE(page->closeSelected());
    window.press(Qt::Key_Up);  // nothing above the header
    EXPECT_TRUE(page->headerFocus());
    window.press(Qt::Key_Right);
    EXPECT_TRUE(page->closeSelected());
    window.press(Qt::Key_Left);
    EXPECT_FALSE(page->closeSelected());
    window.press(Qt::Key_Return);  // the notice: no product site is configured, nothing opens
    EXPECT_EQ(window.route(), QStringLiteral("FreeStreamsPage"));
    // Down leaves the header and puts the selection back on tile 0, the tile from which the header
    // was reached.
    window.press(Qt::Key_Down);
    EXPECT_FALSE(page->headerFocus());
    EXPECT_EQ(page->selectedIndex(), 0);
    window.press(Qt::Key_Up);
    window.press(Qt::Key_Right);
    // Right has moved the header from the notice to the close button, so Return now pops the page
    // and the root route is current again.
    window.press(Qt::Key_Return);
    EXPECT_EQ(window.route(), QStringLiteral("/"));
}

TEST(FreeStreamsBrowserKeys, TheSelectedTileStaysInViewInALateSection)
{
    FreeStreamsBrowser window;
    FreeStreamsPage* page = window.open();
    page->showCatalogue(window.catalogue(manyCountries()));
    QListView* list = page->list();
    const int tiles = page->tiles()->tileCount();
    // Twenty files must give more than twenty tiles, because a playlist can appear under several
    // languages and among the recommended ones. It also keeps the loop below from passing on a
    // list too short to test scrolling.
    ASSERT_GT(tiles, 20);
    // From tile 0 the last tile is reached after tiles - 1 presses, so three presses are left
    // over. With 25 tiles, 24 presses reach index 24 and the other three must leave it there.
    for (int i = 0; i < tiles + 2; ++i) {
        window.press(Qt::Key_Down);
        // visualRect() is in viewport coordinates, so contains() demands that the whole tile is
        // visible after every press, not just an edge of it.
        const QRect tile = list->visualRect(page->tiles()->indexOfTile(page->selectedIndex()));
        ASSERT_TRUE(list->viewport()->rect().contains(tile)) << "tile " << page->selectedIndex();
    }
    EXPECT_EQ(page->selectedIndex(), tiles - 1);
    // Shows that the list really had to scroll. If all tiles fitted on one screen, the check in
    // the loop would hold without any scrolling.
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

TEST(FreeStreamsBrowserSaved, EveryTileOfASavedPlaylistShowsSaved)
{
    FreeStreamsBrowser window;
    FreeStreamsPage* page = window.open();
    // Canada's playlist is recommended and listed under English and French: three tiles.
    page->showCatalogue(window.catalogue({QStringLiteral("ca.m3u"), QStringLiteral("us.m3u")},
                                         {QStringLiteral("fr"), QStringLiteral("CA")}));
    // The record's name differs from the playlist's label on purpose: the badge can only come from
    // the equal address. The record goes straight into the registry, so the tiles must then be
    // told to refresh.
    putProvider(window.globals.pds, m3uRecord(QStringLiteral("Renamed"), QStringLiteral("http://127.0.0.1:9/ca.m3u")));
    page->tiles()->refreshAll();
    int savedTiles = 0;
    for (int tile = 0; tile < page->tiles()->tileCount(); ++tile) {
        const QModelIndex index = page->tiles()->indexOfTile(tile);
        const bool saved = index.data(FreeStreamsTileModel::SavedRole).toBool();
        // Checks both directions: a tile of ca.m3u must be saved, and a tile of us.m3u must not
        // be.
        EXPECT_EQ(saved, page->tiles()->tile(tile).playlist->id == u"ca.m3u") << tile;
        savedTiles += saved ? 1 : 0;
    }
    EXPECT_EQ(savedTiles, 3);
}

TEST(FreeStreamsBrowserKeys, AnEmptyCatalogueHasNoHeaderToReachAndSelectRunsNothing)
{
    FreeStreamsBrowser window;
    FreeStreamsPage* page = window.open();
    page->showCatalogue(window.catalogue({}));
    // Up comes first because on a filled list it would reach the header from tile 0, and Right and
    // Return would then close the page. Here each key must leave the page as it is.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Return, Qt::Key_Down})
        window.press(key);
    EXPECT_FALSE(page->headerFocus());
    EXPECT_EQ(window.route(), QStringLiteral("FreeStreamsPage"));
    EXPECT_EQ(page->tiles()->rowCount(), 0);
    window.press(Qt::Key_Escape);
    EXPECT_EQ(window.route(), QStringLiteral("/"));
}

TEST(FreeStreamsBrowserKeys, ARebuildToAShorterListKeepsTheSelectionInsideIt)
{
    FreeStreamsBrowser window;
    FreeStreamsPage* page = window.open();
    page->showCatalogue(window.catalogue(manyCountries()));
    for (int i = 0; i < 12; ++i)
        window.press(Qt::Key_Down);
    EXPECT_EQ(page->selectedIndex(), 12);
    page->showCatalogue(window.catalogue({QStringLiteral("us.m3u"), QStringLiteral("fr.m3u")}));
    // Index 12 needs at least 13 tiles. The new list has fewer, so the selection is pulled back to
    // its last tile instead of pointing past the end or jumping to the top.
    EXPECT_EQ(page->selectedIndex(), page->tiles()->tileCount() - 1);
    window.press(Qt::Key_Down);
    EXPECT_EQ(page->selectedIndex(), page->tiles()->tileCount() - 1);
}

TEST(FreeStreamsBrowserLoad, AFailedLoadShowsItsText)
{
    FreeStreamsBrowser window;
    FreeStreamsPage* page = window.open();
    // The window's index address is unset here: nothing is fetched and the three attempts fail.
    window.runUntil([&] { return page->loaded(); }, 5'000);
    EXPECT_TRUE(page->errorText().startsWith(QStringLiteral("Failed to load data from ")))
        << page->errorText().toStdString();
}

}  // namespace
}  // namespace korvid::onboarding::test
