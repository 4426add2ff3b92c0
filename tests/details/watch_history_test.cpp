// The watch-history page: grouping, catalogue matches, card moves, bars, its colours, and launches that close the page
// first.
#include "app/details/series_details.h"
#include "app/details/stream_details.h"
#include "app/details/watch_history_dialog.h"
#include "app/foundation/util/vod_progress.h"
#include "glaze/ui/snack_bars.h"
#include "tests/details/details_fixture.h"
#include "tests/support/case_names.h"

#include <QAbstractScrollArea>
#include <QSemaphore>
#include <QThreadPool>

namespace korvid::test {
namespace {

using details::cleanSeriesTitle;

// Varies just the series title, the provider and the time, so a difference in grouping can come
// from nothing else.
std::shared_ptr<EpisodeWatchHistoryItem> watchedEpisode(const QString& series, const QString& provider, qint64 time)
{
    return std::make_shared<EpisodeWatchHistoryItem>(series, std::nullopt, std::nullopt, 1, 1, std::nullopt,
                                                     std::nullopt, provider, time, false, 0);
}

// Without an id the match has to go by title. The provider "P" is the source under which the
// matching test files its catalogue.
std::shared_ptr<MovieWatchHistoryItem> movie(const QString& title, std::optional<qint64> id = std::nullopt)
{
    return std::make_shared<MovieWatchHistoryItem>(title, std::nullopt, std::nullopt, QStringLiteral("P"), 1, false, 0,
                                                   id, std::nullopt);
}

// The type "movie" matters: the saved positions in the tests below are stored under that type
// together with the title.
XStream stream(const QString& name, const char* id)
{
    XStream s;
    s.name = name;
    s.streamId = QString::fromLatin1(id);
    s.streamType = QStringLiteral("movie");
    return s;
}

// Two episodes by title and provider, and the number of series cards they should make: 1 if they
// fold together, 2 if not.
struct GroupRow {
    const char* name;
    const char* a;
    const char* b;
    const char* providerA;
    const char* providerB;
    size_t cards;
};

class SeriesGrouping : public testing::TestWithParam<GroupRow> {};

TEST_P(SeriesGrouping, FoldsEpisodesOfOneSeries)
{
    const details::HistoryRows rows = details::historyRows(
        {}, {watchedEpisode(QString::fromLatin1(GetParam().a), QString::fromLatin1(GetParam().providerA), 1),
             watchedEpisode(QString::fromLatin1(GetParam().b), QString::fromLatin1(GetParam().providerB), 2)});
    EXPECT_EQ(rows.series.size(), GetParam().cards);
    // This holds for the rows with two cards as well, where it shows that the newest series comes
    // first.
    EXPECT_EQ(rows.series.front()->lastWatchedTimestamp, 2) << "the latest episode stands for the series";
}

// A trailing dash, outer blanks and runs of blanks do not separate titles, but letter case does.
// An entry without a provider belongs with those of "default".
INSTANTIATE_TEST_SUITE_P(Titles, SeriesGrouping,
                         testing::Values(GroupRow{"TrailingDash", "Show -", "Show", "P", "P", 1},
                                         GroupRow{"DashWithoutBlanks", "Show-", " Show ", "P", "P", 1},
                                         GroupRow{"WhitespaceRuns", "The   Show", "The Show", "P", "P", 1},
                                         GroupRow{"LetterCase", "the show", "The Show", "P", "P", 2},
                                         GroupRow{"EmptyProviderIsDefault", "Show", "Show", "", "default", 1},
                                         GroupRow{"OtherProvider", "Show", "Show", "P", "Q", 2}),
                         CaseName());

TEST(CleanSeriesTitle, TrimsTheDashAndBlanks)
{
    // The dash is followed by blanks, so trimming has to happen before and after it is removed,
    // and the two blanks inside become one.
    EXPECT_EQ(cleanSeriesTitle(QStringLiteral("  A  B -  ")), QStringLiteral("A B"));
}

struct MatchRow {
    const char* name;
    std::shared_ptr<MovieWatchHistoryItem> item;
    const char* expectedId;  // "" for none
};

class MovieMatch : public testing::TestWithParam<MatchRow> {};

TEST_P(MovieMatch, TriesIdThenExactThenPartialOverTheWholeSource)
{
    ProviderData catalogue;
    // "Heat 2" stands in the first category and "HEAT" in the second, so a search that took the
    // first partial match would stop too early.
    catalogue.vodStreams[QStringLiteral("P")][QStringLiteral("1")] = {stream(QStringLiteral("Heat 2"), "1"),
                                                                      stream(QStringLiteral("Other"), "9")};
    catalogue.vodStreams[QStringLiteral("P")][QStringLiteral("2")] = {stream(QStringLiteral("HEAT"), "2")};
    details::HistoryRows rows;
    rows.movies = {GetParam().item};
    // The lookup has two halves: titles and queries are drawn from the catalogue and the rows,
    // then matched into spots. A spot is a place and not the movie, so movieAt() has to read the
    // catalogue again.
    const details::HistorySpots spots =
        details::findHistorySpots(details::catalogueTitles(catalogue, rows), details::historyQueries(rows));
    ASSERT_EQ(spots.movies.size(), 1u);
    const std::optional<XStream> match = spots.movies[0] ? details::movieAt(catalogue, *spots.movies[0]) : std::nullopt;
    EXPECT_EQ(spots.movies[0].has_value(), match.has_value()) << "the found movie is still where it was found";
    EXPECT_EQ(match ? match->streamId : QString(), QString::fromLatin1(GetParam().expectedId));
}

// Exact matching ignores case, so "heat" finds stream 2 and not "Heat 2". An id beats even an
// exact title: 9 picks "Other" although the entry is called "Heat".
INSTANTIATE_TEST_SUITE_P(Movies, MovieMatch,
                         testing::Values(MatchRow{"ExactBeatsEarlierPartial", movie(QStringLiteral("heat")), "2"},
                                         MatchRow{"IdFirst", movie(QStringLiteral("Heat"), 9), "9"},
                                         MatchRow{"PartialLast", movie(QStringLiteral("at 2")), "1"},
                                         MatchRow{"None", movie(QStringLiteral("Ronin")), ""}),
                         CaseName());

// Ninety minutes are 5'400'000, so 2'700'000 fills half a movie's bar and all of an episode's. A
// position of 30'000 gives exactly 0 and not its true share of about 0.006.
TEST(HistoryBars, FillAgainstNinetyOrFortyFiveMinutes)
{
    EXPECT_EQ(details::historyFraction(30'000, false), 0.0);
    EXPECT_DOUBLE_EQ(details::historyFraction(2'700'000, false), 0.5);
    EXPECT_DOUBLE_EQ(details::historyFraction(2'700'000, true), 1.0);
}

class HistoryPage : public testing::Test, public DetailsWindow {
protected:
    // Fill the history and the catalogue before calling this. The lookup runs on pool threads, so
    // its end is awaited as a condition and not by a fixed idle.
    details::WatchHistoryDialog& open()
    {
        page = new details::WatchHistoryDialog(services());
        kit->navigator().pushPageRoute(page, QStringLiteral("/watch_history"));
        idle(20);
        EXPECT_TRUE(waitUntil([this] { return !page->isLoading(); })) << "the catalogue was never looked up";
        return *page;
    }
    void tap(Qt::Key key) { KitWindow::key(key); }
    void addMovies(int count)
    {
        for (int n = 0; n < count; ++n)
            globals.watchHistory().updateMovieHistory(source, QStringLiteral("Movie %1").arg(n), std::nullopt,
                                                      {.progressMs = 0});
    }

    // Becomes null when the page is destroyed, which happens once a card has been opened, so read
    // the page before pressing Return.
    QPointer<details::WatchHistoryDialog> page;
};

// Section 0 is empty here, 1 holds the ten movies and 2 the three series. Index 5 has no
// counterpart among three cards and is cut to 2, and Down in the last row stays put.
TEST_F(HistoryPage, CardMovesClampToTheNewRow)
{
    globals.watchHistory().initialize();
    addMovies(10);
    for (int n = 0; n < 3; ++n)
        globals.watchHistory().updateEpisodeHistory(source, QStringLiteral("Show %1").arg(n), 1, 1, std::nullopt, 0,
                                                    false);
    open();
    tap(Qt::Key_Up);
    EXPECT_EQ(page->selectedSection(), 0) << "Up in the first row changes nothing";
    tap(Qt::Key_Down);
    for (int n = 0; n < 5; ++n)
        tap(Qt::Key_Right);
    EXPECT_EQ(page->selectedIndex(), 5);
    tap(Qt::Key_Down);
    EXPECT_EQ(page->selectedSection(), 2);
    EXPECT_EQ(page->selectedIndex(), 2) << "card 5 of 10 becomes the last of 3";
    tap(Qt::Key_Down);
    EXPECT_EQ(page->selectedSection(), 2);
    tap(Qt::Key_Up);
    tap(Qt::Key_Up);
    EXPECT_EQ(page->selectedSection(), 0);
    EXPECT_EQ(page->selectedIndex(), 0) << "an empty row selects card 0";
    EXPECT_EQ(page->sectionTitle(1), QStringLiteral("Movies (10)"));
}

TEST_F(HistoryPage, IsBlackBehindTheWhiteTitlesOfItsSections)
{
    open();
    // Found by object name, so renaming the area breaks this test. The viewport is grabbed because
    // the cards are painted there.
    QWidget* cards = page->findChild<QAbstractScrollArea*>(QStringLiteral("HistoryCards"))->viewport();
    const QImage shot = cards->grab().toImage();
    // Measured from the right edge, away from the title text, so the sample follows the width of
    // the window.
    EXPECT_EQ(shot.pixelColor(shot.width() - 30, 15), QColor(Qt::black)) << "beside the first section's title";
    EXPECT_EQ(shot.pixelColor(shot.width() - 30, details::WatchHistoryDialog::kSectionHeight + 15), QColor(Qt::black));
}

// The catalogue stays empty, so the lookup ends without a spot and the card has nothing to open.
TEST_F(HistoryPage, AMovieMissingFromTheCatalogueClosesThePageAndSaysSo)
{
    globals.watchHistory().initialize();
    addMovies(1);
    open();
    // The selection starts in the empty first section; one step down reaches the movies.
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    idle(50);
    EXPECT_EQ(kit->navigator().depth(), 1);
    ASSERT_NE(glaze::SnackBars::of(&view), nullptr);
    EXPECT_EQ(glaze::SnackBars::of(&view)->currentText(), QStringLiteral("Movie \"Movie 0\" not found"));
}

TEST_F(HistoryPage, AFoundMovieOpensItsDetailsInPlaceOfThePage)
{
    globals.watchHistory().initialize();
    addMovies(1);
    globals.p.vodStreams[source][QStringLiteral("1")] = {stream(QStringLiteral("Movie 0"), "4")};
    util::saveVodProgress(globals, QStringLiteral("movie"), QStringLiteral("Movie 0"), std::nullopt, 2'700'000);
    open();
    EXPECT_DOUBLE_EQ(page->cardProgress(1, 0), 0.5);
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    idle(50);
    // The main route and the details page. A depth of 3 would mean that the history page was still
    // open underneath.
    EXPECT_EQ(kit->navigator().depth(), 2);
    EXPECT_NE(top<details::StreamDetails>(), nullptr);
}

// The movie moves from index 0 to index 1 after the page has looked it up, so the remembered spot
// now points at "Other".
TEST_F(HistoryPage, AMovieFoundBeforeTheCatalogueChangedOpensAsFound)
{
    globals.watchHistory().initialize();
    addMovies(1);
    globals.p.vodStreams[source][QStringLiteral("1")] = {stream(QStringLiteral("Movie 0"), "4")};
    util::saveVodProgress(globals, QStringLiteral("movie"), QStringLiteral("Movie 0"), std::nullopt, 2'700'000);
    open();
    // A refresh replaces the list the movie was found in; the page read nothing through the old one.
    globals.p.vodStreams[source][QStringLiteral("1")] = {stream(QStringLiteral("Other"), "5"),
                                                         stream(QStringLiteral("Movie 0"), "4")};
    EXPECT_DOUBLE_EQ(page->cardProgress(1, 0), 0.5);
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    idle(50);
    ASSERT_NE(top<details::StreamDetails>(), nullptr);
}

TEST_F(HistoryPage, ALookupOutrunByTheCatalogueIsMadeAgain)
{
    globals.watchHistory().initialize();
    addMovies(1);
    globals.p.vodStreams[source][QStringLiteral("1")] = {stream(QStringLiteral("Movie 0"), "4")};
    // Every pool thread is held until the catalogue has changed, so the lookup of one title cannot end first.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // Starts with no permits, so each task blocks in acquire() until the release below.
    QSemaphore held;
    for (int n = 0; n < pool.maxThreadCount(); ++n)
        pool.start([&held] { held.acquire(); });
    // Built directly and not through open(), which would wait for a lookup that cannot run while
    // the pool is held.
    page = new details::WatchHistoryDialog(services());
    EXPECT_TRUE(page->isLoading());
    // Changed while the titles are indexed: the spot found no longer holds the movie.
    globals.p.vodStreams[source][QStringLiteral("1")] = {stream(QStringLiteral("Other"), "5"),
                                                         stream(QStringLiteral("Movie 0 (2)"), "6")};
    // Saved under the new title alone. The bar can reach a half only if the second lookup matched
    // "Movie 0" partially with "Movie 0 (2)".
    util::saveVodProgress(globals, QStringLiteral("movie"), QStringLiteral("Movie 0 (2)"), std::nullopt, 2'700'000);
    // Must come before the wait below, since the page's lookup is queued behind the blocked tasks.
    held.release(pool.maxThreadCount());
    kit->navigator().pushPageRoute(page, QStringLiteral("/watch_history"));
    ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));
    EXPECT_DOUBLE_EQ(page->cardProgress(1, 0), 0.5) << "the movie was looked up again in the changed catalogue";
}

TEST_F(HistoryPage, APageClosedDuringItsLookupIsLeftAlone)
{
    globals.watchHistory().initialize();
    addMovies(3);
    // Spreads 200'000 titles over 50 categories, 4'000 in each, to keep the lookup busy while the
    // page is deleted.
    for (int n = 0; n < 200'000; ++n)
        globals.p.vodStreams[source][QString::number(n % 50)].push_back(stream(QStringLiteral("Film %1").arg(n), "1"));
    auto* closing = new details::WatchHistoryDialog(services());
    ASSERT_TRUE(closing->isLoading());
    // The page was not pushed onto the navigator, so the test still owns it and deletes it itself.
    delete closing;
    // Gives a result that arrives late the chance to reach the deleted page before a new one is
    // opened.
    idle(100);
    open();
    EXPECT_FALSE(page->isLoading());
}

TEST_F(HistoryPage, ASeriesOpensUnderTheSourceItWasFoundIn)
{
    globals.watchHistory().initialize();
    // The entry names no source and its title ends in a dash, so the series has to be found by its
    // cleaned title in whichever source holds it.
    globals.watchHistory().updateEpisodeHistory(QString(), QStringLiteral("Show -"), 1, 2, std::nullopt, 0, false);
    XSeriesInfo show;
    show.name = QStringLiteral("Show");
    show.seriesId = QStringLiteral("3");
    show.categoryId = QStringLiteral("8");
    globals.p.seriesStreams[QStringLiteral("series")][QStringLiteral("8")] = {show};
    open();
    tap(Qt::Key_Down);
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    idle(50);
    EXPECT_NE(top<details::SeriesDetails>(), nullptr);
    // Both values come from the place in the catalogue where the series was found, as the history
    // entry carries neither.
    EXPECT_EQ(globals.currentProviderName, QStringLiteral("series"));
    EXPECT_EQ(globals.currentCategoryIndex, QStringLiteral("8"));
}

}  // namespace
}  // namespace korvid::test
