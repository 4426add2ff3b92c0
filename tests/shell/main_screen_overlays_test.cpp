// The main screen's overlays over the video: the body while video plays is the empty video layer, and the buffering
// indicator sits above whatever the body is, centred, shown by the player's states and gone once it plays.
#include "app/overlays/buffering_indicator.h"
#include "app/overlays/subtitle_display.h"
#include "app/playback/native_app_communication.h"
#include "tests/shell/main_screen_fixture.h"

#include <QLabel>

namespace korvid::shell::test {
namespace {

using MainScreenOverlays = MainScreenFixture;

TEST_F(MainScreenOverlays, TheIndicatorShowsOverTheVideoLayerWhileThePlayerBuffers)
{
    MyHomePage& page = launchToMainScreen();
    page.refresh(true);
    settle();
    ASSERT_NE(qobject_cast<overlays::SubtitleDisplay*>(page.bodyWidget()), nullptr) << "the body is no video layer";
    auto* indicator = page.findChild<overlays::BufferingIndicator*>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->size(), QSize(0, 0));

    host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    ASSERT_TRUE(runUntil([&] { return !indicator->size().isEmpty(); }, 1000)) << "no indicator while buffering";
    EXPECT_EQ(indicator->findChild<QLabel*>(QStringLiteral("BufferingIndicatorLabel"))->text(),
              QStringLiteral("Buffering..."));
    EXPECT_LE((indicator->geometry().center() - page.rect().center()).manhattanLength(), 2);
    const QWidgetList layers = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(layers.indexOf(indicator), layers.indexOf(page.bodyWidget())) << "the indicator is under the body";

    host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    EXPECT_TRUE(runUntil([&] { return indicator->size().isEmpty(); },
                         playback::NativeAppCommunication::kPlayingConfirmMs + 200))
        << "the indicator stayed up once playing";
}

}  // namespace
}  // namespace korvid::shell::test
