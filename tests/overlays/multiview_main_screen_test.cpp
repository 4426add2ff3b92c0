// Multi-view on the real main screen against a recording host: the live sheet's "Multi-View" card and the host's
// showMultiViewOverlay enter it, the key layer hands every key to the overlay, whose calls reach the channel; a
// stream that playback control adds for it becomes a tile; the overlay's tiles follow a host that keeps the
// host's tile rules; Exit in the dialog leaves, ends a pending tile choice and gives the screen its keys.
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/multiview/multiview_overlay.h"
#include "app/playback/multi_view_selection.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "app/widgets/alert_box.h"
#include "glaze/guarded_task.h"
#include "tests/shell/main_screen_fixture.h"
#include "tests/support/case_names.h"

#include <QPushButton>

#include <algorithm>
#include <vector>

namespace korvid::overlays::test {
namespace {

using korvid::shell::MyHomePage;

class MultiViewOnMainScreen : public korvid::shell::test::MainScreenFixture {
public:
    // A host that answers every multi-view call with `rule` and the window's own questions as this system's does.
    void answerMultiViewBy(std::function<bool(const glaze::MethodCall& call)> rule)
    {
        host.setMethodCallHandler(
            [this, rule = std::move(rule)](const glaze::MethodCall& call, const glaze::MethodResult& result) {
                hostCalls << call;
                if (call.method == u"getWindowInfo")
                    result.success(
                        glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 7}});
                else if (call.method.startsWith(u"mv") || call.method.endsWith(u"MultiView"))
                    result.success(rule(call));
                else
                    result.success();
            });
    }

    // The host of this system: it accepts new tiles (up to four) and answers the other multi-view calls.
    void answerTiles()
    {
        answerMultiViewBy([](const glaze::MethodCall&) { return true; });
    }

    // The host's tile rules: tiles in grid order (true for the window's own stream), the active one; a refused
    // call changes nothing and answers false.
    struct TileRules {
        std::vector<bool> original;
        int active = 0;
        bool refuse = false;

        bool apply(const glaze::MethodCall& call)
        {
            const auto arg = [&](const char* name) {
                return call.arguments[QString::fromUtf8(name)].toInt();
            };
            const int n = static_cast<int>(original.size());
            if (refuse)
                return false;
            if (call.method == u"enableMultiView") {
                if (original.empty())
                    original = {true};
                return true;
            }
            if (call.method == u"disableMultiView" || call.method == u"mvExitFullscreen") {
                const bool on = !original.empty();
                original.clear();
                active = 0;
                return on;
            }
            if (call.method == u"mvAddStream") {
                if (n == 0 || n >= 4)
                    return false;
                original.push_back(false);
                return true;
            }
            if (call.method == u"mvSetActiveIndex") {
                const int index = arg("index");
                if (index < 0 || index >= n)
                    return false;
                active = index;
                return true;
            }
            if (call.method == u"mvSwapTiles") {
                const int from = arg("from");
                const int to = arg("to");
                if (from < 0 || to < 0 || from >= n || to >= n || from == to)
                    return false;
                std::vector<bool>::swap(original[static_cast<std::size_t>(from)],
                                        original[static_cast<std::size_t>(to)]);
                active = active == from ? to : active == to ? from : active;
                return true;
            }
            if (call.method == u"mvRemoveActive") {
                if (n < 2 || original[static_cast<std::size_t>(active)])
                    return false;
                original.erase(original.begin() + active);
                active = std::min(active, n - 2);
                return true;
            }
            return true;
        }
    };

    void answerByTileRules()
    {
        answerMultiViewBy([this](const glaze::MethodCall& call) { return tiles.apply(call); });
    }

    // Playback control offers a stream for a new tile, as after a channel chosen in the browser.
    void addTile(const QString& name)
    {
        app->playerGlobals().mvSelectMode = true;
        glaze::startGuarded(
            playback::selectForMultiView(app->playback(), name, QStringLiteral("http://127.0.0.1:9/%1.ts").arg(name),
                                         playback::MultiViewCaller::LaunchVideo),
            {});
        settle();
    }

    // The overlay's tiles, active tile and primary tile against the host's.
    void expectMirror(MyHomePage& home, const char* step)
    {
        SCOPED_TRACE(step);
        settle();
        MultiViewOverlay* overlay = home.multiViewOverlay();
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(overlay->tiles().size(), tiles.original.size());
        EXPECT_EQ(overlay->activeIndex(), tiles.active);
        for (std::size_t i = 0; i < tiles.original.size(); ++i)
            EXPECT_EQ(overlay->tiles()[i].isPrimary, tiles.original[i]) << "tile " << i;
    }

    // The browser's next live channel, as a user chooses it after leaving multi-view.
    void chooseLiveChannel()
    {
        XChannel channel;
        channel.name = QStringLiteral("Next");
        channel.streamId = 5;
        channel.categoryId = QStringLiteral("1");
        channel.link = QStringLiteral("http://127.0.0.1:9/next.ts");
        glaze::startGuarded(playback::launchVideo(app->playback(), ExtendedChannelInfo{channel, QStringLiteral("Local"),
                                                                                       QStringLiteral("1")}),
                            {});
        EXPECT_TRUE(runUntil([&] { return !callsNamed(QStringLiteral("setMedia")).empty(); }, 2000));
        EXPECT_TRUE(callsNamed(QStringLiteral("mvAddStream")).empty());
        EXPECT_TRUE(callsNamed(QStringLiteral("mvReplaceActive")).empty());
    }

    // Back in the overlay asks, Right chooses "Exit", Select leaves.
    void exitThroughTheDialog()
    {
        tap(Qt::Key_Escape);
        ASSERT_NE(view.findChild<widgets::AlertBox*>(QStringLiteral("MultiViewExitDialog")), nullptr);
        tap(Qt::Key_Right);
        tapInOrder(Qt::Key_Return);
    }

    // Three channels in the live history: the control sheet opens with its keys on them.
    void watchedBefore()
    {
        for (int i = 1; i <= 3; ++i) {
            XChannelHistory entry;
            entry.providerName = QStringLiteral("Local");
            entry.channel.streamId = i;
            entry.channel.name = QStringLiteral("Channel %1").arg(i);
            app->globals().channelHistory.push_back(entry);
        }
    }

    TileRules tiles;

    MyHomePage& playingLive()
    {
        seedSources({QStringLiteral("Local")});
        MyHomePage& home = launchToMainScreen();
        app->globals().currentUrl = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
        app->globals().currentLiveStream = true;
        return home;
    }

    [[nodiscard]] std::vector<glaze::MethodCall> callsNamed(const QString& method) const
    {
        std::vector<glaze::MethodCall> found;
        for (const glaze::MethodCall& call : hostCalls) {
            if (call.method == method)
                found.push_back(call);
        }
        return found;
    }

    // A tap whose queued work runs before the deletions it queued (the fixture's settle deletes first): a dialog's
    // answer reaches its awaiter before the dialog's route goes.
    void tapInOrder(Qt::Key key)
    {
        press(key);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        settle();
    }

    [[nodiscard]] QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
};

TEST_F(MultiViewOnMainScreen, TheLiveSheetsMultiViewCardShowsTheOverlayWithItsPanel)
{
    MyHomePage& home = playingLive();
    tap(Qt::Key_Down);
    ASSERT_TRUE(home.isBottomSheetOpen());
    auto* sheet = home.bottomSheet().bsController()->findChild<LiveTVBottomSheetState*>();
    ASSERT_NE(sheet, nullptr);
    SheetCard* card = nullptr;
    for (int i = 0; i < sheet->actionRow()->count(); ++i) {
        if (sheet->actionRow()->card(i)->label() == u"Multi-View")
            card = sheet->actionRow()->card(i);
    }
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::OtherFocusReason);
    tap(Qt::Key_Return);
    EXPECT_FALSE(home.isBottomSheetOpen());
    ASSERT_TRUE(home.isMultiViewMode());
    MultiViewOverlay* overlay = home.multiViewOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->panelVisible());
    EXPECT_GE(callsOf(QStringLiteral("enableMultiView")), 1);
    EXPECT_EQ(focusedName(), QStringLiteral("MVTopKeyCapture")) << "the key layer ends up with the focus";
    EXPECT_EQ(app->multiViewGlobals().mvOverlayFocusNode, overlay->focusNode());

    // Add Program: the browser opens for the next channel, which goes to a tile.
    tap(Qt::Key_Return);
    EXPECT_TRUE(app->playerGlobals().mvSelectMode);
    EXPECT_FALSE(app->playerGlobals().mvSelectReplace);
    EXPECT_TRUE(runUntil([&] { return home.isLeftDrawerOpen(); }, 2000));
}

TEST_F(MultiViewOnMainScreen, AStreamAddedByPlaybackControlBecomesATileAndKeysReachTheHost)
{
    answerTiles();
    MyHomePage& home = playingLive();
    home.enableMultiViewMode();
    settle();
    MultiViewOverlay* overlay = home.multiViewOverlay();
    ASSERT_NE(overlay, nullptr);
    app->playerGlobals().mvSelectMode = true;
    glaze::startGuarded(playback::selectForMultiView(app->playback(), QStringLiteral("Blue"),
                                                     QStringLiteral("http://127.0.0.1:9/blue.ts"),
                                                     playback::MultiViewCaller::LaunchVideo),
                        {});
    ASSERT_TRUE(runUntil([&] { return overlay->tiles().size() == 2 && !app->playerGlobals().mvSelectMode; }, 1000));
    ASSERT_EQ(callsNamed(QStringLiteral("mvAddStream")).size(), 1u);

    tap(Qt::Key_Escape);  // hides the panel
    tap(Qt::Key_Right);
    const auto active = callsNamed(QStringLiteral("mvSetActiveIndex"));
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].arguments[QStringLiteral("index")].toInt(), 1);
    EXPECT_FALSE(home.isEndDrawerOpen()) << "Right went to the overlay, not to the main screen";
}

TEST_F(MultiViewOnMainScreen, ExitInTheDialogLeavesAndTheScreenGetsItsKeysBack)
{
    answerTiles();
    MyHomePage& home = playingLive();
    home.enableMultiViewMode();
    settle();
    tap(Qt::Key_Escape);  // hides the panel
    tap(Qt::Key_Escape);
    auto* dialog = view.findChild<widgets::AlertBox*>(QStringLiteral("MultiViewExitDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(focused(), dialog->button(0)) << focusedName().toStdString();
    tap(Qt::Key_Right);
    tapInOrder(Qt::Key_Return);
    EXPECT_FALSE(home.isMultiViewMode());
    EXPECT_EQ(home.multiViewOverlay(), nullptr);
    EXPECT_EQ(callsNamed(QStringLiteral("mvExitFullscreen")).size(), 1u);
    EXPECT_EQ(callsNamed(QStringLiteral("disableMultiView")).size(), 1u) << "one owner of the exit";
    EXPECT_EQ(app->multiViewGlobals().mvOverlayFocusNode, nullptr);
    EXPECT_EQ(focused(), &home);
    tap(Qt::Key_Right);
    EXPECT_TRUE(home.isEndDrawerOpen());
}

TEST_F(MultiViewOnMainScreen, TheOverlaysTilesFollowTheHostStepByStepAndARefusalChangesNeither)
{
    answerByTileRules();
    MyHomePage& home = playingLive();
    home.enableMultiViewMode();
    settle();
    tap(Qt::Key_Escape);  // hides the panel
    expectMirror(home, "enabled");
    addTile(QStringLiteral("Green"));
    expectMirror(home, "first add");
    addTile(QStringLiteral("White"));
    expectMirror(home, "second add");
    // Rearrange (panel, three to the left) the primary tile down to the bottom left.
    for (Qt::Key k :
         {Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return, Qt::Key_Down, Qt::Key_Return})
        tap(k);
    ASSERT_FALSE(tiles.original[0]);
    expectMirror(home, "primary rearranged away");
    // The tile now at the front is an added one: remove it (panel, Remove).
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Left, Qt::Key_Return})
        tap(k);
    ASSERT_EQ(tiles.original.size(), 2u);
    expectMirror(home, "remove");
    // Swap the two (panel, Rearrange, Right, Select).
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Return, Qt::Key_Right, Qt::Key_Return})
        tap(k);
    ASSERT_TRUE(tiles.original[1]);
    expectMirror(home, "swap");
    // A refused removal of the added tile, then an accepted one.
    tap(Qt::Key_Left);
    tiles.refuse = true;
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Return})
        tap(k);
    expectMirror(home, "refused remove");
    EXPECT_EQ(home.multiViewOverlay()->tiles().size(), 2u);
    addTile(QStringLiteral("Refused"));
    EXPECT_TRUE(app->playerGlobals().mvSelectMode) << "the choice stays open after a refused add";
    expectMirror(home, "refused add");
    tiles.refuse = false;
    app->playerGlobals().mvSelectMode = false;
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Return})
        tap(k);
    ASSERT_EQ(tiles.original.size(), 1u);
    expectMirror(home, "last remove");
}

struct PendingChoiceCase {
    const char* name;
    std::vector<Qt::Key> open;  // from the panel: the keys that leave a tile choice open
    bool sheet;                 // the choice went through the control sheet, not the browser
};

class PendingTileChoice : public MultiViewOnMainScreen, public testing::WithParamInterface<PendingChoiceCase> {};

TEST_P(PendingTileChoice, ExitEndsItAndTheNextLiveChoicePlays)
{
    const PendingChoiceCase& c = GetParam();
    answerTiles();
    MyHomePage& home = playingLive();
    watchedBefore();
    home.enableMultiViewMode();
    settle();
    for (Qt::Key k : c.open)
        tap(k);
    ASSERT_TRUE(app->playerGlobals().mvSelectMode);
    if (c.sheet)
        ASSERT_TRUE(runUntil([&] { return home.isBottomSheetOpen(); }, 2000));
    else
        ASSERT_TRUE(runUntil([&] { return home.isLeftDrawerOpen(); }, 2000));
    tap(Qt::Key_Escape);  // out of the browser or the sheet, back to the tiles
    ASSERT_FALSE(home.isLeftDrawerOpen());
    ASSERT_FALSE(home.isBottomSheetOpen());
    exitThroughTheDialog();
    ASSERT_FALSE(home.isMultiViewMode());
    EXPECT_FALSE(app->playerGlobals().mvSelectMode);
    EXPECT_FALSE(app->playerGlobals().mvSelectReplace);
    chooseLiveChannel();
}

INSTANTIATE_TEST_SUITE_P(Choices, PendingTileChoice,
                         testing::Values(PendingChoiceCase{"AddProgram", {Qt::Key_Return}, false},
                                         PendingChoiceCase{"Replace", {Qt::Key_Right, Qt::Key_Return}, false},
                                         PendingChoiceCase{"Info", {Qt::Key_Left, Qt::Key_Return}, true}),
                         korvid::test::CaseName());

TEST_F(MultiViewOnMainScreen, InfoOpensTheSheetAndClosingItGivesTheKeysBackToTheOverlay)
{
    answerTiles();
    MyHomePage& home = playingLive();
    watchedBefore();
    home.enableMultiViewMode();
    settle();
    tap(Qt::Key_Left);  // Info
    tap(Qt::Key_Return);
    ASSERT_TRUE(home.isBottomSheetOpen());
    EXPECT_TRUE(home.bottomSheet().isFullSize());
    EXPECT_TRUE(app->playerGlobals().mvSelectMode);
    EXPECT_TRUE(app->playerGlobals().mvSelectReplace);
    auto* sheet = home.bottomSheet().bsController()->findChild<LiveTVBottomSheetState*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(focused(), sheet->historyRow()->card(0)) << "the sheet has the keys";
    tap(Qt::Key_Escape);
    ASSERT_FALSE(home.isBottomSheetOpen());
    ASSERT_TRUE(home.isMultiViewMode());
    tap(Qt::Key_Up);  // the only tile is in the top row: the panel shows
    EXPECT_TRUE(home.multiViewOverlay()->panelVisible()) << "focus: " << focusedName().toStdString();
}

TEST_F(MultiViewOnMainScreen, TheHostsShowMultiViewOverlayEntersMultiViewOnce)
{
    MyHomePage& home = playingLive();
    host.invokeMethod(QStringLiteral("showMultiViewOverlay"));
    settle();
    ASSERT_TRUE(home.isMultiViewMode());
    MultiViewOverlay* first = home.multiViewOverlay();
    host.invokeMethod(QStringLiteral("showMultiViewOverlay"));
    settle();
    EXPECT_EQ(home.multiViewOverlay(), first) << "already on: only the focus moves";
    EXPECT_EQ(focusedName(), QStringLiteral("MultiViewOverlay"));
}

}  // namespace
}  // namespace korvid::overlays::test
