// Under a real X server (Xvfb): the video shows through the transparent UI view of the window.
#include "tests/player/player_window.h"

#include "host/player/video_frame_buffer.h"
#include "host/player/video_view.h"
#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using peers::MediaOrigin;

// Compares channel by channel against a 0xRRGGBB value and allows a difference of 24, since
// encoded video does not give exact colours back. For 0x303030 each channel is 48, so 24 to 72
// passes.
bool near(QRgb pixel, unsigned expected)
{
    const auto close = [](int a, int b) {
        return std::abs(a - b) <= 24;
    };
    return close(qRed(pixel), static_cast<int>((expected >> 16) & 0xff)) &&
           close(qGreen(pixel), static_cast<int>((expected >> 8) & 0xff)) &&
           close(qBlue(pixel), static_cast<int>(expected & 0xff));
}

std::string hexOf(QRgb pixel)
{
    // Drops the alpha byte. Leading zeros are not printed, so 0x000030 reads as 30.
    return QString::number(pixel & 0xffffff, 16).toStdString();
}

TEST(PlayerScreen, TheTestPatternShowsUnderTheTransparentUiView)
{
    PlayerWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window.get()));
    // Set up before setMedia, so the count includes the first painted frame.
    QSignalSpy painted(window.bridge->videoView(), &host::VideoView::framePainted);
    const glaze::Value arguments =
        glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(mediaOrigin().url("/live.ts"))},
                        {QStringLiteral("networkCacheMs"), 300}};
    ASSERT_TRUE(window.call(QStringLiteral("setMedia"), arguments).isSuccess());
    ASSERT_TRUE(window.waitForState(QStringLiteral("Playing")));
    ASSERT_TRUE(waitUntil([&] {
        return painted.count() > 3 &&
               window.bridge->videoView()->frames()->displaySize() == QSize(MediaOrigin::kWidth, MediaOrigin::kHeight);
    }));
    // Let the last frame with the display size reach the screen.
    const int seen = painted.count();
    // The comparison is strict: with 4 paints seen, it waits for the 7th.
    ASSERT_TRUE(waitUntil([&] { return painted.count() > seen + 2; }));

    // Grabs the window from the screen instead of rendering the widgets, so the test sees how the
    // views are really stacked.
    const QImage shot = window.window->screen()->grabWindow(window.window->winId()).toImage();
    ASSERT_EQ(shot.size(), QSize(640, 360));
    // 320×240 fitted into 640×360: 480×360 at x 80..560; the UI view's opaque band covers the top 40 rows.
    EXPECT_TRUE(near(shot.pixel(200, 200), MediaOrigin::kTestPatternLeft)) << hexOf(shot.pixel(200, 200));
    // The picture's halves meet at x 320, so 200 falls in the left one and 440 in the right one.
    EXPECT_TRUE(near(shot.pixel(440, 200), MediaOrigin::kTestPatternRight)) << hexOf(shot.pixel(440, 200));
    EXPECT_TRUE(near(shot.pixel(200, 20), 0x303030)) << hexOf(shot.pixel(200, 20));
    // The bars beside the picture are (640 - 480) / 2 = 80 wide, so x 40 lies in the left one.
    EXPECT_TRUE(near(shot.pixel(40, 200), 0x000000)) << hexOf(shot.pixel(40, 200));
}

}  // namespace
}  // namespace korvid::test
