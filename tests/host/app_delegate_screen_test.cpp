// Under a real X server (Xvfb): the program's own launch (AppDelegate with the real app library, window content
// and player bridge) plays generated media, and the app's opacity calls reach the window's UI view. The pixels
// are read twice: from Qt's own composition of the window (grab) and from the X server's screen, which is what
// the user sees; both must agree.
#include "host/app_delegate.h"
#include "host/native_shared/native_channel.h"
#include "host/player/video_frame_buffer.h"
#include "host/player/video_view.h"
#include "tests/peers/media_origin.h"
#include "tests/host/host_screen_checks.h"
#include "tests/support/test_environment.h"

#include "glaze/standard_method_codec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvid::test {
namespace {

using peers::MediaOrigin;

std::string hexOf(QRgb pixel)
{
    return QString::number(pixel & 0xffffff, 16).toStdString();
}

// The window's layers as Qt composes them now: video view, UI view with its opacity, title bar.
QImage shotOf(QWidget* window)
{
    return window->grab().toImage();
}

TEST(AppDelegateScreen, TheVideoShowsWhereTheAppMakesItsUiTransparent)
{
    // Test machines have no sound card: ALSA's null device (HOME is the test's sandbox) lets libVLC open audio.
    QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    if (QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    QTemporaryDir mediaFolder;
    MediaOrigin origin(mediaFolder.path().toStdString());
    origin.start();

    host::AppDelegate delegate(QStringLiteral(KORVID_APP_LIBRARY),
                               sandboxRoot() + QStringLiteral("/host_defaults.json"));
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.glazeEngine() && delegate.glazeEngine()->isRunning());
    QWidget* window = delegate.window();
    // Presented once the launch sequence has returned.
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    glaze::BinaryMessenger& app = *delegate.glazeEngine()->context().messenger;
    // The bridge takes the channel over once the window is presented; until then the provisional handler answers
    // with window id 0.
    ASSERT_TRUE(waitUntil([&] {
        return callHost(app, QStringLiteral("getWindowInfo")).result[QStringLiteral("windowId")].toInt() != 0;
    }));
    auto* video = window->findChild<host::VideoView*>();
    ASSERT_TRUE(video);
    // An opaque screen of the app's over the whole UI view: where the app's own screens are see-through depends on
    // what they show, and this test is about what the window does with an opaque UI made transparent.
    QWidget* uiView = delegate.glazeEngine()->context().rootView;
    auto* opaqueScreen = new QWidget(uiView);
    QPalette colours = opaqueScreen->palette();
    colours.setColor(QPalette::Window, QColor(0x20, 0x60, 0x20));
    opaqueScreen->setPalette(colours);
    opaqueScreen->setAutoFillBackground(true);
    opaqueScreen->setAttribute(Qt::WA_TransparentForMouseEvents);
    opaqueScreen->setGeometry(uiView->rect());
    opaqueScreen->show();
    opaqueScreen->raise();
    const glaze::Value media = glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(origin.url("/live.ts"))},
                                               {QStringLiteral("networkCacheMs"), 300}};
    ASSERT_TRUE(callHost(app, QStringLiteral("setMedia"), media).isSuccess());
    ASSERT_TRUE(waitUntil(
        [&] {
            // Decoded frames, not painted ones: where the app's screen is opaque the video view is not painted.
            return video->frames()->framesShown() > 3 &&
                   video->frames()->displaySize() == QSize(MediaOrigin::kWidth, MediaOrigin::kHeight);
        },
        30000));

    // 320×240 fitted into the 1280×690 content area under the 30 px title bar: 920×690 at x 180..1100.
    const QPoint left(400, 375);
    const QPoint right(880, 375);
    const auto videoShows = [&](const QImage& shot) {
        return near(shot.pixel(left), MediaOrigin::kTestPatternLeft) &&
               near(shot.pixel(right), MediaOrigin::kTestPatternRight);
    };
    const auto uiCovers = [&](const QImage& shot) {
        return !near(shot.pixel(left), MediaOrigin::kTestPatternLeft) &&
               !near(shot.pixel(right), MediaOrigin::kTestPatternRight);
    };
    QImage shot;
    QImage screenShot;
    const auto waitForShot = [&](const auto& wanted) {
        return waitUntil([&] { return wanted(shot = shotOf(window)) && wanted(screenShot = screenShotOf(window)); },
                         15000);
    };
    ASSERT_EQ(shotOf(window).size(), host::AppDelegate::kMainWindowSize);
    ASSERT_EQ(screenShotOf(window).size(), host::AppDelegate::kMainWindowSize);
    // The app's screen is opaque there once it is up: the UI view is in front of the video.
    ASSERT_TRUE(waitForShot(uiCovers)) << hexOf(shot.pixel(left)) << " " << hexOf(shot.pixel(right)) << " / screen "
                                       << hexOf(screenShot.pixel(left)) << " " << hexOf(screenShot.pixel(right));

    ASSERT_TRUE(callHost(app, QStringLiteral("setAlphaGlazeView"), glaze::ValueMap{{QStringLiteral("level"), 0.0}})
                    .isSuccess());
    EXPECT_TRUE(waitForShot(videoShows)) << hexOf(shot.pixel(left)) << " " << hexOf(shot.pixel(right)) << " / screen "
                                         << hexOf(screenShot.pixel(left)) << " " << hexOf(screenShot.pixel(right));
    shot.save(sandboxRoot() + QStringLiteral("/app_delegate_transparent_ui.png"));
    screenShot.save(sandboxRoot() + QStringLiteral("/app_delegate_transparent_ui_screen.png"));

    callHost(app, QStringLiteral("setAlphaGlazeView"), glaze::ValueMap{{QStringLiteral("level"), 1.0}});
    EXPECT_TRUE(waitForShot(uiCovers)) << hexOf(shot.pixel(left)) << " / screen " << hexOf(screenShot.pixel(left));
    callHost(app, QStringLiteral("hideGlazeView"));
    EXPECT_TRUE(waitForShot(videoShows)) << hexOf(shot.pixel(left)) << " " << hexOf(shot.pixel(right)) << " / screen "
                                         << hexOf(screenShot.pixel(left)) << " " << hexOf(screenShot.pixel(right));
    callHost(app, QStringLiteral("showGlazeView"));
    EXPECT_TRUE(waitForShot(uiCovers)) << hexOf(shot.pixel(left)) << " / screen " << hexOf(screenShot.pixel(left));
}

}  // namespace
}  // namespace korvid::test
