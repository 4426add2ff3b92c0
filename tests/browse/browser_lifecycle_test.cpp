/*
 * Checks the browser from opening to closing: how it limits refreshes, what it shows while data is
 * missing or still loading, how wide its columns are, and what closing saves and leaves running.
 * Two streams bring news to an open browser: channelUpdates names a source whose channels arrived,
 * and loadEnds names one whose catalogue load is over, while the loading set holds the loads still
 * running. Tests change the data first and announce it afterwards, so that it is in place when the
 * browser hears of it. The reference returned by open() is kept across such updates, so they have
 * to fill the same state object.
 */
#include "tests/browse/browser_fixture.h"

namespace korvid::test {
namespace {

using browse::ListLevelsState;

struct ThrottleCase {
    std::string name;
    // Time between the two refreshes. The limit itself counts as late enough: at 499 ms the second
    // is dropped and the count stays 1, at 500 ms it becomes 2.
    int gapMs;
    int accepted;
};

class RefreshThrottle : public BrowserFixture, public testing::WithParamInterface<ThrottleCase> {};

TEST_P(RefreshThrottle, ASecondRefreshWithinHalfASecondIsDropped)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 3);
    open();
    browser->refreshDrawer();
    window.advance(GetParam().gapMs);
    browser->refreshDrawer();
    EXPECT_EQ(browser->acceptedRefreshes(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Browser, RefreshThrottle,
                         testing::Values(ThrottleCase{"Gap499", 499, 1}, ThrottleCase{"Gap500", 500, 2}), CaseName());

TEST_F(BrowserFixture, MoviesOnAPlaylistSourceOpenLiveTv)
{
    // The second argument makes M a playlist source.
    addSource(QStringLiteral("M"), true);
    addLive(QStringLiteral("M"), QStringLiteral("1"), QStringLiteral("News"), 3);
    globals.currentProviderName = QStringLiteral("M");
    globals.lastListType = ListType::Movies;
    ListLevelsState& state = open();
    EXPECT_EQ(state.currentListType(), ListType::Tv);
    // The fallback is written back as well, replacing the remembered Movies.
    EXPECT_EQ(globals.lastListType, ListType::Tv);
}

TEST_F(BrowserFixture, WithNoDataItWaitsAndOneChannelUpdateFillsItWithin100Ms)
{
    ListLevelsState& state = open();
    EXPECT_TRUE(state.firstPlaceholderText().contains(QStringLiteral("Loading TV channels...")));
    EXPECT_TRUE(state.firstPlaceholderText().contains(QStringLiteral("Use arrow keys to navigate")));
    EXPECT_EQ(state.lastFocus(), browse::BrowserColumn::Sources);
    ASSERT_TRUE(state.isWaitingForData());
    // Checked before any data arrives, so that the zero at the end proves an unsubscribe and not a
    // listener that never existed.
    EXPECT_EQ(channelUpdates.listenerCount(), 1);

    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 3);
    channelUpdates.add(QStringLiteral("A"));
    // The refill may take 100 ms on the test's clock, so time is stepped between two settles: the
    // first lets the update arrive, the second lets the new rows through.
    settle();
    window.advance(100);
    settle();
    EXPECT_EQ(state.firstPlaceholderText(), QString());
    // One category makes two rows: A's header and News.
    EXPECT_EQ(state.firstRows().rows.size(), 2u);
    EXPECT_FALSE(state.isWaitingForData());
    EXPECT_EQ(channelUpdates.listenerCount(), 0);
    EXPECT_EQ(categoryUpdates.listenerCount(), 0);
}

TEST_F(BrowserFixture, MoviesOfAnUnknownSourceSayNoneAreAvailable)
{
    // No source of this name is added and no load runs, so the text must say at once that there is
    // nothing rather than announce a load.
    globals.currentProviderName = QStringLiteral("Nobody");
    globals.lastListType = ListType::Movies;
    ListLevelsState& state = open();
    EXPECT_EQ(state.firstPlaceholderText(), QStringLiteral("No movies available"));
    EXPECT_EQ(state.lastFocus(), browse::BrowserColumn::Sources);
}

// The empty series column speaks of a load only while the source's catalogue load runs; its end shows what it
// brought, or that there is nothing.
struct SeriesWaitCase {
    std::string name;
    bool loading;
    bool seriesArrive;          // the load brings series (ends it when loading)
    QString placeholderAtOpen;  // the category column's text when the browser opens
    QString placeholderAtEnd;   // and once the load ended
    // One series category makes one row, without the source header that live TV puts above its
    // categories.
    std::size_t rowsAtEnd;
};

class SeriesWait : public BrowserFixture, public testing::WithParamInterface<SeriesWaitCase> {};

TEST_P(SeriesWait, ThePlaceholderClaimsNoLoadThatIsNotRunning)
{
    const QString source = QStringLiteral("P");
    addSource(source);
    // The source has live channels but no series, so the text has to depend on the series alone.
    addLive(source, QStringLiteral("1"), QStringLiteral("News"), 2);
    globals.currentProviderName = source;
    globals.lastListType = ListType::Series;
    if (GetParam().loading)
        loading.insert(source);
    ListLevelsState& state = open();
    EXPECT_EQ(state.firstPlaceholderText(), GetParam().placeholderAtOpen);

    if (GetParam().seriesArrive)
        addSeries(source, QStringLiteral("uncategorized"), 2);
    // The load leaves the running set before its end is announced, because the placeholder depends
    // on whether a load still runs.
    loading.remove(source);
    // The end of another source's load comes first and must not upset the outcome for this one.
    loadEnds.add(QStringLiteral("another source"));
    loadEnds.add(source);
    settle();
    EXPECT_EQ(state.firstPlaceholderText(), GetParam().placeholderAtEnd);
    EXPECT_EQ(state.firstRows().rows.size(), GetParam().rowsAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Browser, SeriesWait,
    testing::Values(SeriesWaitCase{"NoLoadRunning", false, false, QStringLiteral("No series available"),
                                   QStringLiteral("No series available"), 0},
                    SeriesWaitCase{"LoadBringsNothing", true, false, QStringLiteral("Loading series..."),
                                   QStringLiteral("No series available"), 0},
                    SeriesWaitCase{"LoadBringsSeries", true, true, QStringLiteral("Loading series..."), QString(), 1}),
    CaseName());

struct WidthCase {
    std::string name;
    bool moveIntoCategories;
    // Sources, categories and channels, in that order. The channels get no width until the keys
    // leave the sources; then the sources shrink from 320 to 120. The sum need not fill the
    // window: 120 + 320 + 640 is 1080.
    QList<int> widths;  // of a 1280-px window
};

class ColumnWidths : public BrowserFixture, public testing::WithParamInterface<WidthCase> {};

TEST_P(ColumnWidths, FollowTheColumnWithTheKeys)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 3);
    open();
    if (GetParam().moveIntoCategories)
        press(Qt::Key_Right);
    EXPECT_EQ(state().columnWidths(), GetParam().widths);
}

INSTANTIATE_TEST_SUITE_P(Browser, ColumnWidths,
                         testing::Values(WidthCase{"TopFocused", false, {320, 320, 0}},
                                         WidthCase{"CategoriesFocused", true, {120, 320, 640}}),
                         CaseName());

TEST_F(BrowserFixture, ClosingWritesTheCategoryAndChannelRows)
{
    addSource(QStringLiteral("A"));
    // Ids start at 100, 200, 300 and 400, so the ten channels of one category share no id with
    // another's.
    for (int c = 1; c <= 4; ++c)
        addLive(QStringLiteral("A"), QString::number(c), QStringLiteral("Cat %1").arg(c), 10, c * 100);
    open();
    press(Qt::Key_Right);  // TV of A: its first category, row 1
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // row 3
    press(Qt::Key_Right);
    for (int i = 0; i < 7; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(state().firstIndex(), 3);
    ASSERT_EQ(state().secondIndex(), 7);
    close();
    // The fallback of -1 tells a key that was never written from a saved row.
    EXPECT_EQ(prefs.getInt(QStringLiteral("category_list_index"), -1), 3);
    EXPECT_EQ(prefs.getInt(QStringLiteral("channel_list_index"), -1), 7);
    EXPECT_EQ(globals.playbackState.categoryIndex, QStringLiteral("3"));
}

TEST_F(BrowserFixture, AHundredOpeningsLeaveNoTimerBehind)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 3);
    open();
    close();
    // Taken after one complete open and close, so that timers which are started once and then kept
    // belong to the baseline.
    const int before = window.clock.activeTimerCount();
    for (int i = 0; i < 100; ++i) {
        open();
        browser->refreshDrawer();
        close();
        // 600 ms goes past the half second of the refresh limit, so one round cannot hold back the
        // next, and short one-off timers have run out before the count.
        window.advance(600);
    }
    EXPECT_EQ(window.clock.activeTimerCount(), before);
    EXPECT_EQ(browser->currentState(), nullptr);
}

}  // namespace
}  // namespace korvid::test
