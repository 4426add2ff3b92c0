// Under a real X server (Xvfb): the real app library in two windows, each playing its own local stream; the
// title bar on top of the video and the transparent UI after resizes, a move and full screen. Each step saves a
// screenshot for a person to look at.
#include "host/app_delegate.h"
#include "host/fullscreen_presenter.h"
#include "host/host_window_context.h"
#include "host/native_shared/native_channel.h"
#include "host/player/video_frame_buffer.h"
#include "host/player/video_view.h"
#include "tests/peers/media_origin.h"
#include "tests/host/host_screen_checks.h"
#include "tests/support/test_environment.h"

#include "glaze/standard_method_codec.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace korvid::test {
namespace {

using peers::MediaOrigin;

// The names of the process's threads now, but for the process-wide thread pool's, which it keeps for reuse
// whoever started them.
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread can end between the listing and this open, so a task folder that no longer
        // opens is passed over and not treated as a failure.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends the name with a newline and cuts names to 15 characters. The 14
        // characters compared below still fit, so a pool thread is recognised even when its number
        // is cut off.
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (!name.startsWith(u"Thread (pooled"))
            names.append(name);
    }
    // Sorted because the listing follows thread ids, and two lists printed by a failing test
    // should be easy to compare by eye.
    names.sort();
    return names;
}

int threadCount()
{
    return static_cast<int>(threadNames().size());
}

constexpr unsigned kTitleBarColour = 0x262626;

// Starts the app delegate with the real app library for each test and holds the stream server that
// the windows play from. SetUp returns only once the main window is exposed and its app end gets a
// real window id, so a test can call the channel at once.
class HostWindowsScreen : public testing::Test {
protected:
    void SetUp() override
    {
        // ALSA reads this file from the home folder. The null device accepts sound and drops it,
        // so the players run on a machine without a sound card. It is written before the delegate
        // starts, so that it is there when a player opens its output.
        QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
        if (QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
            asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        origin.start();
        delegate = std::make_unique<host::AppDelegate>(QStringLiteral(KORVID_APP_LIBRARY),
                                                       sandboxRoot() + QStringLiteral("/host_defaults.json"));
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(delegate->glazeEngine() && delegate->glazeEngine()->isRunning());
        ASSERT_TRUE(waitUntil([&] { return delegate->window()->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
        // Until the window's own handler is in place the provisional one answers with windowId 0,
        // so a non-zero id shows that calls now reach the real handler.
        ASSERT_TRUE(waitUntil([&] {
            return callHost(appEnd(delegate->window()), QStringLiteral("getWindowInfo"))
                       .result[QStringLiteral("windowId")]
                       .toInt() != 0;
        }));
    }

    void TearDown() override
    {
        // The delegate goes first, taking its windows and players with it, so that none of them is
        // still reading a stream when the server stops.
        delegate.reset();
        origin.stop();
    }

    glaze::BinaryMessenger& appEnd(const QWidget* window)
    {
        return *delegate->contextOf(window)->glazeEngine->context().messenger;
    }

    // Opens an extra window and finds it by elimination: a visible host window that has a context
    // and is not the main one. The result is the new window for certain only while no other extra
    // window is visible. Returns null if the count did not grow by exactly one.
    host::HostWindow* openWindow()
    {
        const auto before = delegate->auxiliaryWindowCount();
        delegate->handleNewWindow();
        if (delegate->auxiliaryWindowCount() != before + 1)
            return nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<host::HostWindow*>(widget);
            if (window && window != delegate->window() && window->isVisible() && delegate->contextOf(window))
                return window;
        }
        return nullptr;
    }

    // Plays path in window with the UI made see-through, and waits for decoded frames.
    bool play(host::HostWindow* window, const std::string& path)
    {
        glaze::BinaryMessenger& app = appEnd(window);
        const glaze::Value media = glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(origin.url(path))},
                                                   {QStringLiteral("networkCacheMs"), 300}};
        if (!callHost(app, QStringLiteral("setMedia"), media).isSuccess())
            return false;
        // The pixel checks read the screen, so an opaque UI would hide the video from them however
        // well it played.
        callHost(app, QStringLiteral("setAlphaGlazeView"), glaze::ValueMap{{QStringLiteral("level"), 0.0}});
        auto* video = window->findChild<host::VideoView*>();
        // One frame could be a lone first picture; more than three show that decoding goes on.
        // Thirty seconds leave time for a slow start.
        return video && waitUntil([&] { return video->frames()->framesShown() > 3; }, 30000);
    }

    // The test pattern in the middle of the content area and the title bar along the top, as the screen shows it.
    static bool patternUnderBar(QWidget* window, const QImage& shot)
    {
        // The bar takes the top 30 pixels, so the middle is that of the area below it: in a 900 ×
        // 500 window y is 30 + 470 / 2 = 265, and the two samples are at x 410 and 490, either
        // side of the pattern's centre. The bar is read at y 15, half way down.
        const int middleY = 30 + (window->height() - 30) / 2;
        return near(shot.pixel(window->width() / 2 - 40, middleY), MediaOrigin::kTestPatternLeft) &&
               near(shot.pixel(window->width() / 2 + 40, middleY), MediaOrigin::kTestPatternRight) &&
               near(shot.pixel(window->width() / 2, 15), kTitleBarColour);
    }

    bool waitForPattern(QWidget* window, const QString& screenshotName)
    {
        QImage shot;
        // The shot is assigned inside the condition, so the picture saved below is the last one
        // judged, whether the wait succeeded or ran out.
        const bool seen = waitUntil([&] { return patternUnderBar(window, shot = screenShotOf(window)); }, 15000);
        // Kept after the run for a person to look at.
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        shot.save(QStringLiteral(SCREENSHOT_DIR "/") + screenshotName);
        return seen;
    }

    // The folder is declared before the server because the server's initialiser reads its path;
    // members are destroyed in reverse, so the folder also outlives the server.
    QTemporaryDir mediaFolder;
    MediaOrigin origin{mediaFolder.path().toStdString()};
    std::unique_ptr<host::AppDelegate> delegate;
};

TEST_F(HostWindowsScreen, TwoWindowsPlayTwoStreamsAtOnceAndAClosedOneLeavesNoThreads)
{
    host::HostWindow* main = delegate->window();
    ASSERT_TRUE(play(main, "/live.ts"));
    // Counted once the main window is playing, so its player's threads belong to the baseline and
    // only those added by the extra window have to go.
    const int threadsBefore = threadCount();
    const QStringList namesBefore = threadNames();
    host::HostWindow* extra = openWindow();
    ASSERT_TRUE(extra);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(extra));
    ASSERT_TRUE(play(extra, "/movie.mp4"));
    // Apart so that each shows on screen whole.
    main->setGeometry(0, 0, 900, 500);
    // The main window ends at 900 × 500 and this one starts at 960, 520, so neither covers the
    // other's samples. It reaches to 1860 × 1020, which the screen must be able to hold.
    extra->setGeometry(960, 520, 900, 500);
    EXPECT_TRUE(waitForPattern(main, QStringLiteral("host_windows_main.png")));
    EXPECT_TRUE(waitForPattern(extra, QStringLiteral("host_windows_extra.png")));
    const auto* mainVideo = main->findChild<host::VideoView*>();
    const auto* extraVideo = extra->findChild<host::VideoView*>();
    const auto mainFrames = mainVideo->frames()->framesShown();
    const auto extraFrames = extraVideo->frames()->framesShown();
    // Both counters must pass their marks in the same check, so one stream that stalls while the
    // other plays on fails the test.
    EXPECT_TRUE(waitUntil([&] {
        return mainVideo->frames()->framesShown() > mainFrames + 5 &&
               extraVideo->frames()->framesShown() > extraFrames + 5;
    }));

    // Becomes null when the window object is destroyed, which comes later than its disappearance
    // from the screen.
    const QPointer<host::HostWindow> watched(extra);
    extra->close();
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    // Threads may wind down after the window object is gone, so the count gets 15 seconds to fall
    // back; on failure both name lists show which thread stayed.
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= threadsBefore; }, 15000))
        << threadNames().join(QLatin1Char(' ')).toStdString()
        << " / before: " << namesBefore.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HostWindowsScreen, TitleBarStaysOnTopThroughResizesAMoveAndFullScreen)
{
    host::HostWindow* extra = openWindow();
    ASSERT_TRUE(extra);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(extra));
    ASSERT_TRUE(play(extra, "/live.ts"));
    EXPECT_TRUE(waitForPattern(extra, QStringLiteral("host_windows_title_bar_window.png")));
    delegate->titleBarView(extra)->grab().save(QStringLiteral(SCREENSHOT_DIR "/host_windows_title_bar.png"));

    // Two resizes and a move with no wait between them. The last values, 1100 × 640 at 120, 80,
    // are what leaving full screen must bring back.
    extra->resize(700, 420);
    extra->resize(1100, 640);
    extra->move(120, 80);
    extra->toggleFullScreen();
    ASSERT_TRUE(waitUntil([&] { return extra->geometry() == extra->screen()->geometry(); }));
    const host::HostWindowContext* context = delegate->contextOf(extra);
    EXPECT_FALSE(context->titleBarView->isVisible());
    // The pointer at the top of the screen brings the overlay bar.
    const QPoint top(400, 5);
    // Sent to the native window's QWindow, the way a real pointer move enters Qt. sendEvent
    // delivers before it returns, so the toolbar can be checked on the next line without a wait.
    QMouseEvent move(QEvent::MouseMove, extra->mapFromGlobal(top), top, Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(extra->windowHandle(), &move);
    ASSERT_TRUE(context->fullscreen->toolbar());
    // The window's own bar is hidden now, so the bar colour at y 15 has to come from the overlay.
    EXPECT_TRUE(waitForPattern(extra, QStringLiteral("host_windows_full_screen.png")));

    extra->toggleFullScreen();
    ASSERT_TRUE(waitUntil([&] { return extra->geometry() == QRect(120, 80, 1100, 640); }))
        << extra->geometry().x() << "," << extra->geometry().y() << " " << extra->width() << "x" << extra->height()
        << " full screen " << extra->isFullScreenWindow() << " normal " << extra->normalGeometry().width();
    EXPECT_TRUE(context->titleBarView->isVisible());
    // QRect::right() is the last column inside the rectangle: 1079 here, which leaves 20 free
    // pixels in a width of 1100.
    EXPECT_EQ(context->titleBarView->volumeSlider()->geometry().right(), 1100 - 21);
    // The search field is drawn where it belongs again (light, unlike the bar).
    const QPoint searchField = context->titleBarView->searchField()->geometry().center();
    // The bar's 0x262626 has a grey value of 38, so a reading above 128 cannot be the bare bar.
    EXPECT_TRUE(waitUntil([&] { return qGray(screenShotOf(extra).pixel(searchField)) > 128; }, 5000));
    EXPECT_TRUE(waitForPattern(extra, QStringLiteral("host_windows_after_full_screen.png")));
}

}  // namespace
}  // namespace korvid::test
