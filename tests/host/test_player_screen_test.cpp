// Under a real X server (Xvfb): the test player's screen with a live stream playing.
#include "host/player/video_view.h"
#include "host/test_player/view_controller.h"
#include "tests/peers/media_origin.h"
#include "tests/player/player_window.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

TEST(TestPlayerScreen, ShowsTheStreamAboveItsControls)
{
    glaze::VirtualClock clock;
    host::ViewController controller(clock, nullptr);
    controller.setStyleSheet(QStringLiteral("background: #202020;"));
    controller.resize(640, 480);
    controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller));
    controller.urlField()->setText(QString::fromStdString(mediaOrigin().url("/live.ts")));
    QTest::mouseClick(controller.playButton(), Qt::LeftButton);
    auto* video = controller.findChild<host::VideoView*>();
    ASSERT_TRUE(video);
    int painted = 0;
    QObject::connect(video, &host::VideoView::framePainted, [&painted] { ++painted; });
    // A live origin that falls behind on a loaded machine sends the player back to buffering for a moment, so the
    // status is waited for rather than read at the tenth frame.
    ASSERT_TRUE(waitUntil([&] { return painted > 10 && controller.statusLabel()->text() == u"Playing"; }, 30000))
        << "frames painted: " << painted << ", status: " << controller.statusLabel()->text().toStdString();
    const QImage shot = controller.screen()->grabWindow(controller.winId()).toImage();
    const QString folder = QStringLiteral(E2E_ARTIFACT_DIR);
    QDir().mkpath(folder);
    shot.save(folder + QStringLiteral("/test_player.png"));
    // The video area (20 px margins, controls below) shows the pattern's left colour left of its middle.
    const QRect area = video->geometry();
    const QRgb pixel = shot.pixel(area.center().x() - area.width() / 8, area.center().y());
    EXPECT_NEAR(qRed(pixel), 0xE0, 30);
    EXPECT_NEAR(qGreen(pixel), 0x40, 30);
    EXPECT_NEAR(qBlue(pixel), 0x10, 30);
}

}  // namespace
}  // namespace korvid::test
