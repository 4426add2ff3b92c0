// The control sheet on the real main screen against a recording host: Down opens the live sheet with its recent
// channels, and the VOD sheet's search, menu and settings callbacks reach the main screen's drawers.
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/audio_selection_dialog.h"
#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"
#include "app/overlays/bottom_sheet/vod_transport.h"
#include "app/overlays/cc_selection_dialog.h"
#include "app/search/search_list.h"
#include "glaze/ui/bottom_sheet.h"
#include "tests/shell/main_screen_fixture.h"
#include "tests/support/case_names.h"

#include <QLayout>

#include <functional>
#include <string>

namespace korvid::overlays::test {
namespace {

using korvid::shell::MyHomePage;
using SheetOnMainScreen = korvid::shell::test::MainScreenFixture;

// Searches the whole widget tree under the sheet controller for the form type asked for. The
// result is null both when the controller is null and when another kind of form is shown, so
// callers assert on it before they use it, and that assertion also proves which sheet opened.
template <typename Form>
Form* shownForm(MyHomePage& home)
{
    QWidget* surface = home.bottomSheet().bsController();
    return surface ? surface->findChild<Form*>() : nullptr;
}

TEST_F(SheetOnMainScreen, DownOpensTheLiveSheetWithTheRecentChannelFocused)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    // Two of these entries are used below: focus starts on card 0 and Right moves it to card 1.
    for (int i = 1; i <= 4; ++i) {
        XChannelHistory entry;
        entry.providerName = QStringLiteral("Local");
        entry.channel.streamId = i;
        entry.channel.name = QStringLiteral("Channel %1").arg(i);
        app->globals().channelHistory.push_back(entry);
    }
    // This flag chooses the form: with true, Down brings up the live sheet, while the VOD tests
    // below set it to false and get the VOD sheet from the same key.
    app->globals().currentLiveStream = true;
    tap(Qt::Key_Down);
    ASSERT_TRUE(home.isBottomSheetOpen());
    EXPECT_TRUE(home.bottomSheet().isFullSize());
    auto* sheet = shownForm<LiveTVBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->historyRow(), nullptr);
    EXPECT_EQ(focused(), sheet->historyRow()->card(0));
    tap(Qt::Key_Right);
    EXPECT_EQ(focused(), sheet->historyRow()->card(1));
    // A count of zero shows that neither Down nor Right was also passed on to the host as a
    // playPause call.
    EXPECT_EQ(callsOf(QStringLiteral("playPause")), 0);

    tap(Qt::Key_Escape);
    EXPECT_FALSE(home.isBottomSheetOpen());
    EXPECT_EQ(focused(), &home) << "focus returns to the main screen";
}

enum class Drawer { Search, MainMenu, Menus };

struct VodCallbackCase {
    std::string name;
    // A pointer to member, so one test body can pick the callback out of the open sheet's own
    // config and call exactly what the main screen put there.
    std::function<void()> VODBottomSheet::*callback;
    int delayMs;    // the drawer opens this long after the call
    Drawer drawer;  // what opens: search or the main menu in the end drawer, the menus in the left one
};

class VodCallbacks : public SheetOnMainScreen, public testing::WithParamInterface<VodCallbackCase> {};

// Each case calls one callback directly instead of pressing its button. For onSettings: the call
// and a settle leave the drawer closed, 100 ms of virtual time open the end drawer, and its widget
// must not be a SearchList.
TEST_P(VodCallbacks, ReachTheMainScreensDrawers)
{
    const VodCallbackCase& c = GetParam();
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    app->globals().currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
    app->globals().currentLiveStream = false;
    // Reads the main screen anew on each call, so the same check serves before and after the
    // delay.
    const auto drawerOpen = [&] {
        return c.drawer == Drawer::Menus ? home.isLeftDrawerOpen() : home.isEndDrawerOpen();
    };

    tap(Qt::Key_Down);
    auto* sheet = shownForm<VODBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    (sheet->config().*c.callback)();
    // Lets queued work run first; otherwise the check that the drawer is still closed would pass
    // without proving anything.
    settle();
    if (c.delayMs > 0) {
        EXPECT_FALSE(drawerOpen()) << "not before " << c.delayMs << " ms";
        advance(c.delayMs);
        settle();
    }
    EXPECT_FALSE(home.isBottomSheetOpen());
    EXPECT_TRUE(drawerOpen());
    if (c.drawer != Drawer::Menus) {
        // Search and the main menu share the end drawer, so an open drawer alone does not tell
        // them apart; the type of its widget does.
        EXPECT_EQ(qobject_cast<search::SearchList*>(home.endDrawerWidget()) != nullptr, c.drawer == Drawer::Search);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SheetOnMainScreen, VodCallbacks,
    testing::Values(VodCallbackCase{"SearchOpensTheSearchList", &VODBottomSheet::onSearch, 0, Drawer::Search},
                    VodCallbackCase{"SettingsOpensTheMainMenu", &VODBottomSheet::onSettings, 100, Drawer::MainMenu},
                    VodCallbackCase{"MenusOpensTheLeftDrawer", &VODBottomSheet::onMenus, 100, Drawer::Menus}),
    korvid::test::CaseName());

TEST_F(SheetOnMainScreen, VodAudioAndSubtitlesOpenTheTrackDialogsOverTheSheet)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    app->globals().currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
    app->globals().currentLiveStream = false;

    tap(Qt::Key_Down);
    auto* sheet = shownForm<VODBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    // The steps to the right are counted from play/pause, so the test waits until the sheet has
    // put its focus there.
    ASSERT_TRUE(runUntil([&] { return sheet->focusedIndex() == VodControlRow::PlayPause; }));
    // Right from play/pause: past Stop while the player plays, over it while stopped (Stop is then hidden).
    for (int i = 0; i < 3 && sheet->focusedIndex() != VodControlRow::Audio; ++i)
        tap(Qt::Key_Right);
    ASSERT_EQ(sheet->focusedIndex(), VodControlRow::Audio);
    tap(Qt::Key_Return);
    EXPECT_NE(view.findChild<AudioSelectionDialog*>(), nullptr) << "Audio opens the audio track dialog";
    EXPECT_TRUE(home.isBottomSheetOpen()) << "the sheet stays under the dialog";
    // Escape has to close the dialog alone. The sheet must stay open and hold the focus again,
    // because the next keys go to it.
    tap(Qt::Key_Escape);
    EXPECT_EQ(view.findChild<AudioSelectionDialog*>(), nullptr);
    ASSERT_TRUE(home.isBottomSheetOpen());
    ASSERT_TRUE(focused()) << "nothing focused";
    EXPECT_TRUE(sheet->isAncestorOf(focused())) << focused()->objectName().toStdString();

    // One step from Audio reaches Subtitles, which works only if closing the first dialog gave the
    // focus back to the Audio button.
    tap(Qt::Key_Right);
    tap(Qt::Key_Return);
    EXPECT_NE(view.findChild<CCSelectionDialog*>(), nullptr) << "Subtitles opens the subtitle track dialog";
    EXPECT_TRUE(home.isBottomSheetOpen());
}

}  // namespace
}  // namespace korvid::overlays::test
