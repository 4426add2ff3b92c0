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
#include "app/search_guide/search_list.h"
#include "glaze/ui/bottom_sheet.h"
#include "tests/shell/main_screen_fixture.h"

#include <QLayout>

namespace korvid::overlays::test {
namespace {

using korvid::shell::MyHomePage;
using SheetOnMainScreen = korvid::shell::test::MainScreenFixture;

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
    for (int i = 1; i <= 4; ++i) {
        XChannelHistory entry;
        entry.providerName = QStringLiteral("Local");
        entry.channel.streamId = i;
        entry.channel.name = QStringLiteral("Channel %1").arg(i);
        app->globals().channelHistory.push_back(entry);
    }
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
    EXPECT_EQ(callsOf(QStringLiteral("playPause")), 0);

    tap(Qt::Key_Escape);
    EXPECT_FALSE(home.isBottomSheetOpen());
    EXPECT_EQ(focused(), &home) << "focus returns to the main screen";
}

TEST_F(SheetOnMainScreen, VodCallbacksReachTheMainScreensDrawers)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    app->globals().currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
    app->globals().currentLiveStream = false;

    tap(Qt::Key_Down);
    auto* sheet = shownForm<VODBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    sheet->config().onSearch();
    settle();
    EXPECT_FALSE(home.isBottomSheetOpen());
    EXPECT_TRUE(home.isEndDrawerOpen());
    EXPECT_NE(qobject_cast<search_guide::SearchList*>(home.endDrawerWidget()), nullptr);
    home.closeDrawers();
    settle();

    tap(Qt::Key_Down);
    sheet = shownForm<VODBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    sheet->config().onSettings();
    settle();
    EXPECT_FALSE(home.isEndDrawerOpen());
    advance(100);
    settle();
    EXPECT_TRUE(home.isEndDrawerOpen());
    EXPECT_EQ(qobject_cast<search_guide::SearchList*>(home.endDrawerWidget()), nullptr) << "the main menu, not search";
    home.closeDrawers();
    settle();

    tap(Qt::Key_Down);
    sheet = shownForm<VODBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    sheet->config().onMenus();
    settle();
    EXPECT_FALSE(home.isLeftDrawerOpen());
    advance(100);
    settle();
    EXPECT_TRUE(home.isLeftDrawerOpen());
}

TEST_F(SheetOnMainScreen, VodAudioAndSubtitlesOpenTheTrackDialogsOverTheSheet)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    app->globals().currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
    app->globals().currentLiveStream = false;

    tap(Qt::Key_Down);
    auto* sheet = shownForm<VODBottomSheetState>(home);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(runUntil([&] { return sheet->focusedIndex() == VodControlRow::PlayPause; }));
    // Right from play/pause: past Stop while the player plays, over it while stopped (Stop is then hidden).
    for (int i = 0; i < 3 && sheet->focusedIndex() != VodControlRow::Audio; ++i)
        tap(Qt::Key_Right);
    ASSERT_EQ(sheet->focusedIndex(), VodControlRow::Audio);
    tap(Qt::Key_Return);
    EXPECT_NE(view.findChild<AudioSelectionDialog*>(), nullptr) << "Audio opens the audio track dialog";
    EXPECT_TRUE(home.isBottomSheetOpen()) << "the sheet stays under the dialog";
    tap(Qt::Key_Escape);
    EXPECT_EQ(view.findChild<AudioSelectionDialog*>(), nullptr);
    ASSERT_TRUE(home.isBottomSheetOpen());
    ASSERT_TRUE(focused()) << "nothing focused";
    EXPECT_TRUE(sheet->isAncestorOf(focused())) << focused()->objectName().toStdString();

    tap(Qt::Key_Right);
    tap(Qt::Key_Return);
    EXPECT_NE(view.findChild<CCSelectionDialog*>(), nullptr) << "Subtitles opens the subtitle track dialog";
    EXPECT_TRUE(home.isBottomSheetOpen());
}

}  // namespace
}  // namespace korvid::overlays::test
