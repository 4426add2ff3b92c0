// The multi-view overlay on its own: key scripts from a given tile count to the state, host calls, toasts and
// main-screen calls they give; the neighbour and edge tables; the panel's 6 s timer in virtual time; streams the
// host accepted; the exit dialog; and what the grid and the panel draw.
#include "app/overlays/multiview/multiview_control_panel.h"
#include "app/overlays/multiview/multiview_grid.h"
#include "app/overlays/multiview/multiview_layout.h"
#include "app/overlays/multiview/multiview_rearrange_hint.h"
#include "app/widgets/alert_box.h"
#include "tests/overlays/multiview_fixture.h"

#include <QPushButton>

#include <vector>

namespace korvid::overlays::test {
namespace {

using multiview::NavDir;
using multiview::PanelButton;

// --- Key scripts ------------------------------------------------------------------------------------------------

struct KeyCase {
    // Becomes the test's name, so it must be unique in the table and made of letters, digits and
    // underscores.
    const char* name;
    int tiles = 1;
    bool panelShown = true;  // the panel is up when the script starts (else Back hid it first)
    std::vector<Qt::Key> keys;
    // Expected afterwards.
    int active = 0;
    // The expectations default to the quiet outcome, so a case names just what differs. A script
    // that ends with the panel up has to say so.
    bool panel = false;
    // Positions run from 0 to 5: Add, Replace, Remove, Rearrange, Full Screen, Info. The choice is
    // kept while the panel is hidden, so it is compared in that state too.
    int panelIndex = 0;
    bool rearrange = false;
    // Compared only when rearrange is true.
    int rearrangeTarget = 0;
    bool preview = false;
    int tileCount = -1;  // -1: as many as at the start
    // The whole list is compared in order, so an empty list means the script must send nothing.
    // What opening the overlay sent is cleared before the script starts.
    QStringList calls{};
    QStringList toasts{};
    bool selectMode = false;
    bool selectReplace = false;
    // How often the overlay asked the main screen for its Left action, which is how the browser is
    // opened for a tile choice.
    int leftArrows = 0;
    int sheets = 0;
    // Where the primary tile ends up. It starts at index 0 and moves only by a swap: after
    // mvSwapTiles(0, 3) it is at 3.
    int primaryAt = 0;
    bool refused = false;  // the host answers false
};

// Entries must name their fields in the order KeyCase declares them, as designated initializers
// require. Three Lefts from a fresh panel go 0, 5, 4, 3 and so reach Rearrange. In
// RemoveOfAnAddedTileActivatesTheOneBefore, Right twice makes tile 2 active, Down shows the panel
// because tile 2 is in the bottom row, Right twice chooses Remove, and Select removes tile 2 and
// activates tile 1, which gives the four calls listed.
const std::vector<KeyCase> kKeyCases{
    // The panel: Left and Right wrap, Up and Down are not its keys, Back hides it, its choice is kept.
    {.name = "PanelLeftFromTheFirstReachesInfo", .keys = {Qt::Key_Left}, .panel = true, .panelIndex = 5},
    {.name = "PanelRightFromInfoReachesTheFirst",
     .keys = {Qt::Key_Left, Qt::Key_Right},
     .panel = true,
     .panelIndex = 0},
    {.name = "PanelStopsOnDimmedButtons",
     .keys = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right},
     .panel = true,
     .panelIndex = 3},
    {.name = "PanelIgnoresUpAndDown", .keys = {Qt::Key_Up, Qt::Key_Down}, .panel = true},
    {.name = "PanelBackHidesIt", .keys = {Qt::Key_Escape}},
    {.name = "PanelChoiceSurvivesHidingAndShowing",
     .keys = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Escape, Qt::Key_Up},
     .panel = true,
     .panelIndex = 2},
    // Select per action and tile count.
    {.name = "AddWithOneTileOpensTheBrowserForANewTile", .keys = {Qt::Key_Return}, .selectMode = true, .leftArrows = 1},
    {.name = "AddWithFourTilesSaysMaxAndKeepsThePanel",
     .tiles = 4,
     .keys = {Qt::Key_Return},
     .panel = true,
     .toasts = {QStringLiteral("Max 4 tiles")}},
    {.name = "ReplaceOpensTheBrowserForTheActiveTile",
     .keys = {Qt::Key_Right, Qt::Key_Return},
     .panelIndex = 1,
     .selectMode = true,
     .selectReplace = true,
     .leftArrows = 1},
    {.name = "RemoveWithOneTileDoesNothing",
     .keys = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
     .panel = true,
     .panelIndex = 2},
    {.name = "RemoveOfThePrimaryTileIsRefused",
     .tiles = 2,
     .keys = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
     .panel = true,
     .panelIndex = 2,
     .toasts = {QStringLiteral("Cannot remove primary tile. Use Replace.")}},
    {.name = "RemoveOfAnAddedTileActivatesTheOneBefore",
     .tiles = 3,
     .panelShown = false,
     .keys = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
     .active = 1,
     .panelIndex = 2,
     .tileCount = 2,
     .calls = {QStringLiteral("mvSetActiveIndex(1)"), QStringLiteral("mvSetActiveIndex(2)"),
               QStringLiteral("mvRemoveActive"), QStringLiteral("mvSetActiveIndex(1)")}},
    {.name = "RearrangeWithOneTileDoesNothing",
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return},
     .panel = true,
     .panelIndex = 3},
    {.name = "RearrangeWithTwoTilesStartsAtTheActiveTile",
     .tiles = 2,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return},
     .panelIndex = 3,
     .rearrange = true},
    {.name = "FullScreenStartsThePreview",
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return},
     .panelIndex = 4,
     .preview = true,
     .calls = {QStringLiteral("mvEnterFullscreen")}},
    {.name = "InfoOpensTheSheetToReplaceTheActiveTile",
     .keys = {Qt::Key_Left, Qt::Key_Return},
     .panelIndex = 5,
     .selectMode = true,
     .selectReplace = true,
     .sheets = 1},
    // Rearranging: commit swaps and sends once, cancel and a commit in place send nothing.
    {.name = "RearrangeCommitMovesTheActiveTile",
     .tiles = 4,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return},
     .active = 3,
     .panelIndex = 3,
     .calls = {QStringLiteral("mvSwapTiles(0, 3)")},
     .primaryAt = 3},
    {.name = "RearrangeCancelKeepsTheTiles",
     .tiles = 4,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Right, Qt::Key_Escape},
     .panelIndex = 3},
    {.name = "RearrangeCommitInPlaceSendsNothing",
     .tiles = 4,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Right, Qt::Key_Left, Qt::Key_Return},
     .panelIndex = 3},
    {.name = "RearrangeDestinationFollowsTheGrid",
     .tiles = 3,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Down, Qt::Key_Right},
     .panelIndex = 3,
     .rearrange = true,
     .rearrangeTarget = 2},
    // The preview: arrows switch by list position, Select only tells, Up shows the panel, Back leaves it here.
    {.name = "PreviewLeftSwitchesWithWrapAround",
     .tiles = 3,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Left},
     .active = 2,
     .panelIndex = 4,
     .preview = true,
     .calls = {QStringLiteral("mvEnterFullscreen"), QStringLiteral("mvSetActiveIndex(2)")}},
    {.name = "PreviewSelectPausesTheActiveTile",
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Return},
     .panelIndex = 4,
     .preview = true,
     .calls = {QStringLiteral("mvEnterFullscreen"), QStringLiteral("mvTogglePlayPause")},
     .toasts = {QStringLiteral("Play/Pause on active tile")}},
    {.name = "PreviewUpShowsThePanelOverIt",
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Up},
     .panel = true,
     .panelIndex = 4,
     .preview = true,
     .calls = {QStringLiteral("mvEnterFullscreen")}},
    {.name = "PreviewBackReturnsToTheGrid",
     .tiles = 2,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Escape},
     .panelIndex = 4,
     .tileCount = 2,
     .calls = {QStringLiteral("mvEnterFullscreen"), QStringLiteral("mvExitFullscreen")}},
    // Moving the active tile without the panel.
    {.name = "OneTileLeftAndRightSendNothing", .panelShown = false, .keys = {Qt::Key_Left, Qt::Key_Right}},
    {.name = "OneTileUpShowsThePanel", .panelShown = false, .keys = {Qt::Key_Up}, .panel = true},
    {.name = "OneTileDownShowsThePanel", .panelShown = false, .keys = {Qt::Key_Down}, .panel = true},
    {.name = "TwoTilesRightMakesTheOtherActive",
     .tiles = 2,
     .panelShown = false,
     .keys = {Qt::Key_Right},
     .active = 1,
     .calls = {QStringLiteral("mvSetActiveIndex(1)")}},
    {.name = "TwoTilesUpAlwaysShowsThePanel",
     .tiles = 2,
     .panelShown = false,
     .keys = {Qt::Key_Right, Qt::Key_Up},
     .active = 1,
     .panel = true,
     .calls = {QStringLiteral("mvSetActiveIndex(1)")}},
    {.name = "FourTilesLeftWrapsByListPosition",
     .tiles = 4,
     .panelShown = false,
     .keys = {Qt::Key_Left},
     .active = 3,
     .calls = {QStringLiteral("mvSetActiveIndex(3)")}},
    {.name = "FourTilesDownThenDownAtTheBottomShowsThePanel",
     .tiles = 4,
     .panelShown = false,
     .keys = {Qt::Key_Down, Qt::Key_Down},
     .active = 2,
     .panel = true,
     .calls = {QStringLiteral("mvSetActiveIndex(2)")}},
    {.name = "ThreeTilesDownRightUpGoesAroundTheGrid",
     .tiles = 3,
     .panelShown = false,
     .keys = {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up},
     .calls = {QStringLiteral("mvSetActiveIndex(1)"), QStringLiteral("mvSetActiveIndex(2)"),
               QStringLiteral("mvSetActiveIndex(0)")}},
    {.name = "SelectWithoutThePanelPausesTheActiveTile",
     .panelShown = false,
     .keys = {Qt::Key_Return},
     .calls = {QStringLiteral("mvTogglePlayPause")},
     .toasts = {QStringLiteral("Play/Pause on active tile")}},
    // A host that answers false: the overlay's tiles, preview and toasts stay as they were.
    {.name = "RefusedRemoveKeepsTheTiles",
     .tiles = 2,
     .panelShown = false,
     .keys = {Qt::Key_Right, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
     .active = 1,
     .panelIndex = 2,
     .calls = {QStringLiteral("mvSetActiveIndex(1)"), QStringLiteral("mvRemoveActive")},
     .refused = true},
    {.name = "RefusedSwapKeepsTheTiles",
     .tiles = 4,
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return},
     .panelIndex = 3,
     .calls = {QStringLiteral("mvSwapTiles(0, 3)")},
     .refused = true},
    {.name = "RefusedFullScreenKeepsTheGrid",
     .keys = {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return},
     .panelIndex = 4,
     .calls = {QStringLiteral("mvEnterFullscreen")},
     .refused = true},
    {.name = "RefusedPlayPauseSaysNothing",
     .panelShown = false,
     .keys = {Qt::Key_Return},
     .calls = {QStringLiteral("mvTogglePlayPause")},
     .refused = true},
};

// The fixture is built anew for each case, so globals, recorded calls and panel choice do not
// carry over from one script to the next.
class MultiViewKeys : public MultiViewFixture, public testing::WithParamInterface<KeyCase> {};

TEST_P(MultiViewKeys, ScriptGivesStateCallsAndToasts)
{
    const KeyCase& c = GetParam();
    MultiViewOverlay& mv = open(c.tiles);
    // Set after open(), so that a refusing host affects the script but not the tiles it starts
    // from.
    hostAgrees = !c.refused;
    // Back on a visible panel just hides it and sends nothing, so this key leaves no trace in the
    // expected calls.
    if (!c.panelShown)
        key(Qt::Key_Escape);
    ASSERT_EQ(static_cast<int>(mv.tiles().size()), c.tiles);
    for (Qt::Key k : c.keys)
        key(k);
    // The fixture destroys the overlay when multi-view is left. The reference mv would then
    // dangle, so this has to hold before any state is read through it.
    ASSERT_TRUE(overlay);
    EXPECT_EQ(mv.activeIndex(), c.active);
    EXPECT_EQ(mv.panelVisible(), c.panel);
    EXPECT_EQ(mv.panelIndex(), c.panelIndex);
    EXPECT_EQ(mv.rearrangeMode(), c.rearrange);
    // Outside rearrange mode the destination has no meaning for the script and is not compared.
    if (c.rearrange) {
        EXPECT_EQ(mv.rearrangeTarget(), c.rearrangeTarget);
    }
    EXPECT_EQ(mv.fullscreenPreview(), c.preview);
    EXPECT_EQ(static_cast<int>(mv.tiles().size()), c.tileCount < 0 ? c.tiles : c.tileCount);
    EXPECT_TRUE(mv.tiles()[static_cast<std::size_t>(c.primaryAt)].isPrimary);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(toasts, c.toasts);
    EXPECT_EQ(mvSelectMode, c.selectMode);
    EXPECT_EQ(mvSelectReplace, c.selectReplace);
    EXPECT_EQ(leftArrows, c.leftArrows);
    EXPECT_EQ(sheets, c.sheets);
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiViewKeys, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

using MultiView = MultiViewFixture;

// key() sends fresh presses only, so the repeats are built by hand, with the auto-repeat flag as
// the last argument, and go straight to the hook. If they counted, the active tile would go from 1
// to 2 to 3 and three calls would be recorded.
TEST_F(MultiView, HoldingAKeyActsOnce)
{
    open(4);
    key(Qt::Key_Escape);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    key(Qt::Key_Right);
    globals.mvKeyHook(repeat);
    globals.mvKeyHook(repeat);
    settle();
    EXPECT_EQ(overlay->activeIndex(), 1);
    EXPECT_EQ(calls, QStringList{QStringLiteral("mvSetActiveIndex(1)")});
}

// Removing a tile normally activates the one before it, which for index 0 would be -1. An added
// tile gets to index 0 only after a rearrange has moved the primary tile away, since the primary
// tile itself cannot be removed.
TEST_F(MultiView, RemovingAnAddedTileAtTheFrontAfterARearrangeKeepsIndexZero)
{
    open(2);
    // Move the primary tile to the right: Rearrange, Right, Select.
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Right, Qt::Key_Return})
        key(k);
    // The active tile moves along with the swap, so index 1 is now both primary and active, and
    // Left then switches to index 0.
    ASSERT_TRUE(overlay->tiles()[1].isPrimary);
    key(Qt::Key_Left);  // the added tile at index 0 becomes active
    ASSERT_EQ(overlay->activeIndex(), 0);
    // Drops the swap and the switch to tile 0, so that the final comparison covers the removal
    // alone.
    calls.clear();
    key(Qt::Key_Up);  // panel, still on Rearrange
    // From Rearrange at 3 to Remove at 2.
    key(Qt::Key_Left);
    key(Qt::Key_Return);  // Remove
    ASSERT_EQ(overlay->tiles().size(), 1u);
    EXPECT_TRUE(overlay->tiles()[0].isPrimary);
    EXPECT_EQ(overlay->activeIndex(), 0);
    // The index is sent again although its number is unchanged, because a different tile now
    // stands at 0.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("mvRemoveActive"), QStringLiteral("mvSetActiveIndex(0)")}));
}

// --- Neighbours and grid edges ----------------------------------------------------------------------------------

struct NeighbourCase {
    const char* name;
    int tiles;
    int current;
    NavDir dir;
    // Equal to current when there is no neighbour in that direction.
    int expected;
};

// The grids behind the numbers: two tiles stand side by side; with three, 0 fills the top and 1
// and 2 share the bottom; with four, 0 and 1 are above 2 and 3. Two tiles give each other for both
// Left and Right. Four do not wrap here: Left from 0 stays at 0, while the overlay's Left on the
// active tile goes by list position and reaches 3.
const std::vector<NeighbourCase> kNeighbourCases{
    {"OneTileStays", 1, 0, NavDir::Right, 0},
    {"TwoLeftGivesTheOther", 2, 0, NavDir::Left, 1},
    {"TwoRightGivesTheOther", 2, 1, NavDir::Right, 0},
    {"TwoUpStays", 2, 1, NavDir::Up, 1},
    {"TwoDownStays", 2, 0, NavDir::Down, 0},
    {"ThreeLeftFromBottomRight", 3, 2, NavDir::Left, 1},
    {"ThreeLeftFromBottomLeftStays", 3, 1, NavDir::Left, 1},
    {"ThreeRightFromBottomLeft", 3, 1, NavDir::Right, 2},
    {"ThreeRightFromTopStays", 3, 0, NavDir::Right, 0},
    {"ThreeUpFromBottomRight", 3, 2, NavDir::Up, 0},
    {"ThreeUpFromBottomLeft", 3, 1, NavDir::Up, 0},
    {"ThreeDownFromTop", 3, 0, NavDir::Down, 1},
    {"ThreeDownFromBottomStays", 3, 2, NavDir::Down, 2},
    {"FourLeftFromTopRight", 4, 1, NavDir::Left, 0},
    {"FourLeftFromBottomRight", 4, 3, NavDir::Left, 2},
    {"FourLeftFromTopLeftStays", 4, 0, NavDir::Left, 0},
    {"FourRightFromBottomLeft", 4, 2, NavDir::Right, 3},
    {"FourUpFromBottomRight", 4, 3, NavDir::Up, 1},
    {"FourUpFromTopStays", 4, 1, NavDir::Up, 1},
    {"FourDownFromTopLeft", 4, 0, NavDir::Down, 2},
    {"FourDownFromBottomStays", 4, 3, NavDir::Down, 3},
};

// neighborIndex is a plain function of count, index and direction, so these cases need no window
// or overlay.
class MultiViewNeighbours : public testing::TestWithParam<NeighbourCase> {};

TEST_P(MultiViewNeighbours, FollowTheLayout)
{
    const NeighbourCase& c = GetParam();
    EXPECT_EQ(multiview::neighborIndex(c.tiles, c.current, c.dir), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiViewNeighbours, testing::ValuesIn(kNeighbourCases),
                         [](const testing::TestParamInfo<NeighbourCase>& param) { return param.param.name; });

// With one or two tiles every tile is in both rows. That is why Up and Down bring up the panel
// there at once, while with four tiles Down from the top row first moves to the tile below.
TEST(MultiViewEdges, RowsByTileCount)
{
    // tiles -> (top row, bottom row) per index.
    const std::vector<std::pair<std::vector<bool>, std::vector<bool>>> rows{
        {{true}, {true}},
        {{true, true}, {true, true}},
        {{true, false, false}, {false, true, true}},
        {{true, true, false, false}, {false, false, true, true}},
    };
    // Counts start at 1 and the table at 0, hence rows[n - 1].
    for (int n = 1; n <= 4; ++n) {
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(multiview::isInTopRow(n, i), rows[n - 1].first[i]) << n << " tiles, index " << i;
            EXPECT_EQ(multiview::isInBottomRow(n, i), rows[n - 1].second[i]) << n << " tiles, index " << i;
        }
    }
}

TEST(MultiViewLayout, TileRectanglesByCount)
{
    // Both sides halve to whole numbers, so the rectangles can be compared exactly.
    const QSizeF area(1000, 600);
    EXPECT_EQ(multiview::tileRect(1, 0, area), QRectF(0, 0, 1000, 600));
    EXPECT_EQ(multiview::tileRect(2, 1, area), QRectF(500, 0, 500, 600));
    // With three tiles the first one takes the full width at half the height; the other two split
    // the row below it.
    EXPECT_EQ(multiview::tileRect(3, 0, area), QRectF(0, 0, 1000, 300));
    EXPECT_EQ(multiview::tileRect(3, 1, area), QRectF(0, 300, 500, 300));
    EXPECT_EQ(multiview::tileRect(3, 2, area), QRectF(500, 300, 500, 300));
    EXPECT_EQ(multiview::tileRect(4, 1, area), QRectF(500, 0, 500, 300));
    EXPECT_EQ(multiview::tileRect(4, 2, area), QRectF(0, 300, 500, 300));
    EXPECT_EQ(multiview::tileRect(7, 3, area), QRectF(500, 300, 500, 300)) << "outside 1..4: the 4-tile row";
}

// --- Panel timer ------------------------------------------------------------------------------------------------

TEST_F(MultiView, ThePanelHidesSixSecondsAfterItWasShownOrLastUsed)
{
    // Four tiles make Add a refusal, which counts as use of the panel but does not close it.
    open(4);
    ASSERT_TRUE(overlay->panelVisible());
    // One millisecond short of the limit. Three such waits follow each other, 17,997 ms in all, so
    // the panel is still up at the end only because Select and then Right each restarted the
    // count.
    window.advance(5999);
    EXPECT_TRUE(overlay->panelVisible());
    key(Qt::Key_Return);  // Add with four tiles: refused, the panel stays another 6 s
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Max 4 tiles")});
    window.advance(5999);
    EXPECT_TRUE(overlay->panelVisible());
    key(Qt::Key_Right);
    window.advance(5999);
    EXPECT_TRUE(overlay->panelVisible());
    // Completes 6000 ms since the last key.
    window.advance(1);
    EXPECT_FALSE(overlay->panelVisible());
    EXPECT_FALSE(overlay->controlPanel()->isVisible());
    // A long wait afterwards shows that nothing brings the panel back by itself.
    window.advance(60'000);
    EXPECT_FALSE(overlay->panelVisible());
}

// --- Streams the host accepted ----------------------------------------------------------------------------------

TEST_F(MultiView, AnAcceptedStreamAddsATileUpToFour)
{
    open(1);
    announceAdded(QStringLiteral("Blue"));
    EXPECT_EQ(overlay->tiles().size(), 2u);
    EXPECT_TRUE(mvAdded.isEmpty()) << "the overlay takes the name";
    EXPECT_EQ(overlay->activeIndex(), 0) << "the active tile stays";
    // The same channel again is a new announcement once the name was taken.
    announceAdded(QStringLiteral("Blue"));
    // The count so far: one tile at the start, two and three with Blue twice, four with Green.
    announceAdded(QStringLiteral("Green"));
    ASSERT_EQ(overlay->tiles().size(), 4u);
    announceAdded(QStringLiteral("Fifth"));
    EXPECT_EQ(overlay->tiles().size(), 4u) << "no fifth tile";
    // The name is taken even when no tile comes of it; left in place, it would still be there at
    // the next announcement.
    EXPECT_TRUE(mvAdded.isEmpty());
    EXPECT_FALSE(overlay->tiles()[3].isPrimary);
    // The host has already accepted these streams, so the overlay only mirrors them and does not
    // report them back.
    EXPECT_TRUE(calls.isEmpty()) << "nothing is sent";
}

TEST_F(MultiView, AReplacedStreamKeepsTheTilesPlaceAndPrimaryFlag)
{
    open(2);
    // The name is stored before the notifier fires, the same order as in announceAdded, because
    // the overlay takes it from this value and empties it. The active tile is 0, the primary one,
    // so the flag checked below is that of the replaced tile.
    mvReplaced = QStringLiteral("Red");
    mvReplacedNotifier.add(mvReplaced);
    settle();
    EXPECT_EQ(overlay->tiles().size(), 2u);
    EXPECT_TRUE(overlay->tiles()[0].isPrimary);
    EXPECT_TRUE(mvReplaced.isEmpty());
}

// --- Exit dialog ------------------------------------------------------------------------------------------------

widgets::AlertBox* exitDialog(QWidget& view)
{
    // Finds the dialog by its object name, and gives null once it has been deleted, so the same
    // lookup proves that it opened and that it is gone.
    return view.findChild<widgets::AlertBox*>(QStringLiteral("MultiViewExitDialog"));
}

// Goes through the dialog three times: Back inside it, Select on Cancel, and Right then Select on
// Exit. Only the last may send anything or destroy the overlay.
TEST_F(MultiView, BackAsksBeforeLeavingAndOnlyExitLeaves)
{
    open(2);
    key(Qt::Key_Escape);  // hides the panel
    key(Qt::Key_Escape);
    widgets::AlertBox* dialog = exitDialog(window.view);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->button(0)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog->button(1)->text(), QStringLiteral("Exit"));
    EXPECT_EQ(window.focused(), dialog->button(0)) << "the choice starts on Cancel";
    // press() delivers the key to the focused widget, here the dialog's button, whereas key()
    // would go through mvKeyHook to the overlay underneath.
    window.press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(exitDialog(window.view), nullptr);
    ASSERT_TRUE(overlay) << "Back in the dialog keeps multi-view";

    // One Back is enough this time, since the panel is still hidden from the first round.
    key(Qt::Key_Escape);
    ASSERT_NE(exitDialog(window.view), nullptr);
    window.press(Qt::Key_Return);
    settle();
    EXPECT_EQ(exitDialog(window.view), nullptr);
    ASSERT_TRUE(overlay) << "Cancel keeps multi-view";
    EXPECT_TRUE(calls.isEmpty());

    key(Qt::Key_Escape);
    ASSERT_NE(exitDialog(window.view), nullptr);
    window.press(Qt::Key_Right);
    EXPECT_EQ(window.focused(), exitDialog(window.view)->button(1));
    window.press(Qt::Key_Return);
    settle();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("mvExitFullscreen")})) << "the main screen leaves multi-view";
    // The fixture's disableMultiViewMode destroys the overlay from within the overlay's own call,
    // as the last step of leaving, so the overlay must not use its members after making that call.
    EXPECT_EQ(disables, 1);
    EXPECT_FALSE(overlay);
}

// --- Lifecycle --------------------------------------------------------------------------------------------------

TEST_F(MultiView, RemovalReleasesTheFocusNodeAndLeavesAnInertHook)
{
    open(2);
    EXPECT_EQ(globals.mvOverlayFocusNode, overlay->focusNode());
    EXPECT_EQ(window.focused(), overlay->focusNode()) << "focus after the first frame";
    // Set by hand to show that destroying the overlay does not clear a selection it does not own.
    mvSelectMode = true;
    overlay.reset();
    EXPECT_EQ(globals.mvOverlayFocusNode, nullptr);
    ASSERT_TRUE(globals.mvKeyHook) << "the hook is not cleared";
    // The hook outlives the overlay, and key() calls it without a check. It must therefore still
    // be callable and do nothing once its overlay is gone.
    key(Qt::Key_Right);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(mvSelectMode) << "removal leaves the selection as it is";
    // The notifiers belong to the fixture and live longer than the overlay; a listener left behind
    // would be called for a destroyed object.
    EXPECT_EQ(mvAddedNotifier.listenerCount(), 0);
    EXPECT_EQ(mvReplacedNotifier.listenerCount(), 0);
    // Runs past the 6 s panel timer, which must not fire into the destroyed overlay. There is
    // nothing to compare; the wait just has to pass without a crash.
    window.advance(10'000);
}

TEST_F(MultiView, OwnRedrawsTellTheHostOncePerFrame)
{
    open(1);
    // Opening the overlay has already told the host, so the count starts again here.
    enables = 0;
    // With the panel up, Right moves the panel's choice: a change of state that needs one new
    // frame.
    key(Qt::Key_Right);
    EXPECT_EQ(enables, 1);
    overlay->update();
    settle();
    EXPECT_EQ(enables, 1) << "a repaint without a change of state sends nothing";
}

// --- Drawing ----------------------------------------------------------------------------------------------------

TEST_F(MultiView, TheActiveTileHasAWhiteFrameAndTheDestinationAYellowOne)
{
    open(4);
    key(Qt::Key_Escape);
    // Makes tile 1 active, the top right of four.
    key(Qt::Key_Right);
    const QSizeF area = window.view.size();
    EXPECT_EQ(overlay->grid()->frames(),
              (std::vector<multiview::TileFrame>{{multiview::tileRect(4, 1, area), QColor(Qt::white), 3}}));
    // Tile 1 is in the top row, so Up has nowhere to go and shows the panel instead.
    key(Qt::Key_Up);  // panel
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return})
        key(k);
    ASSERT_TRUE(overlay->rearrangeMode());
    EXPECT_TRUE(overlay->rearrangeHint()->isVisible());
    EXPECT_EQ(overlay->grid()->frames(),
              (std::vector<multiview::TileFrame>{{multiview::tileRect(4, 1, area), QColor(Qt::yellow), 2}}))
        << "the destination starts on the active tile, which loses its white frame";
    // The destination moves from tile 1 to tile 3 below it, while the active tile stays at 1 until
    // the swap is confirmed.
    key(Qt::Key_Down);
    EXPECT_EQ(overlay->grid()->frames(),
              (std::vector<multiview::TileFrame>{{multiview::tileRect(4, 3, area), QColor(Qt::yellow), 2}}));
    key(Qt::Key_Escape);
    EXPECT_FALSE(overlay->rearrangeHint()->isVisible());
}

TEST_F(MultiView, FramesHideWhileAStreamIsChosenAndReturnWithinAPoll)
{
    open(2);
    key(Qt::Key_Return);  // Add: the selection starts
    // The selection flag is a plain bool without a notifier, so the overlay learns of a change by
    // polling, and one full interval has to pass before the frames can be expected to follow.
    window.advance(MultiViewOverlay::kSelectPollMs);
    EXPECT_TRUE(overlay->grid()->frames().empty());
    mvSelectMode = false;  // playback control ended the selection
    window.advance(MultiViewOverlay::kSelectPollMs);
    EXPECT_EQ(overlay->grid()->frames().size(), 1u);
}

TEST_F(MultiView, TheFullScreenPreviewShowsNoFrame)
{
    open(2);
    // Two Lefts go from 0 over 5 to 4, Full Screen; the host agrees, so the preview starts.
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return})
        key(k);
    ASSERT_TRUE(overlay->fullscreenPreview());
    EXPECT_TRUE(overlay->grid()->frames().empty());
}

TEST_F(MultiView, FramesFollowAResize)
{
    open(2);
    overlay->resize(800, 400);
    settle();
    // Tile 0 of two gets half of the new 800 width and the full 400 height.
    EXPECT_EQ(overlay->grid()->frames().front().rect, QRectF(0, 0, 400, 400));
}

TEST_F(MultiView, ThePanelDimsWhatCannotRun)
{
    open(2);
    // Asks the button on each call, so the checks after the added tiles see the new state.
    const auto usable = [this](int position) {
        return overlay->controlPanel()->button(position)->isUsable();
    };
    EXPECT_TRUE(usable(0));
    EXPECT_FALSE(usable(2)) << "Remove with the primary tile active";
    EXPECT_TRUE(usable(3)) << "Rearrange with two tiles";
    EXPECT_TRUE(overlay->controlPanel()->button(0)->isChosen());
    EXPECT_EQ(overlay->controlPanel()->button(0)->label(), QStringLiteral("Add Program"));
    announceAdded(QStringLiteral("C"));
    announceAdded(QStringLiteral("D"));
    EXPECT_FALSE(usable(0)) << "Add Program with four tiles";
    const QRect panel = overlay->controlPanel()->geometry();
    EXPECT_EQ(panel.top(), MultiViewOverlay::kPanelTop);
    // A tolerance of one pixel, because halving whole pixel sizes rounds.
    EXPECT_NEAR(panel.center().x(), window.view.width() / 2, 1);
}

TEST_F(MultiView, AClickOnAUsableButtonRunsItsAction)
{
    open(1);
    // The click goes to the button itself and bypasses the key hook, yet has to give the same
    // result as choosing Replace with the keys.
    QTest::mouseClick(overlay->controlPanel()->button(1), Qt::LeftButton);  // Replace
    settle();
    EXPECT_TRUE(mvSelectMode);
    EXPECT_TRUE(mvSelectReplace);
    EXPECT_EQ(leftArrows, 1);
    // Ends the tile choice by hand, as playback control would, before the panel is shown again.
    mvSelectMode = false;
    key(Qt::Key_Up);
    QTest::mouseClick(overlay->controlPanel()->button(2), Qt::LeftButton);  // Remove, dimmed with one tile
    settle();
    // Neither click may reach the host: Replace only sets the selection and opens the browser, and
    // the dimmed Remove does nothing.
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
}  // namespace korvid::overlays::test
