// The library section screens on a stand-in media server: how a section opens (route, pinned server, the service's
// life), how the grid pages (50 at a time past 80 %, failures kept apart from the tiles), its views, columns and
// artwork addresses, and the genre list.
#include "app/plex_ui/plex_genre_page.h"
#include "app/plex_ui/plex_grid_loader.h"
#include "app/plex_ui/plex_grid_model.h"
#include "app/plex_ui/plex_grid_view.h"
#include "app/plex_ui/plex_section_opening.h"
#include "app/plex_ui/plex_section_screen.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/image_loader.h"
#include "tests/plex_ui/plex_ui_fixture.h"
#include "tests/support/case_names.h"

#include <QListView>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex_ui::test {
namespace {

const std::string kItemsPath = "/library/sections/1/all";

// Builds `count` films whose keys run from `from` to `from + count - 1`: metadata(3) gives keys 1,
// 2 and 3, so the item at index 1 is "Film 2". The thumb path carries the same number, which lets
// a test tell from an artwork address which tile asked.
PeerJson metadata(int count, int from = 1)
{
    PeerJson items = PeerJson::array();
    for (int i = from; i < from + count; ++i)
        items.push_back({{"ratingKey", std::to_string(i)},
                         {"type", "movie"},
                         {"title", "Film " + std::to_string(i)},
                         {"thumb", "/library/metadata/" + std::to_string(i) + "/thumb"}});
    return items;
}

// "size" counts the items of this page and "totalSize" those of the whole section. Callers here
// pass a total equal to the item count, so one page is the complete section and the grid has
// nothing further to ask for.
std::string pagedContainer(const PeerJson& items, int total)
{
    return PeerJson{{"MediaContainer", {{"size", items.size()}, {"totalSize", total}, {"Metadata", items}}}}.dump();
}

// The fixture base is not a gtest class itself, so testing::Test is added here. The constructor
// leaves a usable account and server behind; a test that needs another listing calls listServers()
// again before it opens a section.
class LibraryGrid : public PlexUiFixture, public testing::Test {
public:
    // Addresses in the order the image loader asked for them; poster() appends one per call.
    QStringList artworkAsked;

    LibraryGrid()
    {
        signedIn();
        listServers(PeerJson::array({device({&media})}));
        // Artwork is answered by poster() instead of the network, so posters do not appear among
        // the requests `media` records.
        widgets::ImageLoader::install(&view, logger, clock,
                                      [this](CachedImageProvider provider) { return poster(std::move(provider)); });
    }

    QCoro::Task<QImage> poster(CachedImageProvider provider)
    {
        artworkAsked << provider.url;
        QImage image(60, 90, QImage::Format_RGB32);
        // A QImage created from a size starts with uninitialized pixels, so it is filled before it
        // is handed out.
        image.fill(Qt::darkCyan);
        co_return image;
    }

    // Only starts the opening; the caller has to settle on the result it expects, be it a loader,
    // a genre page or a failure dialog. Section "1" must match the section number in kItemsPath
    // and genrePath, or the scripted replies would not be met.
    void open(const QString& sortKey, const QString& sortTitle, const QString& serverId = QStringLiteral("server-1"))
    {
        start(openPlexSection(home, uiServices(),
                              {serverId, QStringLiteral("1"), QStringLiteral("Movies"), QStringLiteral("Office · Plex"),
                               sortKey, sortTitle}));
    }

    // Both lookups give null until the widget exists, which is why waiting conditions test
    // loader() before they use it.
    PlexSectionScreen* screen() { return find<PlexSectionScreen>(QStringLiteral("PlexSectionScreen")); }
    PlexGridContentLoader* loader() { return find<PlexGridContentLoader>(QStringLiteral("PlexGridContentLoader")); }

    // Opens "All Items" and waits for the first page.
    PlexGridContentLoader& openGrid()
    {
        open(QStringLiteral("all"), QStringLiteral("All Items"));
        // "Not loading" is also true after an empty page, so callers check the items or the shown
        // view themselves. EXPECT is used because a gtest ASSERT cannot leave a function that
        // returns a value.
        EXPECT_TRUE(settle([&] { return loader() && !loader()->isLoading(); }));
        return *loader();
    }

    // One entry per request to `path`, in order of arrival and including those answered with an
    // error. That makes {"0", "50", "50"} the trace of a second page that was asked for twice.
    std::vector<std::string> starts(const std::string& path = kItemsPath) const
    {
        std::vector<std::string> found;
        for (const peers::PeerRequest& request : media.requests()) {
            if (request.path == path)
                found.push_back(request.param("X-Plex-Container-Start"));
        }
        return found;
    }

    static bool onLastRow(const PlexGridContentLoader& grid, int count)
    {
        const int columns = grid.grid()->columns();
        // currentRow() is a tile's index, not a visual row, so both sides are divided by the
        // column count. With 4 columns and 120 items the last visual row is 119 / 4 = 29, reached
        // by any index from 116 to 119.
        return grid.grid()->currentRow() / columns == (count - 1) / columns;
    }

    // Down on the grid until `done`, at most `presses` times, letting each page arrive.
    bool downUntil(const std::function<bool()>& done, int presses = 60)
    {
        // `done` is tested before each press, so a condition that already holds sends no key. It
        // is evaluated again after the last press, hence it must be repeatable.
        for (int i = 0; i < presses && !done(); ++i) {
            press(Qt::Key_Down);
            settle([&] { return !loader()->isLoading(); });
        }
        return done();
    }
};

TEST_F(LibraryGrid, AlphabeticalOpensTheSectionRouteWithOnePinnedConnectionAndReleasesItsServiceOnClose)
{
    // A second peer with the same server id, listed as the non-local connection. It really
    // listens, so a request sent its way would be counted rather than just refused.
    peers::PlexMediaServer remote{"server-1"};
    remote.start("127.0.0.2");
    PeerJson device = PlexUiFixture::device({&media});
    device["connections"].push_back({{"uri", remote.baseUrl()}, {"local", false}});
    // Replaces the constructor's listing, and must come before open(), which reads it.
    listServers(PeerJson::array({device}));
    media.setSectionItems("1", 3);
    open(QStringLiteral("alpha"), QStringLiteral("Alphabetical"));
    ASSERT_TRUE(settle([&] { return loader() && loader()->model().items().size() == 3; }));
    EXPECT_EQ(kit().navigator().currentRouteName(), QStringLiteral("/plex/server-1/1/alpha"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexSectionTitle"))->text(), QStringLiteral("Movies"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexSectionCaption"))->text(), QStringLiteral("Alphabetical"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexSectionTitle"))->textFormat(), Qt::PlainText);
    ASSERT_EQ(starts(), std::vector<std::string>{"0"});
    EXPECT_EQ(media.requests().back().param("sort"), "titleSort:asc");
    EXPECT_EQ(remote.requests().size(), 0u) << "the local connection was chosen, and only it is asked";
    screenshot(screen(), QStringLiteral("plex_library_grid"));

    // Checked while the screen is still open: a weak reference that was never set would also count
    // as expired, and the check after closing would then prove nothing.
    ASSERT_FALSE(lastService.expired());
    press(Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] {
        // Closed widgets go by deferred deletion, so pending deletions are run on each turn of the
        // wait. The extra call after the loop catches what was queued in the turn that brought the
        // depth down to 1.
        deleteLaterNow();
        return kit().navigator().depth() == 1;
    }));
    deleteLaterNow();
    EXPECT_TRUE(lastService.expired()) << "the closed screen let go of its service";
    remote.stop();
}

TEST_F(LibraryGrid, TheScreenHidesAFilmPlayingUnderIt)
{
    // A film the grid started keeps playing under the window's view, which shows it where nothing covers it.
    QPalette film = view.palette();
    // Red stands in for the film. The view paints it as its own background, so a red pixel in the
    // grabbed image is a place the section screen left unpainted.
    film.setColor(QPalette::Window, Qt::red);
    view.setPalette(film);
    view.setAutoFillBackground(true);
    media.setSectionItems("1", 3);
    openGrid();
    ASSERT_TRUE(screen());
    const QImage shown = view.grab().toImage();
    int red = 0;
    // Samples the lower half at every eighth pixel in both directions; a film showing through a
    // sizeable gap would hit many of these points.
    for (int y = shown.height() / 2; y < shown.height(); y += 8) {
        for (int x = 0; x < shown.width(); x += 8)
            red += shown.pixel(x, y) == QColor(Qt::red).rgb() ? 1 : 0;
    }
    EXPECT_EQ(red, 0) << "the film shows between the tiles";
}

TEST_F(LibraryGrid, AServerNoLongerListedFailsWithTheIdsThatAreAvailable)
{
    // Both entries lead to the same running server and differ only in name and id, so the opening
    // fails on the id alone. The message then lists the ids "a, b", not the names.
    listServers(PeerJson::array({device({&media}, "A", "a"), device({&media}, "B", "b")}));
    open(QStringLiteral("all"), QStringLiteral("All Items"));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexSectionFailure")) != nullptr; }));
    // Collects the labels at any depth, so the check does not depend on which label carries the
    // title and which the message.
    const QList<QLabel*> texts = find(QStringLiteral("PlexSectionFailure"))->findChildren<QLabel*>();
    QStringList shown;
    for (const QLabel* label : texts)
        shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Failed to Load Plex Content")));
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Error: Server server-1 not found. Available: a, b\n\n"
                                      "Please check your connection and try again.")))
        << shown.join(u'|').toStdString();
    // Closed is hidden with its route gone; the widget itself goes at the event loop's next deferred deletion.
    const QWidget* loading = find(QStringLiteral("PlexSectionLoading"));
    EXPECT_TRUE(loading == nullptr || !loading->isVisible()) << "the loading dialog closed first";
    screenshot(find(QStringLiteral("PlexSectionFailure")), QStringLiteral("plex_section_failure"));
}

TEST_F(LibraryGrid, TheAccountsServersAreListedOnceForTheWindowAndAgainAfterAnOpeningFailed)
{
    // The number of listings asked of the account is the evidence here: one for the failed
    // opening, one for the first good one, and none for the next two.
    const auto resources = [&] {
        return account.countRequests("/api/v2/resources");
    };
    const auto close = [&] {
        press(Qt::Key_Escape);
        return runUntil([&] {
            deleteLaterNow();
            return kit().navigator().depth() == 1;
        });
    };
    media.setSectionItems("1", 3);
    // The account lists the server under another id at first: the opening fails and the list is not kept.
    listServers(PeerJson::array({device({&media}, "Office", "old-id")}));
    open(QStringLiteral("all"), QStringLiteral("All Items"));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexSectionFailure")) != nullptr; }));
    EXPECT_EQ(resources(), 1u);
    // Return dismisses the failure dialog. The wait for depth 1 makes sure that the next opening
    // starts from the home route.
    press(Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] {
        deleteLaterNow();
        return kit().navigator().depth() == 1;
    }));

    listServers(PeerJson::array({device({&media})}));
    for (int opening = 0; opening < 3; ++opening) {
        openGrid();
        ASSERT_TRUE(loader() && loader()->model().items().size() == 3u) << "opening " << opening;
        ASSERT_TRUE(close());
    }
    EXPECT_EQ(resources(), 2u) << "the grids after a good listing asked the account once";
}

TEST_F(LibraryGrid, ASectionOf120ItemsIsAskedInPagesOf50Past80PercentThenNoMore)
{
    // 120 items make pages at offsets 0, 50 and 100, the last one holding only 20.
    media.setSectionItems("1", 120);
    PlexGridContentLoader& grid = openGrid();
    const peers::PeerRequest first = media.requests().back();
    EXPECT_EQ(first.param("X-Plex-Container-Size"), "50");
    EXPECT_EQ(first.param("sort"), "titleSort:asc");
    EXPECT_EQ(grid.grid()->currentRow(), 0);
    EXPECT_EQ(focused(), grid.grid()) << "the first tile has the keys";
    ASSERT_TRUE(downUntil([&] { return starts().size() == 2; }));
    // 80 % of 50 is tile 40. The bound of 30 leaves ten tiles of slack, yet still rules out a
    // second page fetched right at the opening.
    EXPECT_GE(grid.grid()->currentRow(), 30) << "asked only past 80 % of what was loaded";
    ASSERT_TRUE(downUntil([&] { return starts().size() == 3; }));
    ASSERT_TRUE(downUntil([&] { return onLastRow(grid, 120); }, 40));
    EXPECT_EQ(starts(), (std::vector<std::string>{"0", "50", "100"}));
    // After the third page 100 + 20 tiles equal the total, so reaching the last row must not
    // produce a fourth offset.
    EXPECT_FALSE(grid.hasMore());
    EXPECT_EQ(grid.model().items().size(), 120u);
}

TEST_F(LibraryGrid, ExactlyFiftyItemsMakeNoFurtherRequest)
{
    // The boundary case: the first page is full, but it is also the whole section. A full page
    // alone must not be read as a sign that more follows.
    media.setSectionItems("1", 50);
    PlexGridContentLoader& grid = openGrid();
    EXPECT_TRUE(downUntil([&] { return onLastRow(grid, 50); }));
    EXPECT_EQ(starts(), std::vector<std::string>{"0"});
    EXPECT_EQ(grid.model().rowCount(), 50) << "no loading cell";
}

TEST_F(LibraryGrid, AnEmptyFirstPageSaysNoContentAvailable)
{
    media.setSectionItems("1", 0);
    PlexGridContentLoader& grid = openGrid();
    // Zero items is a view of its own, distinct from "error", and leaves the error text unset.
    EXPECT_EQ(grid.shownView(), QStringLiteral("empty"));
    EXPECT_FALSE(grid.errorText());
}

TEST_F(LibraryGrid, AFirstPageAfter30SecondsTimesOutAndRetryStartsOver)
{
    media.setSectionItems("1", 10);
    media.setFaults(kItemsPath, hanging());
    open(QStringLiteral("all"), QStringLiteral("All Items"));
    // The clock is moved only once the request has reached the server, so the page is known to be
    // under way when the time limit is measured.
    ASSERT_TRUE(settle([&] { return media.countRequests(kItemsPath) == 1; }));
    EXPECT_EQ(loader()->shownView(), QStringLiteral("loading"));
    // One millisecond short of the limit. Running the event loop here gives a timeout that came
    // too early the chance to show before the view is checked; the next advance(1) lands exactly
    // on the limit.
    advance(PlexGridContentLoader::kPageLimitMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(loader()->shownView(), QStringLiteral("loading"));
    advance(1);
    ASSERT_TRUE(settle([&] { return loader()->shownView() == u"error"; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexErrorText"))->text(),
              QStringLiteral("Request timed out after 30 seconds"));
    screenshot(screen(), QStringLiteral("plex_library_grid_error"));
    media.clearFaults();
    ASSERT_TRUE(select(QStringLiteral("PlexRetry")));
    ASSERT_TRUE(settle([&] { return loader()->model().items().size() == 10; }));
    // No page had arrived, so the retry begins at offset 0 again.
    EXPECT_EQ(starts(), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(loader()->shownView(), QStringLiteral("grid"));
}

TEST_F(LibraryGrid, ALaterPageThatFailsKeepsTheTilesAndIsAskedAgainAtTheNext80Percent)
{
    media.setSectionItems("1", 120);
    PlexGridContentLoader& grid = openGrid();
    // The fault is set only after the first page has loaded, so it strikes the page at offset 50.
    peers::PeerFaults failing;
    failing.status = 500;
    media.setFaults(kItemsPath, failing);
    ASSERT_TRUE(downUntil([&] { return starts().size() == 2; }));
    ASSERT_TRUE(settle([&] { return !grid.isLoading(); }));
    EXPECT_EQ(grid.model().items().size(), 50u);
    EXPECT_EQ(grid.shownView(), QStringLiteral("grid"));
    EXPECT_TRUE(grid.hasMore());
    media.clearFaults();
    // Moving up and then down again brings the selection past the 80 % mark anew, which is what
    // asks for the failed page. Its offset is still 50 because the failure added no tiles.
    press(Qt::Key_Up);
    ASSERT_TRUE(downUntil([&] { return grid.model().items().size() == 100; }, 4));
    EXPECT_EQ(starts(), (std::vector<std::string>{"0", "50", "50"}));
}

TEST_F(LibraryGrid, APageWithOneMalformedItemShowsTheOthers)
{
    PeerJson items = metadata(3);
    // An object where text is expected spoils item 2 only. Films 1 and 3 remain, which puts "Film
    // 3" at index 1.
    items[1]["guid"] = PeerJson{{"not", "a text"}};
    media.setReply(kItemsPath, pagedContainer(items, 3));
    PlexGridContentLoader& grid = openGrid();
    ASSERT_EQ(grid.model().items().size(), 2u);
    EXPECT_EQ(grid.model().items()[1].title, QStringLiteral("Film 3"));
}

TEST_F(LibraryGrid, ReturnOnATileOpensThatItemsDetails)
{
    media.setSectionItems("1", 4);
    openGrid();
    // Moves from tile 0 to tile 1, whose key on this server is "1-2": section 1, second item.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_TRUE(settle([&] { return media.countRequests("/library/metadata/1-2") == 1; }))
        << "the details of the second tile are asked for";
}

TEST_F(LibraryGrid, OnlyTilesInViewAskForTheirArtworkWithTheToken)
{
    media.setReply(kItemsPath, pagedContainer(metadata(50), 50));
    PlexGridContentLoader& grid = openGrid();
    ASSERT_TRUE(runUntil([&] { return !artworkAsked.isEmpty(); }));
    const int perRow = grid.grid()->columns();
    // All 50 items are in the model at this point, so the bound shows that being loaded is not
    // enough to fetch a poster. With four columns, for example, at most 12 may have been asked
    // for.
    EXPECT_LE(artworkAsked.size(), perRow * 3) << "a 720-high window shows at most three rows";
    const QUrl first(artworkAsked.front());
    EXPECT_EQ(first.path(), QStringLiteral("/library/metadata/1/thumb"));
    EXPECT_EQ(QUrlQuery(first).queryItemValue(QStringLiteral("X-Plex-Token")), QStringLiteral("account-token"));
    // The artwork address carries the token in its query, so a log line that quoted the address
    // would give it away.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("account-token"))) << line.toStdString();
}

struct ColumnCase {
    const char* name;
    int width;
    int columns;
};

// LibraryGrid already is a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class GridColumns : public LibraryGrid, public testing::WithParamInterface<ColumnCase> {};

TEST_P(GridColumns, FollowTheWidth)
{
    // Twelve items are enough for a second row even at the widest case of six columns, so index
    // `c` exists in each case.
    media.setSectionItems("1", 12);
    PlexGridContentLoader& grid = openGrid();
    grid.grid()->resize(GetParam().width, 700);
    QCoreApplication::processEvents();
    // The view may postpone its layout after a resize. Doing it now makes the rectangles below
    // belong to the new width.
    grid.grid()->doItemsLayout();
    const int c = GetParam().columns;
    EXPECT_EQ(grid.grid()->columns(), c);
    // With c = 4, tile 3 must share the top of tile 0 and tile 4 must lie lower. Together the two
    // checks pin the column count from both sides.
    const QRect first = grid.grid()->visualRect(grid.model().index(0));
    EXPECT_EQ(grid.grid()->visualRect(grid.model().index(c - 1)).top(), first.top()) << "a full row";
    EXPECT_GT(grid.grid()->visualRect(grid.model().index(c)).top(), first.top()) << "then the next row";
}

INSTANTIATE_TEST_SUITE_P(Widths, GridColumns,
                         testing::Values(ColumnCase{"Narrow499", 499, 2}, ColumnCase{"Wide1500", 1500, 6},
                                         ColumnCase{"Middle1000", 1000, 4}),
                         korvid::test::CaseName());

// --- Genres -----------------------------------------------------------------------------------------------------

class GenreList : public LibraryGrid {
public:
    const std::string genrePath = "/library/sections/1/genre";

    void genres(const PeerJson& directories)
    {
        media.setReply(genrePath, PeerJson{{"MediaContainer", {{"Directory", directories}}}}.dump());
    }

    PlexGenreSelectionPage* page() { return find<PlexGenreSelectionPage>(QStringLiteral("PlexGenreSelectionPage")); }

    // Returns once the page stops loading, which a failed request also brings about; the retry
    // test relies on that.
    void openGenres()
    {
        open(QStringLiteral("genre"), QStringLiteral("By Genre"));
        ASSERT_TRUE(settle([&] { return page() && !page()->isLoading(); }));
    }
};

TEST_F(GenreList, DramaInMoviesOpensMoviesDramaWhoseGridAsksForTheGenreByTitle)
{
    // One genre is named by "title" and one by "tag", and both must be listed. The third has an
    // empty key, with which no grid could be filtered.
    genres(PeerJson::array(
        {{{"key", "5"}, {"title", "Comedy"}}, {{"key", "7"}, {"tag", "Drama"}}, {{"key", ""}, {"title", "Keyless"}}}));
    media.setReply(kItemsPath, pagedContainer(metadata(2), 2));
    openGenres();
    ASSERT_EQ(page()->genres().size(), 2u) << "a genre without a key is left out";
    screenshot(screen(), QStringLiteral("plex_genres"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return media.countRequests(kItemsPath) == 1; }));
    // Searched under the current route, because the genre screen below is still alive and has a
    // title label of the same name.
    EXPECT_EQ(kit().navigator().current()->widget()->findChild<QLabel*>(QStringLiteral("PlexSectionTitle"))->text(),
              QStringLiteral("Movies - Drama"));
    const std::string target = media.requests().back().target;
    // The raw target is compared, so the colon of "titleSort:asc" appears as %3A.
    EXPECT_NE(target.find("genre=7&sort=titleSort%3Aasc"), std::string::npos) << target;
    press(Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return kit().navigator().depth() == 2; }));
    EXPECT_EQ(kit().navigator().current()->widget(), screen()) << "back to the genre list";
    press(Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return kit().navigator().depth() == 1; })) << "the back key left the section screen";
}

TEST_F(GenreList, AFailureOffersRetryAndNoGenresIsAnEmptyList)
{
    peers::PeerFaults failing;
    // Only the first request fails. The retry then meets the empty list scripted on the next line.
    failing.failTimes = 1;
    media.setFaults(genrePath, failing);
    genres(PeerJson::array());
    openGenres();
    EXPECT_EQ(page()->shownView(), QStringLiteral("error"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("PlexErrorText"))->text().contains(QStringLiteral("500")));
    ASSERT_TRUE(select(QStringLiteral("PlexRetry")));
    ASSERT_TRUE(settle([&] { return !page()->isLoading(); }));
    EXPECT_EQ(page()->shownView(), QStringLiteral("list"));
    // Unlike an empty grid, a section without genres keeps the normal "list" view, with zero rows.
    EXPECT_EQ(page()->list()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace korvid::plex_ui::test
