// The first-run screen on its own: cards, keys, Back, the first frame and the sizes that follow the window.
#include "app/onboarding/first_time.h"
#include "app/onboarding/first_time_card.h"
#include "app/onboarding/first_time_metrics.h"
#include "tests/onboarding/form_fixture.h"
#include "tests/support/case_names.h"

#include <QLabel>
#include <QPushButton>

namespace korvid::onboarding::test {
namespace {

// Opens the first-run screen in a real window and checks what keys, Back, the clock and resizing
// do to it. Tests set up the fixture's window size, providers or flags first, open the screen,
// send keys, and then read the route name, the focused card, its growth or the counters the
// fixture's services raise. The same screen runs in two roles, as a route of its own or as a body
// laid over the home widget, and Back depends on which it is. The size table skips the window and
// calls firstTimeMetrics directly.
class FirstTimeScreen : public FormFixture {
public:
    FirstTime* openScreen(bool asPage)
    {
        // Created without a parent because the two roles place it differently: the navigator gets
        // it as a route, or home becomes its Qt parent and deletes it along with itself.
        auto* screen = new FirstTime(*forms);
        if (asPage) {
            kit().navigator().pushPageRoute(screen, QStringLiteral("FirstTime"));
        } else {
            // As a body the screen adds no route, so the current route name stays "/" until a card
            // opens something.
            screen->setParent(home);
            screen->resize(home->size());
            screen->show();
        }
        // Delivers the events that showing the screen has posted, so that callers can press keys
        // or read focus and geometry at once.
        QCoreApplication::processEvents();
        return screen;
    }
    [[nodiscard]] QString routeName() { return kit().navigator().currentRouteName(); }
};

struct CardCase {
    const char* name;
    int rights;        // Right presses from the screen's own focus
    const char* page;  // the route Return opens
    bool ownRoom;      // built here, not opened through the window
};

class FirstTimeCardPages : public testing::TestWithParam<CardCase> {};

TEST_P(FirstTimeCardPages, ArrowsThenReturnOpenTheCardsPage)
{
    FirstTimeScreen window;
    window.openScreen(false);
    // The screen itself holds the first focus, so the first Right lands on card one and card n
    // takes n presses: "FreeStreams" needs 4.
    for (int i = 0; i < GetParam().rights; ++i)
        window.press(Qt::Key_Right);
    window.press(Qt::Key_Return);
    EXPECT_EQ(window.routeName(), QString::fromLatin1(GetParam().page));
    // openedPages grows only in the fixture's openPage service. "AddM3U" is pushed without that
    // service, so the list stays empty and ownRoom is true; "PlexSetup" goes through it, so the
    // list has an entry and ownRoom is false.
    EXPECT_EQ(window.openedPages.isEmpty(), GetParam().ownRoom) << window.openedPages.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FirstTimeCardPages,
                         testing::Values(CardCase{"M3uPlaylist", 1, "AddM3U", true},
                                         CardCase{"XStreamApi", 2, "AddXstream", true},
                                         CardCase{"ProvisionViaLocalWeb", 3, "WebServerDialog", false},
                                         CardCase{"FreeStreams", 4, "FreeStreamsPage", true},
                                         CardCase{"Plex", 5, "PlexSetup", false}),
                         korvid::test::CaseName());

// Down and Right both step forward, Up and Left both step back, and the ends do not wrap. In the
// script, Left on "M3U Playlist" and Right on "Plex" leave the focus where it was.
TEST(FirstTimeScreenKeys, TheScreenHoldsTheFirstFocusAndArrowsWalkTheCardsWithinBounds)
{
    FirstTimeScreen window;
    FirstTime* screen = window.openScreen(false);
    EXPECT_EQ(window.focused(), screen);
    const std::vector<FirstTimeCard*>& cards = screen->cards();
    ASSERT_EQ(cards.size(), 5U);
    // (key, card title that holds the focus after it)
    const std::vector<std::pair<Qt::Key, const char*>> script{
        {Qt::Key_Down, "M3U Playlist"},  {Qt::Key_Right, "XStream API"}, {Qt::Key_Up, "M3U Playlist"},
        {Qt::Key_Left, "M3U Playlist"},  {Qt::Key_Right, "XStream API"}, {Qt::Key_Right, "Provision via Local Web"},
        {Qt::Key_Right, "Free Streams"}, {Qt::Key_Down, "Plex"},         {Qt::Key_Right, "Plex"},
    };
    for (const auto& [key, title] : script) {
        window.press(key);
        auto* card = qobject_cast<FirstTimeCard*>(window.focused());
        // The cast yields null when the focus is on something other than a card, and the assertion
        // ends the test before title() is called on it.
        ASSERT_NE(card, nullptr) << title;
        EXPECT_EQ(card->title(), QString::fromUtf8(title));
    }
    // findChildren searches the whole subtree, so a push button nested inside a card would fail
    // this too.
    EXPECT_TRUE(screen->findChildren<QPushButton*>().isEmpty());
}

// Growth follows the harness clock and not real time, so the values are repeatable: 1.0 at the
// press, strictly between 1.0 and 1.05 after 100, and exactly 1.05 once 250 have passed in total.
TEST(FirstTimeScreenKeys, TheFocusedCardGrowsByTheWindowsClock)
{
    FirstTimeScreen window;
    FirstTime* screen = window.openScreen(false);
    window.press(Qt::Key_Right);
    FirstTimeCard* first = screen->cards().front();
    EXPECT_DOUBLE_EQ(first->growth(), 1.0);
    window.advance(100);
    QCoreApplication::processEvents();
    EXPECT_GT(first->growth(), 1.0);
    EXPECT_LT(first->growth(), 1.05);
    window.advance(150);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(first->growth(), 1.05);
    // Focus moves on to the second card, and the first must return to exactly 1.0 within the same
    // 250.
    window.press(Qt::Key_Right);
    window.advance(250);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(first->growth(), 1.0);
}

TEST(FirstTimeScreenStart, ShowsTheUiViewOnceAfterTheFirstFrame)
{
    FirstTimeScreen window;
    // Built directly and not through openScreen, which shows the screen and runs events: the
    // counter has to be read while nothing has been painted yet.
    auto* screen = new FirstTime(*window.forms, window.home);
    EXPECT_EQ(window.glazeViewShown, 0);
    screen->resize(window.home->size());
    screen->show();
    window.runUntil([&] { return window.glazeViewShown > 0; }, 100);
    // Forces one more paint after the first frame. A screen that reported on each paint would
    // raise the counter to 2.
    screen->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.glazeViewShown, 1);
}

struct BackCase {
    const char* name;
    bool asPage;
    bool withSource;
    bool linkedServer;  // a Plex server is linked
    const char* route;  // after Back
    int refreshes;      // main-screen refreshes that may replace the screen
    bool toast;         // "Add a provider first, ..."
};

class FirstTimeBack : public testing::TestWithParam<BackCase> {};

TEST_P(FirstTimeBack, BackPopsHandsOverOrAsksForASource)
{
    const BackCase& row = GetParam();
    FirstTimeScreen window;
    if (row.withSource)
        putProvider(window.globals.pds, m3uRecord(QStringLiteral("Saved"), QStringLiteral("http://127.0.0.1:9/a.m3u")));
    // The fixture's hasLinkedServer service reads this flag when it is called, so it has to be set
    // before Back is pressed.
    window.linkedServer = row.linkedServer;
    window.openScreen(row.asPage);
    window.press(Qt::Key_Escape);
    EXPECT_EQ(window.routeName(), QString::fromLatin1(row.route));
    EXPECT_EQ(window.refreshes, row.refreshes);
    EXPECT_EQ(window.toasts.contains(QStringLiteral("Add a provider first, then press Back to continue.")), row.toast);
}

// Each row ends on "/", since a page is popped back to home and a body never had a route, so the
// refresh count and the toast tell the outcomes apart. A body refreshes the main screen once if a
// provider or a linked server exists and otherwise shows the toast; a page does neither, even
// without a source.
INSTANTIATE_TEST_SUITE_P(Table, FirstTimeBack,
                         testing::Values(BackCase{"BodyWithoutSource", false, false, false, "/", 0, true},
                                         BackCase{"BodyWithSource", false, true, false, "/", 1, false},
                                         BackCase{"BodyWithOnlyALinkedServer", false, false, true, "/", 1, false},
                                         BackCase{"PageWithoutSource", true, false, false, "/", 0, false},
                                         BackCase{"PageWithSource", true, true, false, "/", 0, false}),
                         korvid::test::CaseName());

struct MetricsCase {
    const char* name;
    QSize window;
    double textScale;
    FirstTimeMetrics expected;  // only the fields compared below
};

class FirstTimeSizes : public testing::TestWithParam<MetricsCase> {};

TEST_P(FirstTimeSizes, CardTextAndNoteFollowTheShorterSide)
{
    const MetricsCase& row = GetParam();
    const FirstTimeMetrics m = firstTimeMetrics(row.window, row.textScale);
    // The scale is a computed fraction such as 0.45, which has no exact binary form, hence the
    // tolerance. The sizes below it are compared exactly.
    EXPECT_NEAR(m.scale, row.expected.scale, 1e-9);
    EXPECT_EQ(m.showNote, row.expected.showNote);
    EXPECT_EQ(m.symbolPx, row.expected.symbolPx);
    EXPECT_EQ(m.titlePt, row.expected.titlePt);
    EXPECT_EQ(m.descriptionPt, row.expected.descriptionPt);
    EXPECT_EQ(m.noteGap, row.expected.noteGap);
}

// Fills only the fields the size test compares and leaves the others at their defaults; a new
// field needs both a parameter here and a check there.
FirstTimeMetrics expect(double scale, bool note, int symbol, int title, int description, int noteGap)
{
    FirstTimeMetrics m;
    m.scale = scale;
    m.showNote = note;
    m.symbolPx = symbol;
    m.titlePt = title;
    m.descriptionPt = description;
    m.noteGap = noteGap;
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstTimeSizes,
    testing::Values(MetricsCase{"FullSize", QSize(1920, 1080), 1.0, expect(1.0, true, 64, 20, 14, 48)},
                    MetricsCase{"ExactlySixHundred", QSize(800, 600), 1.0, expect(1.0, true, 64, 20, 14, 48)},
                    MetricsCase{"SmallWindowLargeText", QSize(480, 300), 1.25, expect(0.45, false, 48, 14, 11, 11)},
                    MetricsCase{"HalfSizeFloor", QSize(300, 200), 1.0, expect(0.5, false, 49, 15, 11, 12)},
                    MetricsCase{"LargeTextOnly", QSize(1920, 1080), 2.0, expect(0.5, true, 49, 15, 11, 24)}),
    korvid::test::CaseName());

class FirstTimeCardRoom : public testing::TestWithParam<QSize> {};

// The cards share the body's width, centred, each wide and tall enough for its whole text.
TEST_P(FirstTimeCardRoom, EveryCardShowsItsWholeText)
{
    FirstTimeScreen window;
    window.view.resize(GetParam());
    FirstTime* screen = window.openScreen(false);
    screen->resize(window.view.size());
    QCoreApplication::processEvents();
    QRect row;
    for (FirstTimeCard* card : screen->cards()) {
        EXPECT_GE(card->width(), card->minimumSizeHint().width()) << card->title().toStdString();
        EXPECT_GE(card->height(), card->heightFor(card->width())) << card->title().toStdString();
        // Card positions are mapped to screen coordinates before they are united, because a card's
        // own position is relative to its direct parent.
        row |= QRect(card->mapTo(screen, QPoint(0, 0)), card->size());
    }
    // The row must fill over nine tenths of the body, with the body counted as at most 1200 wide.
    // Both window sizes therefore need more than 1200 * 9 / 10 = 1080.
    EXPECT_GT(row.width(), std::min(screen->width(), 1200) * 9 / 10);
    // QRect::right() is left + width - 1, so the extra 1 makes the margins comparable: a 1200 wide
    // row at 40 in a 1280 screen has right 1239, and 1280 - 1239 - 1 = 40. Up to 4 pixels of
    // difference is accepted.
    EXPECT_NEAR(row.left(), screen->width() - row.right() - 1, 4);
}

INSTANTIATE_TEST_SUITE_P(Windows, FirstTimeCardRoom, testing::Values(QSize(1280, 690), QSize(1920, 1050)),
                         [](const testing::TestParamInfo<QSize>& row) {
                             // A QSize has no name field, so the name is built from the numbers,
                             // as in "Body1280x690". GoogleTest wants names of letters, digits and
                             // underscores that are unique within the suite.
                             return "Body" + std::to_string(row.param.width()) + "x" +
                                    std::to_string(row.param.height());
                         });

TEST(FirstTimeScreenSizes, TheNoteIsAbsentUnderSixHundredPixels)
{
    FirstTimeScreen window;
    window.view.resize(1000, 560);
    FirstTime* screen = window.openScreen(false);
    // The label is found even while hidden, which shows that the note is kept and only its
    // visibility changes: hidden at height 560, visible at 700 in the same screen.
    auto* note = screen->findChild<QLabel*>(QStringLiteral("FirstTimeNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    window.view.resize(1000, 700);
    QCoreApplication::processEvents();
    screen->resize(window.view.size());
    QCoreApplication::processEvents();
    EXPECT_TRUE(note->isVisible());
}

}  // namespace
}  // namespace korvid::onboarding::test
