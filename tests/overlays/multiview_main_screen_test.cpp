// Multi-view on the real main screen against a recording host: the live sheet's "Multi-View" card and the host's
// showMultiViewOverlay enter it, the key layer hands every key to the overlay, whose calls reach the channel; a
// stream that playback control adds for it becomes a tile; Exit in the dialog leaves and gives the screen its keys.
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/multiview/multiview_overlay.h"
#include "app/playback/multi_view_selection.h"
#include "app/playback/player_globals.h"
#include "app/widgets/alert_box.h"
#include "glaze/guarded_task.h"
#include "tests/shell/main_screen_fixture.h"

#include <QPushButton>

namespace korvid::overlays::test {
namespace {

using korvid::shell::MyHomePage;

class MultiViewOnMainScreen : public korvid::shell::test::MainScreenFixture {
public:
    // The host of this system: it accepts new tiles (up to four) and answers the other multi-view calls.
    void answerTiles()
    {
        host.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
            hostCalls << call;
            if (call.method == u"getWindowInfo")
                result.success(
                    glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 7}});
            else if (call.method.startsWith(u"mv") || call.method.endsWith(u"MultiView"))
                result.success(true);
            else
                result.success();
        });
    }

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
    EXPECT_GE(callsNamed(QStringLiteral("disableMultiView")).size(), 1u);
    EXPECT_EQ(app->multiViewGlobals().mvOverlayFocusNode, nullptr);
    EXPECT_EQ(focused(), &home);
    tap(Qt::Key_Right);
    EXPECT_TRUE(home.isEndDrawerOpen());
}

TEST_F(MultiViewOnMainScreen, InfoOpensTheSheetAndClosingItGivesTheKeysBackToTheOverlay)
{
    answerTiles();
    MyHomePage& home = playingLive();
    for (int i = 1; i <= 3; ++i) {
        XChannelHistory entry;
        entry.providerName = QStringLiteral("Local");
        entry.channel.streamId = i;
        entry.channel.name = QStringLiteral("Channel %1").arg(i);
        app->globals().channelHistory.push_back(entry);
    }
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
