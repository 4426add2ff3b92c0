// The main screen driven by keys, offscreen, against a recording host, in virtual time: what each key opens with
// nothing open, what is left to the open drawer or sheet, multi-view mode, the first-run screen, the emergency
// release of focus, the exit dialog, the source chooser and the movie details stand-in.
#include "app/details/details_button.h"
#include "app/details/stream_details.h"
#include "app/shell/app_menu_actions.h"
#include "app/shell/wiring/browse_wiring.h"
#include "app/onboarding/free_streams_page.h"
#include "app/overlays/bottom_sheet.h"
#include "app/shell/exit_dialog.h"
#include "app/widgets/focusable_dialog_option.h"
#include "app/guide/guide.h"
#include "app/overlays/multiview/multiview_overlay.h"
#include "app/settings/acknowledgements_page.h"
#include "glaze/ui/drawer_host.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/toast.h"
#include "tests/shell/main_screen_fixture.h"

#include <QLabel>
#include <QTest>

#include <string>

namespace {

using korvid::shell::ImprovedExitDialog;
using korvid::shell::MyHomePage;
using korvid::shell::test::MainScreenFixture;

// How the window is prepared before the key under test. Experimental is a stored preference and
// has to be seeded before launch; the other states are produced on the running main screen, the
// drawers and the sheet by tapping the key that opens them.
enum class Setup { Nothing, Experimental, MoviePlaying, LeftDrawerOpen, EndDrawerOpen, SheetOpen };

// What must hold after the key. LiveSheet and VodSheet share a branch and differ in the sheet's
// size; SameAsBefore is judged against a snapshot taken just before the key, so it fits whichever
// drawer or sheet the setup opened.
enum class Outcome { LeftDrawer, Guide, EndDrawer, LiveSheet, VodSheet, PlayPause, NothingOpened, SameAsBefore };

struct KeyCase {
    std::string name;
    Setup setup;
    Qt::Key key;
    Outcome outcome;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainScreenKeys : public MainScreenFixture, public testing::WithParamInterface<KeyCase> {};

// The names become the suffixes of the generated tests, so each must be unique and made of
// letters, digits or underscores.
const KeyCase kKeyCases[] = {
    {"LeftOpensTheBrowser", Setup::Nothing, Qt::Key_Left, Outcome::LeftDrawer},
    {"LeftShowsTheGuideWhenExperimental", Setup::Experimental, Qt::Key_Left, Outcome::Guide},
    {"RightOpensTheMenu", Setup::Nothing, Qt::Key_Right, Outcome::EndDrawer},
    {"DownOpensTheLiveSheet", Setup::Nothing, Qt::Key_Down, Outcome::LiveSheet},
    {"DownDuringAMovieOpensTheVodSheet", Setup::MoviePlaying, Qt::Key_Down, Outcome::VodSheet},
    {"SelectTogglesPlayback", Setup::Nothing, Qt::Key_Select, Outcome::PlayPause},
    {"EnterTogglesPlayback", Setup::Nothing, Qt::Key_Return, Outcome::PlayPause},
    {"SpaceTogglesPlayback", Setup::Nothing, Qt::Key_Space, Outcome::PlayPause},
    {"UpIsLeftToFocusTraversal", Setup::Nothing, Qt::Key_Up, Outcome::NothingOpened},
    // Right in the browser runs its highlighted button (Search here); Left in its top column does nothing.
    {"LeftWithTheBrowserOpenDoesNothing", Setup::LeftDrawerOpen, Qt::Key_Left, Outcome::SameAsBefore},
    {"DownWithTheBrowserOpenDoesNothing", Setup::LeftDrawerOpen, Qt::Key_Down, Outcome::SameAsBefore},
    {"LeftWithTheMenuOpenDoesNothing", Setup::EndDrawerOpen, Qt::Key_Left, Outcome::SameAsBefore},
    {"SpaceWithTheMenuOpenDoesNothing", Setup::EndDrawerOpen, Qt::Key_Space, Outcome::SameAsBefore},
    {"LeftWithTheSheetOpenDoesNothing", Setup::SheetOpen, Qt::Key_Left, Outcome::SameAsBefore},
    {"RightWithTheSheetOpenDoesNothing", Setup::SheetOpen, Qt::Key_Right, Outcome::SameAsBefore},
    {"BackClosesTheBrowser", Setup::LeftDrawerOpen, Qt::Key_Escape, Outcome::NothingOpened},
    {"BackClosesTheMenu", Setup::EndDrawerOpen, Qt::Key_Escape, Outcome::NothingOpened},
    {"BackClosesTheSheet", Setup::SheetOpen, Qt::Key_Escape, Outcome::NothingOpened},
};

// Runs one row in a fixed order: seed the store, launch, bring the screen to the setup state, take
// the snapshot, clear the recorded calls, tap the key, then check. A new Setup value needs its
// step on the right side of the launch.
TEST_P(MainScreenKeys, Key)
{
    const KeyCase& c = GetParam();
    seedSources({QStringLiteral("Local")});
    if (c.setup == Setup::Experimental)
        seed(QStringLiteral("experimental"), true);
    MyHomePage& home = launchToMainScreen();
    // No playback is started: the two globals are set directly after the launch, so the Down key
    // has to look at them when it is pressed.
    if (c.setup == Setup::MoviePlaying) {
        app->globals().currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
        app->globals().currentLiveStream = false;
    }
    // These setups rely on the plain Left, Right and Down cases of the table: if one of those keys
    // stops opening its panel, the rows built on it lose their starting state too.
    if (c.setup == Setup::LeftDrawerOpen)
        tap(Qt::Key_Left);
    if (c.setup == Setup::EndDrawerOpen)
        tap(Qt::Key_Right);
    if (c.setup == Setup::SheetOpen)
        tap(Qt::Key_Down);
    const bool leftBefore = home.isLeftDrawerOpen();
    const bool endBefore = home.isEndDrawerOpen();
    const bool sheetBefore = home.isBottomSheetOpen();
    // Drops the calls of the start-up and of the setup taps, so the counts of 0 and 1 below belong
    // to the tested key alone.
    hostCalls.clear();

    tap(c.key);
    // Lets anything the key started with a short delay come out before the checks. These 200 ms
    // also count towards the idle time measured in the VodSheet case.
    advance(200);
    settle();

    switch (c.outcome) {
        case Outcome::LeftDrawer:
            EXPECT_TRUE(home.isLeftDrawerOpen());
            EXPECT_EQ(home.body(), MyHomePage::Body::Video);
            break;
        case Outcome::Guide:
            EXPECT_EQ(home.body(), MyHomePage::Body::Guide);
            EXPECT_FALSE(home.isLeftDrawerOpen());
            // Exactly one resize request: opening the guide places the video once.
            EXPECT_EQ(callsOf(QStringLiteral("resizeVLC")), 1);
            break;
        case Outcome::EndDrawer:
            EXPECT_TRUE(home.isEndDrawerOpen());
            break;
        case Outcome::LiveSheet:
        case Outcome::VodSheet:
            // Stops the test here if no sheet opened, since the lines below ask the sheet for its
            // size.
            ASSERT_TRUE(home.isBottomSheetOpen());
            // The expectation flips with the case: a live sheet must be full size, the sheet
            // during a movie must not be.
            EXPECT_EQ(home.bottomSheet().isFullSize(), c.outcome == Outcome::LiveSheet);
            if (c.outcome == Outcome::VodSheet) {
                // Approaches the idle limit from both sides. With a limit of 15000 ms, the 200 ms
                // already spent plus 14700 make 14900, so the sheet must still be open; the next
                // 200 make 15100 and it must have closed. Changing the advance after the key
                // shifts both sums.
                advance(korvid::overlays::MyBottomSheet::kCloseAfterIdleMs - 300);
                settle();
                EXPECT_TRUE(home.isBottomSheetOpen());
                advance(200);
                settle();
                EXPECT_FALSE(home.isBottomSheetOpen()) << "the VOD sheet closes after 15 s without keys";
            }
            break;
        case Outcome::PlayPause:
            EXPECT_EQ(callsOf(QStringLiteral("playPause")), 1);
            EXPECT_FALSE(home.drawersOpen());
            break;
        case Outcome::NothingOpened:
            EXPECT_FALSE(home.drawersOpen());
            EXPECT_FALSE(home.isBottomSheetOpen());
            EXPECT_EQ(callsOf(QStringLiteral("playPause")), 0);
            break;
        // For example, Left with the menu open starts from left false, end true, sheet false and
        // must end with the same three values.
        case Outcome::SameAsBefore:
            EXPECT_EQ(home.isLeftDrawerOpen(), leftBefore);
            EXPECT_EQ(home.isEndDrawerOpen(), endBefore);
            EXPECT_EQ(home.isBottomSheetOpen(), sheetBefore);
            EXPECT_EQ(callsOf(QStringLiteral("playPause")), 0);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MainScreenKeys, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& row) { return row.param.name; });

using MainScreen = MainScreenFixture;

// Checks both directions of the hand-over: while the mode is on, the keys change only the
// overlay's panel, and once it is off the main screen answers keys again.
TEST_F(MainScreen, InMultiViewModeEveryKeyGoesToTheOverlay)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    home.enableMultiViewMode();
    settle();
    EXPECT_GE(callsOf(QStringLiteral("enableMultiView")), 1);
    ASSERT_NE(home.multiViewOverlay(), nullptr);
    EXPECT_TRUE(home.multiViewOverlay()->panelVisible());
    // The panel takes Left and Right, Back hides it, Up on the only tile shows it again; none reaches the screen.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape, Qt::Key_Up})
        tap(key);
    EXPECT_EQ(home.multiViewOverlay()->panelIndex(), 1);
    EXPECT_TRUE(home.multiViewOverlay()->panelVisible());
    EXPECT_FALSE(home.drawersOpen());
    EXPECT_FALSE(home.isBottomSheetOpen());
    home.disableMultiViewMode();
    settle();
    EXPECT_EQ(callsOf(QStringLiteral("disableMultiView")), 1);
    // Right opened no drawer while the overlay was up; the same key opening the menu now shows
    // that the keys went back to the main screen.
    tap(Qt::Key_Right);
    EXPECT_TRUE(home.isEndDrawerOpen());
}

// A movie of the poster grid opens its details page; Play closes every page over the main screen (the grid that
// opened it too), and only then playback starts.
TEST_F(MainScreen, TheMovieDetailsPagePlaysFromTheMainScreen)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    korvid::XStream movie;
    movie.name = QStringLiteral("Heat");
    movie.streamId = QStringLiteral("5");
    movie.streamType = QStringLiteral("movie");
    movie.link = QStringLiteral("http://127.0.0.1:9/heat.mp4");
    glaze::Navigator* navigator = glaze::Navigator::of(&home);
    ASSERT_NE(navigator, nullptr);
    // Taken before any page is pushed, so the later comparison shows that both the grid and the
    // details page are gone, not just the top one.
    const int mainDepth = navigator->depth();
    // A plain label takes the place of the poster grid; only its presence on the route stack
    // matters here.
    navigator->pushPageRoute(new QLabel(QStringLiteral("Grid")), QStringLiteral("/grid_streams"));
    korvid::shell::browseServices(*app, home).openPage(korvid::browse::MoviePage{QStringLiteral("Local"), movie});
    settle();
    auto* page = qobject_cast<korvid::details::StreamDetails*>(navigator->current()->widget());
    ASSERT_NE(page, nullptr);

    // The click runs its handlers before returning and the event loop does not turn before the
    // next two checks. The pages must therefore close within the click itself, while the media
    // request must still be pending.
    page->playButton()->click();
    EXPECT_EQ(navigator->depth(), mainDepth) << "the pages over the main screen close before playback";
    EXPECT_EQ(callsOf(QStringLiteral("setMedia")), 0) << "playback starts on a later turn of the event loop";
    // Has to be an ASSERT: the search below dereferences its result, which would be the end
    // iterator if no such call had been recorded.
    ASSERT_TRUE(runUntil([this] { return callsOf(QStringLiteral("setMedia")) == 1; }));
    const auto sent = std::find_if(hostCalls.begin(), hostCalls.end(),
                                   [](const glaze::MethodCall& call) { return call.method == u"setMedia"; });
    EXPECT_EQ(sent->arguments[QStringLiteral("URL")].toString(), movie.link);
    EXPECT_EQ(app->globals().streamHistory.size(), 1u);
}

// No sources are seeded, and that alone selects the first-run body. The drawers must not exist at
// all here, rather than merely stay closed.
TEST_F(MainScreen, WithoutSourcesTheFirstRunScreenShowsWithoutDrawers)
{
    MyHomePage& home = launchToMainScreen();
    EXPECT_EQ(home.body(), MyHomePage::Body::FirstTime);
    EXPECT_EQ(home.drawers().drawer(glaze::DrawerSide::Start), nullptr);
    EXPECT_EQ(home.drawers().drawer(glaze::DrawerSide::End), nullptr);
    EXPECT_FALSE(home.drawers().isEdgeDragEnabled());
    EXPECT_EQ(home.focusPolicy(), Qt::NoFocus);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Down}) {
        // In Qt setFocus works whatever the focus policy is, so the keys are aimed at the main
        // screen even though its policy is NoFocus. Without this the loop could pass just because
        // the keys went elsewhere.
        home.setFocus();
        tap(key);
    }
    EXPECT_FALSE(home.drawersOpen());
    EXPECT_FALSE(home.isBottomSheetOpen());
    home.refresh();
    EXPECT_EQ(home.body(), MyHomePage::Body::FirstTime) << "refresh leaves the first-run screen";
    // Still no sources in the store: the argument alone moves the screen on to the video body.
    home.refresh(true);
    EXPECT_EQ(home.body(), MyHomePage::Body::Video);
}

// Five Backs with gaps under 2 s release focus; a gap of 2 s or more starts the count again.
class EmergencyRelease : public MainScreenFixture, public testing::WithParamInterface<int> {};

// The parameter is only the gap between the fourth and the fifth Back; the other gaps are 1000 ms.
// With 1000 the fifth Back completes the count; with 2500 it is the first of a new count and
// nothing is released.
TEST_P(EmergencyRelease, FiveBacks)
{
    const int gapAfterFourthMs = GetParam();
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    for (int i = 0; i < 5; ++i) {
        // Each Back reaches the main screen itself: the browser it opens would take the next one.
        home.drawers().close();
        home.setFocus();
        tap(Qt::Key_Escape);
        // Index 3 is the fourth Back. The advance also runs after the fifth, so the toast is
        // looked up 1000 ms after it was due and must still be showing.
        advance(i == 3 ? gapAfterFourthMs : 1000);
        settle();
    }
    QLabel* toast = app->toasts().current();
    // Compares the text because another toast, or none, may be current when focus was not
    // released.
    const bool released = toast && toast->text() == u"Emergency: Released all focus - try using system keys now";
    EXPECT_EQ(released, gapAfterFourthMs < 2000) << (toast ? toast->text().toStdString() : std::string("no toast"));
}

INSTANTIATE_TEST_SUITE_P(Gaps, EmergencyRelease, testing::Values(1000, 2500),
                         [](const testing::TestParamInfo<int>& row) {
                             // Uses the same 2000 ms boundary as the expectation in the test, so a
                             // new gap value needs a name of its own here or two tests would share
                             // one.
                             return row.param < 2000 ? std::string("OneSecondApartReleases")
                                                     : std::string("TwoAndAHalfSecondGapDoesNot");
                         });

// --- The exit dialog ---

class ExitDialog : public MainScreenFixture {
protected:
    // Searches the widget tree, which also finds hidden widgets. Expecting nullptr therefore means
    // the dialog has left the tree, not just that it is invisible.
    ImprovedExitDialog* dialog() const { return view.findChild<ImprovedExitDialog*>(); }

    // The preference is seeded before the launch, then one Back asks for the dialog. Nothing is
    // asserted here, so each test checks dialog() before using it.
    MyHomePage& openWithExitDialog()
    {
        seedSources({QStringLiteral("Local")});
        seed(QStringLiteral("do_exit_dialog"), true);
        MyHomePage& home = launchToMainScreen();
        tap(Qt::Key_Escape);
        return home;
    }
};

// The counterpart of openWithExitDialog: the same Back without the seeded preference.
TEST_F(ExitDialog, WithoutThePreferenceBackOpensTheBrowser)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    tap(Qt::Key_Escape);
    EXPECT_TRUE(home.isLeftDrawerOpen());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ExitDialog, OpensOnNoAndRightThenEnterExitsOnce)
{
    MyHomePage& home = openWithExitDialog();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(home.escapePromptOpen());
    EXPECT_EQ(focused(), dialog()->button(0)) << "focus starts on No";
    EXPECT_TRUE(dialog()->findChild<QLabel*>() != nullptr);
    tap(Qt::Key_Right);
    EXPECT_EQ(dialog()->selectedIndex(), 1);
    EXPECT_EQ(focused(), dialog()->button(1));
    // From here on a recorded pause can only come from the answer given in the dialog. The pause
    // call serves as the trace of the exit sequence throughout these tests.
    hostCalls.clear();
    tap(Qt::Key_Return);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(home.escapePromptOpen());
    EXPECT_EQ(callsOf(QStringLiteral("pause")), 1) << "the exit sequence ran once";
    // Asks for the exit directly, without the dialog, so it is the app itself that must ignore the
    // repeat and keep the count at 1.
    app->performAppExit();
    settle();
    EXPECT_EQ(callsOf(QStringLiteral("pause")), 1) << "a second exit request is ignored";
}

TEST_F(ExitDialog, EnterAloneAnswersNo)
{
    MyHomePage& home = openWithExitDialog();
    ASSERT_NE(dialog(), nullptr);
    hostCalls.clear();
    tap(Qt::Key_Return);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(home.escapePromptOpen());
    EXPECT_EQ(callsOf(QStringLiteral("pause")), 0);
}

// Moves the selection from 0 to 1 and back to 0; Enter must then act on the current selection, not
// on the fact that the exit button was once reached.
TEST_F(ExitDialog, LeftAfterRightReturnsToNo)
{
    openWithExitDialog();
    ASSERT_NE(dialog(), nullptr);
    tap(Qt::Key_Right);
    tap(Qt::Key_Left);
    EXPECT_EQ(dialog()->selectedIndex(), 0);
    tap(Qt::Key_Return);
    EXPECT_EQ(callsOf(QStringLiteral("pause")), 0);
}

TEST_F(ExitDialog, AClickOutsideDoesNothing)
{
    openWithExitDialog();
    ASSERT_NE(dialog(), nullptr);
    // The dialog's parent covers the area around it; the point (3, 3) is in its top left corner,
    // clear of the dialog.
    QWidget* barrier = dialog()->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_NE(dialog(), nullptr);
}

TEST_F(ExitDialog, BackInTheDialogIsNoAndNeverOpensASecondOne)
{
    MyHomePage& home = openWithExitDialog();
    ASSERT_NE(dialog(), nullptr);
    // With the preference on, a Back that reached the main screen would ask for the dialog again,
    // so the key that closes it must stop there.
    tap(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(home.escapePromptOpen());
    EXPECT_EQ(callsOf(QStringLiteral("pause")), 0);
    EXPECT_EQ(view.findChildren<ImprovedExitDialog*>().size(), 0);
}

// --- The source chooser ---

class Chooser : public MainScreenFixture {
protected:
    glaze::Navigator& navigator() { return kit().navigator(); }
    // Gives nullptr when nothing is focused or the focused widget is of another type, so tests
    // assert on it before reading the title.
    korvid::widgets::FocusableDialogOption* focusedOption() const
    {
        return qobject_cast<korvid::widgets::FocusableDialogOption*>(focused());
    }
    // The menu action shows the dialog only after its delay, so virtual time has to be moved by
    // kDelayMs before anything can be focused or counted.
    void open()
    {
        seedSources({QStringLiteral("Local")});
        launchToMainScreen();
        app->menuActions().showAddProviderDialog(app->appContext());
        advance(korvid::shell::AppMenuActions::kDelayMs);
        settle();
    }
};

TEST_F(Chooser, OpensOnXStreamAndBackOpensNothing)
{
    open();
    ASSERT_NE(focusedOption(), nullptr);
    EXPECT_EQ(focusedOption()->title(), QStringLiteral("XStream API"));
    // The main screen and the dialog: the dialog is a route of its own, and Back must bring the
    // depth down to 1.
    EXPECT_EQ(navigator().depth(), 2);
    tap(Qt::Key_Escape);
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_EQ(navigator().currentRouteName(), QStringLiteral("/"));
}

TEST_F(Chooser, AnOptionClosesTheDialogBeforeItsPageIsPushed)
{
    open();
    QStringList routesSeen;
    // Connected after open(), so the push of the dialog itself is not recorded. Each entry is the
    // depth at the moment of the push followed by the route name.
    QObject::connect(&navigator(), &glaze::Navigator::routePushed, &navigator(),
                     [&](glaze::Route* route, glaze::Route*) {
                         routesSeen << QString::number(navigator().depth()) + route->name();
                     });
    for (int i = 0; i < 3; ++i)
        tap(Qt::Key_Down);
    ASSERT_NE(focusedOption(), nullptr);
    EXPECT_EQ(focusedOption()->title(), QStringLiteral("Free Streams"));
    tap(Qt::Key_Return);
    EXPECT_EQ(navigator().currentRouteName(), QStringLiteral("FreeStreamsPage"));
    EXPECT_EQ(navigator().depth(), 2) << "the dialog is gone under the page";
    // The 2 is the proof of the order: had the dialog still been on the stack when the page was
    // pushed, the entry would read 3FreeStreamsPage, even if the dialog closed right afterwards.
    EXPECT_EQ(routesSeen, QStringList{QStringLiteral("2FreeStreamsPage")});
    // The tests' free-streams index refuses at once; the page's download ends before the test does.
    const auto* page = qobject_cast<korvid::onboarding::FreeStreamsPage*>(navigator().current()->widget());
    ASSERT_NE(page, nullptr);
    // Needs real time, since the download's answer does not follow the virtual clock.
    EXPECT_TRUE(runUntilReal([&] { return !page->errorText().isEmpty(); }));
}

// The native menu's acknowledgements open the settings room's page, after the menu's delay.
TEST_F(MainScreenFixture, TheAcknowledgementsActionOpensTheAcknowledgementsPage)
{
    // No sources are seeded, so the action is also shown to work from the first-run screen.
    launchToMainScreen();
    app->menuActions().showAcknowledgementsPage(app->appContext());
    advance(korvid::shell::AppMenuActions::kDelayMs);
    settle();
    glaze::Navigator& navigator = kit().navigator();
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("AcknowledgementsPage"));
    EXPECT_NE(qobject_cast<korvid::settings::AcknowledgementsPage*>(navigator.current()->widget()), nullptr);
}

// Pure arithmetic on a size, so no window or fixture is needed. The height limit is the screen
// less both insets: 500 - 2 * 8 = 484. The larger landscape screen gets an inset of 16, and a
// width of 400 leaves 368, which is 32 less.
TEST(ChooserGeometry, KeepsEightPixelsOnASmallLandscapeScreen)
{
    EXPECT_EQ(korvid::shell::AppMenuActions::chooserGeometry(QSize(900, 500)).verticalInset, 8);
    EXPECT_EQ(korvid::shell::AppMenuActions::chooserGeometry(QSize(900, 500)).maxHeight, 484);
    EXPECT_EQ(korvid::shell::AppMenuActions::chooserGeometry(QSize(1280, 720)).verticalInset, 16);
    EXPECT_EQ(korvid::shell::AppMenuActions::chooserGeometry(QSize(400, 800)).maxWidth, 368);
}

}  // namespace
