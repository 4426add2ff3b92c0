/*
 * Drives the open browser with key presses and checks which column and row they reach, what gets
 * launched and what stays untouched. Each test first fills the fixture with sources, channels and
 * favourites, then opens the browser, sends keys and reads the cursor through state(). The cursor
 * is a column (lastFocus) and a row in each column: topIndex for the sources, firstIndex for the
 * categories and secondIndex for the channels. Time is the fixture's clock, so delays are stepped
 * to the exact millisecond with hold() and window.advance().
 */
#include "app/browse/grid_streams.h"
#include "tests/browse/browser_fixture.h"

namespace korvid::test {
namespace {

class BrowserKeys : public BrowserFixture {
protected:
    // Source A with a category of n channels, opened with the keys in its channel column.
    void openChannels(int n)
    {
        addSource(QStringLiteral("A"));
        addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), n);
        open();
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        // ASSERT returns from the function it stands in without a value, so this helper has to
        // stay void.
        ASSERT_EQ(state().lastFocus(), browse::BrowserColumn::Channels);
    }
};

struct HoldCase {
    std::string name;
    int channels;
    // Row reached after one second: 42 is one move at the press, one at 350 ms and 40 more in 16
    // ms steps up to 990 ms. With 10 channels the same hold stops at row 9, the last one.
    qint64 lastRow;
};

class HoldingDown : public BrowserKeys, public testing::WithParamInterface<HoldCase> {};

TEST_P(HoldingDown, MovesOnceThenEvery16MsAfter350MsAndStopsAtTheEnd)
{
    openChannels(GetParam().channels);
    hold(Qt::Key_Down, 1000);
    EXPECT_EQ(state().secondIndex(), GetParam().lastRow);
    // Another second must not move the row, which shows that the repeat ended with the hold.
    window.advance(1000);
    EXPECT_EQ(state().secondIndex(), GetParam().lastRow);
}

INSTANTIATE_TEST_SUITE_P(Browser, HoldingDown,
                         testing::Values(HoldCase{"LongList", 500, 42}, HoldCase{"ShortList", 10, 9}), CaseName());

TEST_F(BrowserKeys, DownInTheCategoriesSkipsHeaders)
{
    addSource(QStringLiteral("A"));
    addSource(QStringLiteral("B"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 2);
    addLive(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("Kids"), 2, 100);
    open();
    press(Qt::Key_Right);
    // Row 0 is A's header, so entering the column lands on row 1, A's only category.
    ASSERT_EQ(state().firstIndex(), 1);
    press(Qt::Key_Down);
    EXPECT_EQ(state().firstIndex(), 3);  // row 2 is B's header
    // The channel list follows the highlight; no Return or Right is needed to switch it to B.
    EXPECT_EQ(state().secondList().source(), QStringLiteral("B"));
    // Row 3 is the last row, so a further Down stays there instead of wrapping round.
    press(Qt::Key_Down);
    EXPECT_EQ(state().firstIndex(), 3);
    press(Qt::Key_Up);
    EXPECT_EQ(state().firstIndex(), 1);
}

// The channels are the third column, so 0, 1 and 2 Lefts leave the keys on channels, categories
// and sources.
struct BackCase {
    std::string name;
    int leftPresses;  // from the channel column
    browse::BrowserColumn column;
};

class BackKey : public BrowserKeys, public testing::WithParamInterface<BackCase> {};

TEST_P(BackKey, ClosesFromEveryColumn)
{
    openChannels(5);
    for (int i = 0; i < GetParam().leftPresses; ++i)
        press(Qt::Key_Left);
    ASSERT_EQ(state().lastFocus(), GetParam().column);
    press(Qt::Key_Escape);
    EXPECT_FALSE(browser->isVisible());
    // No state is left after closing, so rows and columns have to be read before the Escape.
    EXPECT_EQ(browser->state(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Browser, BackKey,
                         testing::Values(BackCase{"FromTheSources", 2, browse::BrowserColumn::Sources},
                                         BackCase{"FromTheCategories", 1, browse::BrowserColumn::Categories},
                                         BackCase{"FromTheChannels", 0, browse::BrowserColumn::Channels}),
                         CaseName());

TEST_F(BrowserKeys, ReturnClosesAndLaunchesTheHighlightedChannel300MsLater)
{
    addSource(QStringLiteral("A"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 5);
    // The JSON goes from source name to category id to hidden stream ids. Hiding 1 leaves 2, 3, 4
    // and 5, so one Down from row 0 highlights stream 3.
    globals.hiddenChannels = Json::parse(R"({"A": {"1": [1]}})");
    open();
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(browser->isVisible());
    // 299 ms without a launch and one more with it pin the delay to exactly 300 ms.
    window.advance(299);
    EXPECT_TRUE(launches.empty());
    window.advance(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].channel.streamId, 3);  // row 1 of the visible list: channel 1 is hidden
    EXPECT_EQ(launches[0].source, QStringLiteral("A"));
    EXPECT_EQ(launches[0].category, QStringLiteral("1"));
    EXPECT_EQ(globals.currentStreamId, -1) << "the browser named what plays instead of leaving it to playback";
    // The stored index counts visible rows: stream 3 is row 1 here, though it would be row 2 with
    // channel 1 shown.
    EXPECT_EQ(globals.playbackState.channelListIndex, 1);
}

TEST_F(BrowserKeys, AFavouriteLaunchesWithItsOwnSourceAndCategory)
{
    addSource(QStringLiteral("A"));
    addSource(QStringLiteral("B"));
    addLive(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("News"), 3);
    addLive(QStringLiteral("B"), QStringLiteral("7"), QStringLiteral("Kids"), 3, 50);
    addFavorite(QStringLiteral("A"), QStringLiteral("1"), 2);
    addFavorite(QStringLiteral("B"), QStringLiteral("7"), 51);
    // Hiding a channel also takes it out of the favourites, so only B's 51 of the two is left in
    // the list.
    globals.hiddenChannels = Json::parse(R"({"A": {"1": [2]}})");
    open();
    press(Qt::Key_Right);  // A's TV: its first category
    press(Qt::Key_Up);     // the favourites row
    ASSERT_EQ(state().firstIndex(), 0);
    press(Qt::Key_Right);
    ASSERT_EQ(state().secondList().size(), 1);
    press(Qt::Key_Return);
    window.advance(300);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].source, QStringLiteral("B"));
    EXPECT_EQ(launches[0].category, QStringLiteral("7"));
    EXPECT_EQ(launches[0].channel.streamId, 51);
}

TEST_F(BrowserKeys, ReleasingDownOnAnotherSourcesTvButtonPreviewsItsCategories)
{
    addSource(QStringLiteral("A"));
    addSource(QStringLiteral("B"));
    addMovies(QStringLiteral("A"), QStringLiteral("5"), 3);
    addLive(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("Kids"), 2, 100);
    globals.currentProviderName = QStringLiteral("A");
    globals.lastListType = ListType::Movies;
    open();
    press(Qt::Key_Left);
    ASSERT_EQ(state().lastFocus(), browse::BrowserColumn::Sources);
    ASSERT_EQ(state().currentListType(), ListType::Movies);
    press(Qt::Key_Down);  // B's TV button
    EXPECT_EQ(state().topIndex(), 1);
    EXPECT_EQ(state().lastFocus(), browse::BrowserColumn::Sources);
    EXPECT_EQ(state().currentListType(), ListType::Tv);
    ASSERT_EQ(state().firstRows().categoryRow(QStringLiteral("B"), QStringLiteral("2")), 2);
    EXPECT_EQ(state().firstRows().rows[2].title, QStringLiteral("Kids (2)"));
    // Highlighting only previews: the view's type is TV by now, yet the chosen source and the
    // remembered list type are still A and Movies.
    EXPECT_EQ(state().selectedProvider(), QStringLiteral("A"));
    EXPECT_EQ(globals.lastListType, ListType::Movies);
}

TEST_F(BrowserKeys, KeysAreIgnoredWhileTheGridIsOnTop)
{
    addSource(QStringLiteral("A"));
    addMovies(QStringLiteral("A"), QStringLiteral("5"), 3);
    addMovies(QStringLiteral("A"), QStringLiteral("6"), 3);
    globals.currentProviderName = QStringLiteral("A");
    globals.lastListType = ListType::Movies;
    open();
    ASSERT_EQ(state().lastFocus(), browse::BrowserColumn::Categories);
    press(Qt::Key_Return);
    glaze::Navigator& navigator = window.kit().navigator();
    ASSERT_EQ(navigator.currentRouteName(), QStringLiteral("/grid_streams"));
    // Sent to the state widget directly, whatever has the focus, to show that the browser itself
    // turns keys away while another route covers it.
    QTest::keyPress(browser->state(), Qt::Key_Down);
    EXPECT_EQ(state().firstIndex(), 0);
    navigator.pop();
    settle();
    // The ignored key must not be replayed once the grid is gone; the next Down then moves exactly
    // one row, from 0 to 1.
    EXPECT_EQ(state().firstIndex(), 0);
    EXPECT_EQ(state().lastFocus(), browse::BrowserColumn::Categories);
    press(Qt::Key_Down);
    EXPECT_EQ(state().firstIndex(), 1);
}

}  // namespace
}  // namespace korvid::test
