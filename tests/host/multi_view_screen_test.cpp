// Under a real X server (Xvfb): four live streams in the 2 × 2 grid under the window's transparent UI view.
#include "host/player/native_multi_view_store.h"
#include "host/player/video_frame_buffer.h"
#include "host/player/video_view.h"
#include "host/player/vlc_player.h"
#include "tests/peers/media_origin.h"
#include "tests/player/player_window.h"
#include "tests/support/test_environment.h"

#include <QDir>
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

constexpr unsigned kGreen = 0x20C020;
constexpr unsigned kWhite = 0xE0E0E0;
constexpr unsigned kPurple = 0xC000C0;

// Compares red, green and blue one by one and ignores alpha. Each may differ by up to 28 of 255,
// because the colour has been through video decoding and scaling before it reaches the screen. For
// kGreen (0x20C020) a pixel passes with red and blue in 4..60 and green in 164..220.
bool near(QRgb pixel, unsigned expected)
{
    const auto close = [](int a, int b) {
        return std::abs(a - b) <= 28;
    };
    return close(qRed(pixel), static_cast<int>((expected >> 16) & 0xff)) &&
           close(qGreen(pixel), static_cast<int>((expected >> 8) & 0xff)) &&
           close(qBlue(pixel), static_cast<int>(expected & 0xff));
}

std::string hexOf(QRgb pixel)
{
    return QString::number(pixel & 0xffffff, 16).toStdString();
}

glaze::Value stream(unsigned colour, const QString& name)
{
    // The colour is padded to six hex digits, so kGreen asks the origin for "/colour/20c020.ts".
    // The pixel checks use the same constant, which ties each tile to its stream.
    const std::string path = "/colour/" + QString::number(colour, 16).rightJustified(6, u'0').toStdString() + ".ts";
    return glaze::ValueMap{{QStringLiteral("url"), QString::fromStdString(mediaOrigin().url(path))},
                           {QStringLiteral("name"), name}};
}

// Waits until every tile has painted a few frames of its stream, then grabs the window.
QImage grabWhenPainted(PlayerWindow& window)
{
    // The spies are new on every call and count from zero, so frames painted before a resize or a
    // mode change do not satisfy the wait.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const auto& tile : window.bridge->multiViewStore().tiles())
        spies.push_back(std::make_unique<QSignalSpy>(tile.view.data(), &host::VideoView::framePainted));
    // With no tiles the window's single video view is watched instead. Without this the wait would
    // end at once, since all_of is true for an empty list.
    if (spies.empty())
        spies.push_back(std::make_unique<QSignalSpy>(window.bridge->videoView(), &host::VideoView::framePainted));
    waitUntil([&] { return std::all_of(spies.begin(), spies.end(), [](const auto& spy) { return spy->count() > 3; }); },
              30000);
    // Grabbing through the screen reads the pixels as X shows them, with the video and the UI view
    // stacked on each other.
    return window.window->screen()->grabWindow(window.window->winId()).toImage();
}

void save(const QImage& shot, const QString& name)
{
    const QString folder = QStringLiteral(E2E_ARTIFACT_DIR);
    QDir().mkpath(folder);
    shot.save(folder + QStringLiteral("/") + name);
}

void resizeWindow(PlayerWindow& window, QSize size)
{
    // Only the window, the video host and the UI view are sized here. The tiles are left alone, so
    // the checks after a resize prove that the grid follows by itself.
    window.window->resize(size);
    window.videoHost->setGeometry(QRect(QPoint(), size));
    window.uiView->setGeometry(QRect(QPoint(), size));
}

TEST(MultiViewScreen, FourStreamsFillTheGridUnderTheTransparentUiView)
{
    PlayerWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window.get()));
    // The window's own stream has to play first: it becomes the first tile, which is why three
    // added streams make a count of four.
    ASSERT_TRUE(window.playAndWait(mediaOrigin().url("/live.ts")).isSuccess());
    ASSERT_EQ(window.call(QStringLiteral("enableMultiView")).result, glaze::Value(true));
    // The order of adding decides the quadrant: green goes top right, white bottom left, purple
    // bottom right.
    for (const auto& [colour, name] :
         {std::pair{kGreen, QStringLiteral("Green")}, std::pair{kWhite, QStringLiteral("White")},
          std::pair{kPurple, QStringLiteral("Purple")}})
        ASSERT_EQ(window.call(QStringLiteral("mvAddStream"), stream(colour, name)).result, glaze::Value(true));
    ASSERT_EQ(window.bridge->multiViewStore().count(), 4);

    QImage shot = grabWhenPainted(window);
    // Saved before the checks, so a failing run still leaves its picture behind.
    save(shot, QStringLiteral("multiview_grid.png"));
    ASSERT_EQ(shot.size(), QSize(640, 360));
    // Each quadrant is 320 × 180; the picture (4:3) is fitted in the middle of its tile. The UI view's band
    // covers the top 40 rows.
    EXPECT_TRUE(near(shot.pixel(120, 120), MediaOrigin::kTestPatternLeft)) << hexOf(shot.pixel(120, 120));
    // A 4:3 picture 180 high is 240 wide, so it covers x 40..280 of the first tile. The points at
    // 120 and 200 lie 40 pixels either side of its middle, one in each half of the pattern.
    EXPECT_TRUE(near(shot.pixel(200, 120), MediaOrigin::kTestPatternRight)) << hexOf(shot.pixel(200, 120));
    EXPECT_TRUE(near(shot.pixel(480, 120), kGreen)) << hexOf(shot.pixel(480, 120));
    EXPECT_TRUE(near(shot.pixel(160, 270), kWhite)) << hexOf(shot.pixel(160, 270));
    EXPECT_TRUE(near(shot.pixel(480, 270), kPurple)) << hexOf(shot.pixel(480, 270));
    // The green picture covers x 360..600 from row 0, so this point would be green if the UI
    // view's band were not above the video.
    EXPECT_TRUE(near(shot.pixel(480, 20), 0x303030)) << hexOf(shot.pixel(480, 20));

    // A larger window: the geometry sync lays the grid out again over the new area.
    resizeWindow(window, QSize(800, 450));
    shot = grabWhenPainted(window);
    save(shot, QStringLiteral("multiview_grid_resized.png"));
    ASSERT_EQ(shot.size(), QSize(800, 450));
    EXPECT_TRUE(near(shot.pixel(600, 150), kGreen)) << hexOf(shot.pixel(600, 150));
    EXPECT_TRUE(near(shot.pixel(200, 340), kWhite)) << hexOf(shot.pixel(200, 340));
    EXPECT_TRUE(near(shot.pixel(600, 340), kPurple)) << hexOf(shot.pixel(600, 340));

    // Leaving: the window's own stream over the whole area again.
    ASSERT_EQ(window.call(QStringLiteral("disableMultiView")).result, glaze::Value(true));
    shot = grabWhenPainted(window);
    save(shot, QStringLiteral("multiview_left.png"));
    // 320 × 240 fitted into 800 × 450: 600 × 450 at x 100..700.
    EXPECT_TRUE(near(shot.pixel(250, 300), MediaOrigin::kTestPatternLeft)) << hexOf(shot.pixel(250, 300));
    // In the grid these two points would fall on the white and the purple picture, so both checks
    // fail if the tiles are still showing.
    EXPECT_TRUE(near(shot.pixel(550, 300), MediaOrigin::kTestPatternRight)) << hexOf(shot.pixel(550, 300));
}

}  // namespace
}  // namespace korvid::test
