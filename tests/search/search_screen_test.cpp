// The search screen over the two-source test catalogue, offscreen, driven by QTest keys in virtual time, with a
// recording window behind it.
#include "app/search/filter_bar.h"
#include "app/search/search_engine.h"
#include "app/search/search_history.h"
#include "app/search/search_history_view.h"
#include "app/search/search_list.h"
#include "app/search/search_results_model.h"
#include "tests/search/search_catalogue.h"
#include "tests/support/case_names.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace korvid;
using namespace korvid::search;
using test::describe;
using test::texts;

// Callbacks passed to the screen write to calls instead of opening anything, so a test can check
// what was asked of the window and in which order.
class SearchScreenTest : public test::SearchCatalogueTest {
protected:
    // Deletes the screen before any member goes away, since its callbacks write to calls, which
    // would otherwise be destroyed before the window and its children. The deletion also takes the
    // screen out of its parent, so the window does not delete it again. If it is already gone, the
    // QPointer is null and the delete does nothing.
    ~SearchScreenTest() override { delete screen.data(); }

    // Stored preferences that a test relies on have to be written before this call. On return 20
    // ms of virtual time have passed, which the timing tests count in.
    SearchList& open()
    {
        SearchScreenServices services;
        services.globals = globals;
        services.caches = &caches;
        services.guide = guide.asSearchGuide();
        services.launchVideo = [this](const ExtendedChannelInfo& launch) {
            // One arg() call with three values replaces all the markers in a single pass, so a
            // channel name containing "%1" would not be expanded again.
            calls << QStringLiteral("launch %1/%2 in %3")
                         .arg(launch.providerName, launch.channel.name, launch.categoryId);
        };
        services.openStreamDetails = [this](const QString& source, const XStream& movie) {
            calls << QStringLiteral("/stream_details %1/%2").arg(source, movie.name);
        };
        services.openSeriesDetails = [this](const QString& source, const XSeriesInfo& series) {
            calls << QStringLiteral("/series_details %1/%2").arg(source, series.name);
        };
        services.closeEndDrawer = [this] {
            calls << QStringLiteral("close search");
        };
        services.closeLeftDrawer = [this] {
            calls << QStringLiteral("close browser");
        };
        // Toasts go into the same list as the other calls, so their order relative to those is
        // recorded too.
        globals->logger().setToastSink([this](const QString& text, int) { calls << QStringLiteral("toast ") + text; });
        // The window is the parent and owns the screen; the QPointer merely observes it.
        screen = new SearchList(std::move(services), &window);
        window.resize(1280, 720);
        screen->resize(window.size());
        window.show();
        // Offscreen no window manager activates the window, and without an active window
        // QApplication::focusWidget() returns null, which key() would report as a failure.
        QApplication::setActiveWindow(&window);
        advance(20);  // the field takes the focus after the first frame
        return *screen;
    }

    // Lets virtual time pass a millisecond at a time, so the searches' pauses pass as they would.
    void advance(int ms)
    {
        for (int i = 0; i < ms; ++i)
            clock.advance(1);
    }
    static void key(int k)
    {
        // Sends the key to whichever widget has the focus at that moment, as a real keyboard does,
        // so a sequence of keys follows the focus from the field to the filters or the rows. A
        // failed ASSERT leaves this helper only.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k));
    }
    // Types into the field and lets both searches (the debounce and the later trigger) run.
    void typeAndSettle(const char* text)
    {
        // Goes straight to the field, wherever the focus is.
        QTest::keyClicks(screen->searchField(), QString::fromUtf8(text));
        advance(SearchList::kSecondSearchMs + 10);
    }
    // Empty when no widget has the focus, so a comparison fails with a readable value rather than
    // crashing.
    QString focusName() const
    {
        const QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    QStringList shownRows() const { return describe(screen->engine().searchResults()); }

    // Declared before the pointer to the screen it owns.
    QWidget window;
    QPointer<SearchList> screen;
    QStringList calls;
};

TEST_F(SearchScreenTest, ShowsSearchingThenTheHistoryNewestFirst)
{
    // Stored oldest first; the view shows the reverse, followed by the row that clears the list.
    prefs.setString(QStringLiteral("search_history"), QStringLiteral(R"(["news","sport"])"));
    SearchList& search = open();
    EXPECT_EQ(search.shownResultsPage(), search.searchingLabel()->parentWidget());
    EXPECT_EQ(search.searchingLabel()->text(), QStringLiteral("Searching..."));
    // With the 20 ms spent in open(), this reaches 10 ms before the end of the debounce, where the
    // searching page must still be up. The next 20 ms end 10 ms after it.
    advance(SearchEngine::kDebounceMs - 30);
    EXPECT_EQ(search.shownResultsPage(), search.searchingLabel()->parentWidget());
    advance(20);
    ASSERT_EQ(search.shownResultsPage(), search.historyView());
    EXPECT_EQ(search.historyView()->shownRows(), texts({"sport", "news", "Clear Search History"}));
    EXPECT_EQ(focusName(), QStringLiteral("SearchTextFieldFocus"));
}

TEST_F(SearchScreenTest, TwoKeysSearchOnceAndTheLaterTriggerIsAnsweredFromTheCache)
{
    SearchList& search = open();
    // Both letters arrive without the clock moving, so they fall into one debounce and lead to one
    // search.
    QTest::keyClicks(search.searchField(), QStringLiteral("bb"));
    advance(SearchEngine::kDebounceMs);
    EXPECT_EQ(shownRows(),
              texts({"# Live TV Channels", "channel Alpha/BBC One", "channel Alpha/BBC Two", "channel Alpha/CBBC"}));
    // BBC One, BBC Two and CBBC. The count tells a cached answer from a new scan, which the rows
    // alone would not show.
    const int answers = guide.answers;
    EXPECT_EQ(answers, 3) << "one programme look-up per channel found";
    // Lets the later trigger fire for the same text. The count must not move, because that search
    // takes its rows from the cache.
    advance(SearchList::kSecondSearchMs);
    EXPECT_EQ(guide.answers, answers) << "the second search scanned again";
    EXPECT_EQ(search.shownResultsPage(), search.resultList());
}

// --- Keys ---

struct KeyScript {
    std::string name;
    const char* typed;
    std::vector<int> keys;
    const char* focus;  // object name of the focus holder afterwards
    // The position in the filter bar: 0 to 4 are the filters, 5 is the back button, and -1 means
    // that the focus is elsewhere.
    int filterPosition;
    // An index into all the rows, headers included, so 0 is the first header and 1 the first
    // result.
    int selected;
    // The complete list in order; a call too many fails the case just like a missing one.
    QStringList calls;
};

class SearchKeys : public SearchScreenTest, public testing::WithParamInterface<KeyScript> {};

TEST_P(SearchKeys, MoveTheCursorAsAScriptSays)
{
    const KeyScript& c = GetParam();
    open();
    typeAndSettle(c.typed);
    // The clock stands still between the keys, so the focus must move within the key event itself
    // for the next key to reach the right widget.
    for (int k : c.keys)
        key(k);
    advance(20);
    EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
    EXPECT_EQ(screen->filterBar()->focusIndex(), c.filterPosition);
    EXPECT_EQ(screen->selectedIndex(), c.selected);
    EXPECT_EQ(calls, c.calls);
}

// Rows for "bbc" are the header at 0, BBC One at 1 and BBC Two at 2, so two Downs give 2. For
// "doctor who" the rows are a header, the movie, a header and the series; the second Down jumps
// the header at 2 and lands on 3. The first of seven Rights enters the filters at 0, five more
// reach the back button at 5, and the last stays there. A channel closes the browser before it
// launches, and the order in calls checks that.
INSTANTIATE_TEST_SUITE_P(Search, SearchKeys,
                         testing::Values(KeyScript{"RightInTheFieldReachesTheFiltersWhateverTheCursor",
                                                   "bbc",
                                                   {Qt::Key_Home, Qt::Key_Right},
                                                   "FilterButtonsFocus",
                                                   0,
                                                   0,
                                                   {}},
                                         KeyScript{"DownEntersTheResultsBelowTheirHeader",
                                                   "bbc",
                                                   {Qt::Key_Down, Qt::Key_Down},
                                                   "SearchResultsFocus",
                                                   -1,
                                                   2,
                                                   {}},
                                         KeyScript{"UpFromTheFirstResultEntersTheFiltersOnMovies",
                                                   "bbc",
                                                   {Qt::Key_Down, Qt::Key_Up},
                                                   "FilterButtonsFocus",
                                                   1,
                                                   1,
                                                   {}},
                                         KeyScript{"LeftFromTheFirstFilterReturnsToTheField",
                                                   "bbc",
                                                   {Qt::Key_Right, Qt::Key_Left},
                                                   "SearchTextFieldFocus",
                                                   -1,
                                                   0,
                                                   {}},
                                         KeyScript{"EnterOnTheBackButtonClosesTheDrawer",
                                                   "bbc",
                                                   {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                                                    Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
                                                   "FilterButtonsFocus",
                                                   5,
                                                   0,
                                                   texts({"close search"})},
                                         KeyScript{"BackInTheResultsClosesTheDrawer",
                                                   "bbc",
                                                   {Qt::Key_Down, Qt::Key_Escape},
                                                   "SearchResultsFocus",
                                                   -1,
                                                   1,
                                                   texts({"close search"})},
                                         KeyScript{"EnterOnAChannelPlaysItFromItsCategory",
                                                   "bbc",
                                                   {Qt::Key_Down, Qt::Key_Return},
                                                   "SearchResultsFocus",
                                                   -1,
                                                   1,
                                                   texts({"close browser", "launch Alpha/BBC One in 1"})},
                                         KeyScript{"EnterOnAMovieOpensItsPageWithItsSource",
                                                   "doctor who",
                                                   {Qt::Key_Down, Qt::Key_Return},
                                                   "SearchResultsFocus",
                                                   -1,
                                                   1,
                                                   texts({"/stream_details Alpha/The Doctor Who Movie"})},
                                         KeyScript{"EnterOnASeriesOpensItsPage",
                                                   "doctor who",
                                                   {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
                                                   "SearchResultsFocus",
                                                   -1,
                                                   3,
                                                   texts({"/series_details Alpha/Doctor Who"})}),
                         test::CaseName());

TEST_F(SearchScreenTest, TurningEveryContentFilterOffSaysSo)
{
    open();
    typeAndSettle("bbc");
    key(Qt::Key_Right);
    // The Right above put the focus on filter 0. Each round switches one filter off and steps to
    // its neighbour, so filters 0, 1 and 2 are off at the end and the last two keep their state.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Return);
        key(Qt::Key_Right);
    }
    // Gives the search that follows a filter change time to run.
    advance(50);
    EXPECT_EQ(shownRows(), texts({"# No content types selected"}));
    const std::vector<FilterBar::Button>& buttons = screen->filterBar()->buttons();
    // ASSERT, because the lines below index up to 4. The back button is not part of this list,
    // although it has a focus position.
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[0].label, QStringLiteral("Live TV"));
    EXPECT_FALSE(buttons[0].on);
    EXPECT_EQ(buttons[4].label, QStringLiteral("Future"));
}

TEST_F(SearchScreenTest, ChoosingAResultStoresTheFieldsTextOnceAndNewest)
{
    prefs.setString(QStringLiteral("search_history"), QStringLiteral(R"(["bbc","news"])"));
    open();
    typeAndSettle("bbc");
    // The chosen row is BBC One, but the text stored is the field's "bbc". As it is already in the
    // list, it moves from the front to the end instead of appearing twice.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(screen->searchHistory(), texts({"news", "bbc"}));
    // Reads the preferences again: the screen's own list and the stored one must agree.
    EXPECT_EQ(readSearchHistory(prefs, globals->logger()), texts({"news", "bbc"}));
}

TEST_F(SearchScreenTest, AMovieWhoseSourceWasRemovedOpensNoPage)
{
    open();
    typeAndSettle("doctor who");
    // Removed without an announcement, so the rows on screen still name Alpha. The source
    // therefore has to be looked up when the row is opened, not when it was found.
    globals->pds.remove(QStringLiteral("Alpha"));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    advance(20);
    // The toast is the sole entry, which also shows that no details page was requested.
    EXPECT_EQ(calls, texts({"toast Source not found"}));
}

TEST_F(SearchScreenTest, EnterOnTheHistoryPicksATermOrClearsIt)
{
    prefs.setString(QStringLiteral("search_history"), QStringLiteral(R"(["bbc","sky"])"));
    open();
    // An empty field shows the history once its debounce has passed; before that there are no
    // terms for the keys to reach.
    advance(SearchEngine::kDebounceMs);
    key(Qt::Key_Down);  // the newest term, "sky"
    key(Qt::Key_Down);  // "bbc"
    key(Qt::Key_Return);
    advance(20);
    EXPECT_EQ(screen->searchText(), QStringLiteral("bbc"));
    // A header and three channels. The selection is back at 0, although the cursor was on the
    // second term of the history.
    EXPECT_EQ(shownRows().size(), 4);
    EXPECT_EQ(screen->selectedIndex(), 0);

    screen->searchField()->clear();
    // Clearing the field brings the history back, again after the debounce.
    advance(SearchEngine::kDebounceMs);
    // Puts the cursor at a known start: from the field, three Downs pass two terms and reach the
    // clearing row, in whichever order the terms now stand.
    screen->searchField()->setFocus();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // "Clear Search History"
    key(Qt::Key_Return);
    EXPECT_TRUE(screen->searchHistory().isEmpty());
    // The key stays and holds an empty JSON list.
    EXPECT_EQ(prefs.getString(QStringLiteral("search_history")), QStringLiteral("[]"));
    // With no terms left, the clearing row disappears as well.
    EXPECT_EQ(screen->historyView()->shownRows(), QStringList());
}

// Text typed into the field while the title bar still hands its text over stays after that text, in order.
TEST_F(SearchScreenTest, KeysTypedDuringTheTitleBarsHandOverAreKept)
{
    SearchList& search = open();
    // The field now holds "S", and the typed "y" makes it "Sy". When "Sk" arrives, it takes the
    // place of the "S" handed over before and the "y" stays behind it, giving "Sky". Replacing the
    // whole text would lose the "y".
    search.setSearchText(QStringLiteral("S"));
    QTest::keyClicks(search.searchField(), QStringLiteral("y"));
    search.setSearchText(QStringLiteral("Sk"));  // sent before the focus moved, arriving after the "y"
    EXPECT_EQ(search.searchText(), QStringLiteral("Sky"));
    // At the end, behind the kept letter; anywhere else the " News" typed next would be inserted
    // in the wrong place.
    EXPECT_EQ(search.searchField()->cursorPosition(), 3);
    QTest::keyClicks(search.searchField(), QStringLiteral(" News"));
    EXPECT_EQ(search.searchText(), QStringLiteral("Sky News"));

    // An outside text after the field lost the focus replaces the field's text.
    search.searchField()->clearFocus();
    search.setSearchText(QStringLiteral("BBC"));
    EXPECT_EQ(search.searchText(), QStringLiteral("BBC"));
}

// The rightmost light column of a row as its delegate paints it on black.
int inkExtent(QListView& list, int row)
{
    const QModelIndex index = list.model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    // The row's size but placed at the origin, since the image holds this one row and not the list
    // above it.
    option.rect = QRect(QPoint(0, 0), list.visualRect(index).size());
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    list.itemDelegate()->paint(&painter, option, index);
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Stays 0 if nothing lighter than grey 200 was painted; dimmer backgrounds and edges are not
    // counted.
    int extent = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                extent = std::max(extent, x);
    return extent;
}

TEST_F(SearchScreenTest, NamesWithMarkupShowTheirCharacters)
{
    addChannels("Alpha", "5", {"<b>Zed</b>", "Zed"});
    // Announces the two channels, so nothing derived from the earlier list is used.
    caches.notifyCatalogueChanged();
    open();
    typeAndSettle("zed");
    // "Zed" begins with the query and comes first, although the name with tags was added before
    // it. The rows compared below are therefore 1 for the plain name and 2 for the tagged one.
    ASSERT_EQ(shownRows(), texts({"# Live TV Channels", "channel Alpha/Zed", "channel Alpha/<b>Zed</b>"}));
    QListView& list = *screen->resultList();
    // The model hands out the name unchanged; how it looks is up to the delegate, hence the
    // painting below.
    EXPECT_EQ(list.model()->index(2, 0).data().toString(), QStringLiteral("<b>Zed</b>"));
    // If the tags were read as markup, row 2 would show a bold "Zed", hardly wider than row 1.
    // Drawn as text it is wider by about the width of "<b></b>"; half of that is demanded, which
    // leaves room for differences in font rendering.
    const QFontMetrics metrics(list.font());
    EXPECT_GT(inkExtent(list, 2), inkExtent(list, 1) + metrics.horizontalAdvance(QStringLiteral("<b></b>")) / 2)
        << "the tags were not drawn as text";
}

// --- The stored history, shared by every window ---

struct HistoryCase {
    std::string name;
    // Null means that no history is stored at all, which differs from a stored empty list.
    const char* stored;
    const char* term;
    QStringList expected;
};

// Needs the preferences and a logger but no catalogue, so it builds on the smaller fixture.
class StoredHistory : public test::PrefsWindowTest, public testing::WithParamInterface<HistoryCase> {};

TEST_P(StoredHistory, KeepsEachTermOnceNewestLast)
{
    const HistoryCase& c = GetParam();
    if (c.stored)
        prefs.setString(QString::fromUtf16(kSearchHistoryKey), QString::fromUtf8(c.stored));
    // The returned list and the one read back must be equal, so the addition is written out and
    // not just reported.
    EXPECT_EQ(addSearchTerm(prefs, globals->logger(), QString::fromUtf8(c.term)), c.expected);
    EXPECT_EQ(readSearchHistory(prefs, globals->logger()), c.expected);
}

// Terms are compared with their case: adding "News" moves the old "News" to the end and leaves
// "news" alone. "N" is too short to be stored. The 7 and the null are skipped on reading and are
// gone after the next write. An object is valid JSON but not a list, so the history begins again
// with the new term.
INSTANTIATE_TEST_SUITE_P(
    Search, StoredHistory,
    testing::Values(
        HistoryCase{"AnEqualTermMovesToTheEnd", R"(["news","News","sport"])", "News", texts({"news", "sport", "News"})},
        HistoryCase{"AOneCharacterTermChangesNothing", R"(["news"])", "N", texts({"news"})},
        HistoryCase{"NoHistoryYet", nullptr, "bbc", texts({"bbc"})},
        HistoryCase{"OtherElementsAreSkipped", R"(["news",7,null,"sport"])", "bbc", texts({"news", "sport", "bbc"})},
        HistoryCase{"AValueThatIsNoListStartsAfresh", R"({"news":1})", "bbc", texts({"bbc"})}),
    test::CaseName());

using SearchHistoryStore = test::PrefsWindowTest;

TEST_F(SearchHistoryStore, TheHundredAndFirstTermDropsTheOldest)
{
    // Adds "term 0" to "term 100", one more than fits, so "term 0" has to go and "term 1" becomes
    // the oldest.
    for (int i = 0; i < kSearchHistoryLimit + 1; ++i)
        addSearchTerm(prefs, globals->logger(), QStringLiteral("term %1").arg(i));
    const QStringList stored = readSearchHistory(prefs, globals->logger());
    ASSERT_EQ(stored.size(), kSearchHistoryLimit);
    EXPECT_EQ(stored.front(), QStringLiteral("term 1"));
    EXPECT_EQ(stored.back(), QStringLiteral("term 100"));
}

TEST_F(SearchHistoryStore, AnotherWindowsTermsStay)
{
    // A second Preferences object over the same store stands for another window.
    glaze::Preferences otherWindow(store);
    addSearchTerm(prefs, globals->logger(), QStringLiteral("news"));
    addSearchTerm(otherWindow, globals->logger(), QStringLiteral("sport"));
    // The first window adds again after the other has written "sport". The addition must start
    // from what the store holds now; a list remembered from its own "news" would overwrite the
    // other window's term.
    addSearchTerm(prefs, globals->logger(), QStringLiteral("bbc"));
    // Created last, so it has nothing from before the three additions and shows what really
    // reached the store.
    glaze::Preferences newWindow(store);
    EXPECT_EQ(readSearchHistory(newWindow, globals->logger()), texts({"news", "sport", "bbc"}));
}

}  // namespace
