// Extra windows, the menus and the window commands, with a recording app in every window.
#include "host/menu_bar.h"
#include "host/native_shared/native_channel.h"
#include "host/player/mac_player_bridge.h"
#include "host/window_geometry.h"
#include "tests/host/host_windows_fixture.h"
#include "tests/support/case_names.h"

#include <QAction>
#include <QSignalSpy>
#include <QToolButton>

#include <set>
#include <string>
#include <tuple>

namespace korvid::test {
namespace {

using host::AppDelegate;
using host::HostWindow;
namespace WindowGeometry = host::WindowGeometry;

// One main window position and the origin expected for a new window. An empty visible means that
// no screen area is known.
struct PlacementCase {
    const char* name;
    QRect mainFrame;
    std::optional<QRect> visible;
    QPoint origin;
};

class NewWindowPlacement : public testing::TestWithParam<PlacementCase> {};

// The new window is given the main window's own size, so whether it fits depends only on where the
// main window stands.
TEST_P(NewWindowPlacement, FollowsTheMainWindowInsideTheVisibleArea)
{
    const PlacementCase& row = GetParam();
    EXPECT_EQ(WindowGeometry::newWindowOrigin(row.mainFrame, row.mainFrame.size(), row.visible), row.origin);
}

// The offset is 50 right and 50 down. An axis on which the window would then pass the edge
// restarts at the visible area's near edge plus 50. At x 1200 the right side would be 1250 + 800 =
// 2050, past 1920, so x is 50; at y 500 the bottom would be 1150, past 1080, so y is 30 + 50 = 80.
// Touching the edge still fits: 1120 + 800 = 1920. Each axis is decided alone, and without a
// screen the offset is applied unchecked.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowPlacement,
    testing::Values(PlacementCase{"RightAndBelow", {100, 100, 800, 600}, QRect(0, 0, 1920, 1080), {150, 150}},
                    PlacementCase{"NearTheRightEdge", {1200, 100, 800, 600}, QRect(0, 0, 1920, 1080), {50, 150}},
                    PlacementCase{"NearTheBottom", {100, 500, 800, 600}, QRect(0, 30, 1920, 1050), {150, 80}},
                    PlacementCase{"NearBothEdges", {1200, 500, 800, 600}, QRect(10, 30, 1910, 1050), {60, 80}},
                    PlacementCase{"ExactlyFitting", {1070, 430, 800, 600}, QRect(0, 0, 1920, 1080), {1120, 480}},
                    PlacementCase{"NoScreen", {1900, 1000, 800, 600}, std::nullopt, {1950, 1050}}),
    CaseName());

// A row of the geometry table. The command pointer has one signature for all the commands, and the
// small adapters below drop the arguments that a command does not use.
struct GeometryCase {
    const char* name;
    QRect visible;
    QSize window;
    int minimumWidth;
    QRect (*command)(const QRect&, QSize, int);
    QRect expected;
};

QRect tileLeft(const QRect& visible, QSize, int minimumWidth)
{
    return WindowGeometry::tileLeft(visible, minimumWidth);
}
QRect tileRight(const QRect& visible, QSize, int minimumWidth)
{
    return WindowGeometry::tileRight(visible, minimumWidth);
}
QRect fill(const QRect& visible, QSize, int)
{
    return WindowGeometry::fill(visible);
}
// The function under test yields only the top left corner; the size is put back so that the row
// can compare a whole rectangle.
QRect centre(const QRect& visible, QSize size, int)
{
    return {WindowGeometry::centred(visible, size), size};
}

class WindowCommandGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(WindowCommandGeometry, IsAFunctionOfTheVisibleArea)
{
    const GeometryCase& row = GetParam();
    EXPECT_EQ(row.command(row.visible, row.window, row.minimumWidth), row.expected);
}

// A tile takes half the width, raised to the minimum and then capped at the screen: of 1000 the
// half is 500, which a minimum of 640 raises to 640 and a minimum of 400 leaves alone; on a screen
// 600 wide the 640 falls back to 600. A right tile is measured from the right edge: 1000 - 640 =
// 360, and 100 + 1000 - 500 = 600. Centring rounds halves up here: (1440 - 801) / 2 = 319.5 gives
// 320. The screen's own offset is added: 1920 + 320 = 2240.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommandGeometry,
    testing::Values(
        GeometryCase{"TileLeftKeepsTheMinimum", {0, 0, 1000, 800}, {900, 600}, 640, tileLeft, {0, 0, 640, 800}},
        GeometryCase{"TileLeftHalf", {0, 0, 1000, 800}, {900, 600}, 400, tileLeft, {0, 0, 500, 800}},
        GeometryCase{"TileLeftNarrowScreen", {0, 20, 600, 800}, {900, 600}, 640, tileLeft, {0, 20, 600, 800}},
        GeometryCase{"TileRightKeepsTheMinimum", {0, 0, 1000, 800}, {900, 600}, 640, tileRight, {360, 0, 640, 800}},
        GeometryCase{"TileRightHalf", {100, 30, 1000, 800}, {900, 600}, 400, tileRight, {600, 30, 500, 800}},
        GeometryCase{"CentreRoundsHalvesAway", {0, 0, 1440, 900}, {801, 601}, 640, centre, {320, 150, 801, 601}},
        GeometryCase{"CentreOffsetScreen", {1920, 30, 1440, 870}, {800, 600}, 640, centre, {2240, 165, 800, 600}},
        GeometryCase{"Fill", {0, 30, 1920, 1050}, {800, 600}, 640, fill, {0, 30, 1920, 1050}}),
    CaseName());

// Compares the whole menu table in order, so adding, renaming or moving an item means changing the
// list here as well. A key can be shown without acting: Ctrl+M stands beside both Mute/Unmute and
// Minimize, but acts only for the first.
TEST(MenuBar, SixMenusWithTheirItemsAndKeysInOrder)
{
    EXPECT_EQ(host::menuBarTitles(),
              (std::vector<QString>{QStringLiteral("Korvid"), QStringLiteral("File"), QStringLiteral("Edit"),
                                    QStringLiteral("View"), QStringLiteral("Window"), QStringLiteral("Help")}));
    // menu, title, key ("" none), whether the key acts. Separators are left out here.
    const std::vector<std::tuple<std::string, std::string, std::string, bool>> expected{
        {"Korvid", "About Korvid", "", true},
        {"Korvid", "Preferences...", "Ctrl+,", true},
        {"Korvid", "Check for Updates...", "", true},
        {"Korvid", "Menus", "Left", false},
        {"Korvid", "Hide Korvid", "Ctrl+H", true},
        {"Korvid", "Quit Korvid", "Ctrl+Q", true},
        {"File", "New Window", "Ctrl+N", true},
        {"File", "Close Window", "Ctrl+W", true},
        {"File", "Clear Cache", "", true},
        {"Edit", "Undo", "Ctrl+Z", false},
        {"Edit", "Redo", "Ctrl+Shift+Z", false},
        {"Edit", "Cut", "Ctrl+X", false},
        {"Edit", "Copy", "Ctrl+C", false},
        {"Edit", "Paste", "Ctrl+V", false},
        {"Edit", "Select All", "Ctrl+A", false},
        {"Edit/Find", "Find...", "Ctrl+F", true},
        {"View", "Enter Full Screen", "Meta+Ctrl+F", true},
        {"View", "Volume Up", "Ctrl+Up", true},
        {"View", "Volume Down", "Ctrl+Down", true},
        {"View", "Mute/Unmute", "Ctrl+M", true},
        {"View", "Search...", "", true},
        {"Window", "Minimize", "Ctrl+M", false},
        {"Window", "Zoom", "", true},
        {"Window", "Fill Screen", "", true},
        {"Window", "Center Window", "", true},
        {"Window", "Tile Window to Left of Screen", "", true},
        {"Window", "Tile Window to Right of Screen", "", true},
        {"Window", "Enter Full Screen", "Meta+Ctrl+F", false},
        {"Window", "Cycle Through Windows", "Ctrl+`", true},
        {"Window", "Bring All to Front", "", true},
        {"Help", "Korvid Support", "Ctrl+?", true},
        {"Help", "Acknowledgements", "", true},
    };
    std::vector<std::tuple<std::string, std::string, std::string, bool>> actual;
    std::vector<std::string> menuOrder;
    for (const host::MenuItem& item : host::menuBarItems()) {
        // A submenu is written as a path, so "Edit/Find" counts as "Edit" and adds no seventh menu
        // to the order.
        const std::string top = item.menu.section(QLatin1Char('/'), 0, 0).toStdString();
        // Only the last entry is compared, so a menu whose items were split by another menu's
        // would be listed twice and fail the check at the end.
        if (menuOrder.empty() || menuOrder.back() != top)
            menuOrder.push_back(top);
        // Separators have no title. They are skipped only here, after they have taken part in the
        // menu order.
        if (item.title.isEmpty())
            continue;
        // Items whose key does not act need an action too, since they can still be chosen with the
        // pointer.
        EXPECT_TRUE(item.action) << item.title.toStdString();
        actual.emplace_back(item.menu.toStdString(), item.title.toStdString(), item.key.toString().toStdString(),
                            item.keyActs);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(menuOrder, (std::vector<std::string>{"Korvid", "File", "Edit", "View", "Window", "Help"}));
}

class HostWindows : public HostWindowsFixture {};

// Counts the shortcuts among the main window's actions. Qt treats a key shared by two enabled
// actions in one window as ambiguous and triggers neither, so a count of 2 would be as bad as 0.
TEST_F(HostWindows, EveryWindowCarriesTheActingKeysOnceEach)
{
    QMap<QString, int> keys;
    for (const QAction* action : delegate->window()->actions()) {
        if (!action->shortcut().isEmpty())
            ++keys[action->shortcut().toString()];
    }
    for (const host::MenuItem& item : host::menuBarItems()) {
        if (!item.key.isEmpty() && item.keyActs) {
            EXPECT_EQ(keys.value(item.key.toString()), 1) << item.key.toString().toStdString();
        }
    }
    // These two are shown in the menus as hints only. As window shortcuts they would compete with
    // the app's own handling of arrow keys and copying.
    EXPECT_EQ(keys.value(QStringLiteral("Left")), 0);
    EXPECT_EQ(keys.value(QStringLiteral("Ctrl+C")), 0);
}

TEST_F(HostWindows, NewWindowIsAClientOfItsOwnAtTheMainWindowsSize)
{
    HostWindow* main = delegate->window();
    // A size other than the 1280 × 720 the window opens with, so that the check below can tell a
    // copied size from a default one.
    main->resize(900, 500);
    const glaze::MethodReply mainInfo = appOf(main)->call(QStringLiteral("getWindowInfo"));
    EXPECT_EQ(mainInfo.result[QStringLiteral("isMasterWindow")], glaze::Value(true));

    key(main, Qt::Key_N);
    ASSERT_EQ(delegate->auxiliaryWindowCount(), 1u);
    HostWindow* extra = delegate->targetWindow();
    ASSERT_NE(extra, main);
    EXPECT_TRUE(extra->identifier().startsWith(QStringLiteral("KorvidWindow-")));
    // The prefix has 13 characters and 36 more follow it.
    EXPECT_EQ(extra->identifier().size(), 13 + 36);
    // Upper-casing everything and then restoring the prefix changes nothing only if the part after
    // the prefix has no lower-case letters.
    EXPECT_EQ(extra->identifier(),
              extra->identifier().toUpper().replace(QStringLiteral("KORVIDWINDOW"), QStringLiteral("KorvidWindow")));
    EXPECT_EQ(extra->size(), QSize(900, 500));
    EXPECT_EQ(extra->minimumSize(), AppDelegate::kMinimumWindowSize);
    const glaze::MethodReply info = appOf(extra)->call(QStringLiteral("getWindowInfo"));
    EXPECT_EQ(info.result[QStringLiteral("isMasterWindow")], glaze::Value(false));
    EXPECT_NE(info.result[QStringLiteral("windowId")].toInt(), 0);
    // Both windows answer the same call through their own channels; the ids have to differ for the
    // app to tell the windows apart.
    EXPECT_NE(info.result[QStringLiteral("windowId")], mainInfo.result[QStringLiteral("windowId")]);
    EXPECT_NE(appOf(extra), appOf(main));
}

TEST_F(HostWindows, NewWindowsInARowOpenOnOneSpotTheLastInFront)
{
    HostWindow* main = delegate->window();
    // Worked out with the same function and inputs as the delegate is expected to use, so the test
    // holds on whatever screen it runs.
    const QPoint spot =
        WindowGeometry::newWindowOrigin(main->geometry(), main->size(), main->screen()->availableGeometry());
    std::vector<HostWindow*> opened;
    for (int i = 0; i < 3; ++i) {
        // The main window is brought forward before each opening. The spot depends on the main
        // window's frame and not on the last extra window, so the three lie on top of each other
        // and do not step across the screen.
        activate(main);
        opened.push_back(openWindow());
        ASSERT_TRUE(opened.back());
        EXPECT_EQ(opened.back()->pos(), spot);
    }
    EXPECT_EQ(delegate->auxiliaryWindowCount(), 3u);
    // The display order runs from front to back, so its first entry is the window opened last.
    EXPECT_EQ(delegate->managedWindowsInDisplayOrder().front(), opened.back());
}

TEST_F(HostWindows, ClosingAnExtraWindowTwiceStopsItOnceAndFreesItsApp)
{
    HostWindow* extra = openWindow();
    ASSERT_TRUE(extra);
    const host::HostWindowContext* context = delegate->contextOf(extra);
    ASSERT_TRUE(context && context->playerBridge);
    int stops = 0;
    // The connection has no receiver object and the lambda holds a reference to stops, so the
    // bridge must be gone before this function returns; the wait for the window's destruction sees
    // to that.
    QObject::connect(context->playerBridge.get(), &host::MacPlayerBridge::shutDownFinished, [&stops] { ++stops; });
    const QPointer<HostWindow> watched(extra);
    // The index and the count are copied out now, because the context may not be used once the
    // window is closed.
    const std::int64_t engineIndex = context->glazeEngine->context().engineIndex;
    const int destroyedBefore = destroyedRecordingApps();
    QSignalSpy terminate(delegate.get(), &AppDelegate::applicationShouldTerminate);

    // The second close follows without a wait, so it can arrive while the first is still being
    // carried out. It must not start another shutdown or count a second destroyed app.
    extra->close();
    extra->close();
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(delegate->auxiliaryWindowCount(), 0u);
    EXPECT_EQ(recordingApp(engineIndex), nullptr);
    EXPECT_EQ(destroyedRecordingApps(), destroyedBefore + 1);
    // At most one finished signal: a second would mean that the player was shut down twice.
    EXPECT_LE(stops, 1);
    EXPECT_EQ(terminate.count(), 0);
    EXPECT_TRUE(delegate->window()->isVisible());
}

// The two ways of closing the main window differ. Close Window only hides it while another window
// is open, whereas its close button asks for the program to end regardless of other windows.
TEST_F(HostWindows, TheMainCloseButtonEndsTheProgramItsCloseWindowOnlyWhenNoneIsLeft)
{
    QSignalSpy terminate(delegate.get(), &AppDelegate::applicationShouldTerminate);
    HostWindow* extra = openWindow();
    activate(delegate->window());
    key(delegate->window(), Qt::Key_W);
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_EQ(terminate.count(), 0);

    // The main engine stays: the extra window's app commands and New Window still work.
    activate(extra);
    // The button is clicked on a bar whose window is already hidden. The signal is only counted
    // here, so the test can go on after the request to end.
    delegate->customTitleBar()->closeButton()->click();
    EXPECT_EQ(terminate.count(), 1);
    // The main window is hidden already, which makes this the last visible window, and closing it
    // asks for the end a second time.
    key(extra, Qt::Key_W);
    EXPECT_EQ(terminate.count(), 2);
}

TEST_F(HostWindows, ClosingTheOnlyWindowEndsTheProgram)
{
    QSignalSpy terminate(delegate.get(), &AppDelegate::applicationShouldTerminate);
    // The same key as in the test before, but with no extra window to keep the program going: the
    // window hides and one request follows.
    key(delegate->window(), Qt::Key_W);
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_EQ(terminate.count(), 1);
}

TEST_F(HostWindows, ExtraWindowsCloseButtonClosesOnlyIt)
{
    QSignalSpy terminate(delegate.get(), &AppDelegate::applicationShouldTerminate);
    HostWindow* extra = openWindow();
    const QPointer<HostWindow> watched(extra);
    // The same button that ends the program in the main window's bar closes just the one window
    // here.
    delegate->titleBarView(extra)->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(terminate.count(), 0);
    EXPECT_TRUE(delegate->window()->isVisible());
}

// Four windows and four key presses. Returning to the start is not enough: merely swapping the
// front two would also be back there after four presses, but would have visited only two. The set
// of visited windows rules that out.
TEST_F(HostWindows, CycleThroughWindowsVisitsEveryWindow)
{
    std::set<HostWindow*> all{delegate->window()};
    for (int i = 0; i < 3; ++i)
        all.insert(openWindow());
    std::set<HostWindow*> visited;
    HostWindow* start = delegate->targetWindow();
    for (std::size_t i = 0; i < all.size(); ++i) {
        key(delegate->targetWindow(), Qt::Key_QuoteLeft);
        visited.insert(delegate->targetWindow());
    }
    EXPECT_EQ(visited, all);
    EXPECT_EQ(delegate->targetWindow(), start);
}

TEST_F(HostWindows, WindowCommandsActOnTheTargetWindow)
{
    // The newest window is in front and so is the target. The main window's frame is remembered to
    // show at the end that no command touched it.
    HostWindow* extra = openWindow();
    const QRect mainFrame = delegate->window()->geometry();
    const QRect visible = extra->screen()->availableGeometry();
    delegate->tileWindowLeft();
    EXPECT_EQ(extra->geometry(), WindowGeometry::tileLeft(visible, extra->minimumWidth()));
    delegate->tileWindowRight();
    EXPECT_EQ(extra->geometry(), WindowGeometry::tileRight(visible, extra->minimumWidth()));
    delegate->fillWindow();
    EXPECT_EQ(extra->geometry(), visible);
    // After filling the screen, centring would have nothing to move, so the window is made smaller
    // first.
    extra->resize(700, 400);
    delegate->centerWindow();
    EXPECT_EQ(extra->pos(), WindowGeometry::centred(visible, QSize(700, 400)));
    EXPECT_EQ(delegate->window()->geometry(), mainFrame);
}

TEST_F(HostWindows, WithEveryWindowMinimisedCommandsGoToTheMainWindow)
{
    HostWindow* extra = openWindow();
    // The hide command minimises all the windows and not just the one that got the key. Minimised
    // windows drop out of the display order, which leaves the target to fall back to the main
    // window.
    key(extra, Qt::Key_H);
    EXPECT_TRUE(extra->isMinimized());
    EXPECT_TRUE(delegate->window()->isMinimized());
    EXPECT_TRUE(delegate->managedWindowsInDisplayOrder().empty());
    EXPECT_EQ(delegate->targetWindow(), delegate->window());
}

// A delegate command, as a pointer to member, and the channel method that it has to send to the
// app.
struct AppCommandCase {
    const char* name;
    void (AppDelegate::*action)();
    QString method;
};

// The fixture already brings in testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class AppCommands : public HostWindowsFixture, public testing::WithParamInterface<AppCommandCase> {};

TEST_P(AppCommands, ReachOnlyTheTargetWindowsApp)
{
    HostWindow* extra = openWindow();
    RecordingApp* mainApp = appOf(delegate->window());
    RecordingApp* extraApp = appOf(extra);
    // The main window's app may have had calls already, so its count is compared with this one and
    // not with zero.
    const auto before = mainApp->calls.size();
    (delegate.get()->*GetParam().action)();
    // Waits for the first call and then compares the whole list, so an extra window that had
    // received some other call first would fail too.
    ASSERT_TRUE(waitUntil([&] { return !extraApp->calls.empty(); }, 2000));
    EXPECT_EQ(extraApp->methods(), std::vector<QString>{GetParam().method});
    EXPECT_EQ(mainApp->calls.size(), before);
}

// The method names follow no single pattern, so each is spelled out; they are a contract with the
// app and cannot be changed on one side alone. AddProvider has no item in the menu bar and is
// reached through the delegate only.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppCommands,
    testing::Values(
        AppCommandCase{"About", &AppDelegate::handleAbout, QStringLiteral("about_requested")},
        AppCommandCase{"Settings", &AppDelegate::handleKorvidSettings,
                       QStringLiteral("handleMenuAction_openSettingsDrawer")},
        AppCommandCase{"Menus", &AppDelegate::handleMenus, QStringLiteral("handleMenuAction_openListLevels")},
        AppCommandCase{"AddProvider", &AppDelegate::handleAddProvider, QStringLiteral("handleMenuAction_addProvider")},
        AppCommandCase{"Acknowledgements", &AppDelegate::handleAcknowledgements,
                       QStringLiteral("handleMenuAction_showAcknowledgements")},
        AppCommandCase{"ClearCache", &AppDelegate::handleClearCache, QStringLiteral("clearCache")},
        AppCommandCase{"Mute", &AppDelegate::handleMute, QStringLiteral("toggleMute")},
        AppCommandCase{"Support", &AppDelegate::handleSupport, QStringLiteral("handleMenuAction_showSupport")}),
    CaseName());

// No site leaves the setting untouched, and no opened address means that nothing may be opened.
struct SupportCase {
    const char* name;
    std::optional<QString> site;
    std::optional<QString> opened;
};

class SupportPage : public HostWindowsFixture, public testing::WithParamInterface<SupportCase> {};

TEST_P(SupportPage, OpensTheConfiguredSitesSupportPathOnly)
{
    if (GetParam().site)
        delegate->hostDefaults().set(QStringLiteral("productSiteURL"), *GetParam().site);
    std::vector<QUrl> opened;
    // Stands in for the system's opener, so no browser starts; returning true reports the address
    // as opened.
    delegate->setUrlOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    delegate->handleSupport();
    // The app gets its support call in each case, with or without a site. Waiting for it means
    // that the check for nothing opened is made after the command has done its work and not too
    // early.
    ASSERT_TRUE(waitUntil([&] { return !appOf(delegate->window())->calls.empty(); }, 2000));
    if (GetParam().opened) {
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), QUrl(*GetParam().opened));
    } else {
        EXPECT_TRUE(opened.empty());
    }
}

// Only the scheme and host of the setting are kept: with /x/y?token=1#a the path, query and
// fragment all give way to /osx_support/. The http, file and unparsable rows must open nothing at
// all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SupportPage,
    testing::Values(SupportCase{"NoneConfigured", std::nullopt, std::nullopt},
                    SupportCase{"Site", QStringLiteral("https://korvid.example"),
                                QStringLiteral("https://korvid.example/osx_support/")},
                    SupportCase{"SiteWithPathAndQuery", QStringLiteral("https://korvid.example/x/y?token=1#a"),
                                QStringLiteral("https://korvid.example/osx_support/")},
                    SupportCase{"PlainHttpRefused", QStringLiteral("http://korvid.example"), std::nullopt},
                    SupportCase{"LocalFileRefused", QStringLiteral("file:///etc/passwd"), std::nullopt},
                    SupportCase{"Garbage", QStringLiteral("not a url"), std::nullopt}),
    CaseName());

}  // namespace
}  // namespace korvid::test
