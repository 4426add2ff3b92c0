// The volume keys and indicator, the slider's first sync, and full screen with its overlay bar, in virtual time.
#include "host/custom_title_bar_view.h"
#include "host/fullscreen_presenter.h"
#include "tests/host/host_windows_fixture.h"
#include "tests/peers/media_origin.h"
#include "tests/support/case_names.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSignalSpy>
#include <QWindow>

namespace korvid::test {
namespace {

using host::HostWindow;

// Checks that keys, sliders, pointer moves and toolbar buttons act on the player and the
// full-screen bar of the right window. The volume tests play a live stream in an extra window and
// read the level back through that window's app, as the player applies changes in real time and
// has to be waited for. The indicator, the first slider sync and the overlay bar's delays follow
// the fixture's virtual clock, so tests step to either side of a deadline. Where two windows are
// open, the other one often serves as the control.
peers::MediaOrigin& mediaOrigin()
{
    // One origin per test program: generating the media takes seconds.
    static QTemporaryDir folder;
    static peers::MediaOrigin origin(folder.path().toStdString());
    static const bool started = (origin.start(), true);
    (void)started;
    return origin;
}

class VolumeFixture : public HostWindowsFixture {
protected:
    void SetUp() override
    {
        // Test machines have no sound card: ALSA's null device (HOME is the sandbox) gives libVLC an audio output.
        QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
        if (!asoundrc.exists() && QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
            asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        // The base setup comes last, so the sound configuration is in place before it runs.
        HostWindowsFixture::SetUp();
    }

    // Plays the local stream in window and waits until its player's volume is level.
    bool playAtVolume(HostWindow* window, int level)
    {
        RecordingApp* app = appOf(window);
        const glaze::Value media =
            glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(mediaOrigin().url("/live.ts"))},
                            {QStringLiteral("networkCacheMs"), 300}};
        // A refused address fails at once instead of after the 30 s wait.
        if (!app->call(QStringLiteral("setMedia"), media).isSuccess())
            return false;
        return waitUntil(
            [&] {
                // Sent again on each poll, because a level sent before the player has an audio
                // output may not take hold.
                app->call(QStringLiteral("setVolume"), glaze::ValueMap{{QStringLiteral("level"), level}});
                return volumeOf(window) == level;
            },
            30000);
    }

    // Asks over the window's channel, so the answer is the player's level and not what a slider or
    // indicator shows.
    int volumeOf(HostWindow* window) { return appOf(window)->call(QStringLiteral("getVolume")).result.toInt(); }
};

struct VolumeKeyCase {
    const char* name;
    int start;
    Qt::Key key;
    int expected;
};

class VolumeKeys : public VolumeFixture, public testing::WithParamInterface<VolumeKeyCase> {};

TEST_P(VolumeKeys, StepTheTargetWindowsPlayerAndShowTheLevelForOneSecond)
{
    HostWindow* extra = openWindow();
    ASSERT_TRUE(playAtVolume(extra, GetParam().start));
    const host::HostWindowContext* context = delegate->contextOf(extra);
    // Remembered to show below that the indicator appears without taking the keyboard focus.
    QWidget* focused = extra->focusWidget();

    key(extra, GetParam().key);
    // Waiting here uses real time only. The indicator's second is virtual and does not start to
    // run down until the clock is advanced.
    ASSERT_TRUE(waitUntil([&] { return context->volumeIndicator->isVisible(); }));
    // The audio output applies the step on its own thread.
    EXPECT_TRUE(waitUntil([&] { return volumeOf(extra) == GetParam().expected; })) << "at " << volumeOf(extra);
    // The text gives the level after clamping: Up from 95 reads "Volume: 100%".
    EXPECT_EQ(context->volumeIndicator->text(), QStringLiteral("Volume: %1%").arg(GetParam().expected));
    EXPECT_EQ(extra->focusWidget(), focused);
    EXPECT_FALSE(delegate->contextOf(delegate->window())->volumeIndicator->isVisible());
    EXPECT_EQ(volumeOf(delegate->window()), 100);  // the main player has no output and was not touched

    // Still there at 999 ms and gone at exactly 1000 ms.
    clock.advance(999);
    EXPECT_TRUE(context->volumeIndicator->isVisible());
    clock.advance(1);
    EXPECT_FALSE(context->volumeIndicator->isVisible());
}

// One step is 10, held within 0 to 100: 95 + 10 would be 105 and stays at 100, and 5 - 10 would be
// -5 and stays at 0.
INSTANTIATE_TEST_SUITE_P(Cases, VolumeKeys,
                         testing::Values(VolumeKeyCase{"UpFromFifty", 50, Qt::Key_Up, 60},
                                         VolumeKeyCase{"UpStopsAtHundred", 95, Qt::Key_Up, 100},
                                         VolumeKeyCase{"DownStopsAtZero", 5, Qt::Key_Down, 0},
                                         VolumeKeyCase{"DownFromFifty", 50, Qt::Key_Down, 40}),
                         CaseName());

TEST_F(VolumeFixture, CtrlMMutesAndRestoresTheTargetWindowsPlayerOnce)
{
    HostWindow* extra = openWindow();
    ASSERT_TRUE(playAtVolume(extra, 70));
    key(extra, Qt::Key_M);
    // If one key press were handled twice, the second handling would undo the mute and the level
    // would not stay at 0.
    EXPECT_TRUE(waitUntil([&] { return volumeOf(extra) == 0; }));
    EXPECT_FALSE(extra->isMinimized());
    key(extra, Qt::Key_M);
    // Unmuting comes back at 50, not at the 70 that was playing before.
    EXPECT_TRUE(waitUntil([&] { return volumeOf(extra) == 50; }));
}

TEST_F(VolumeFixture, TheMainSliderShowsThePlayersVolumeOneSecondAfterStart)
{
    host::CustomTitleBarView* bar = delegate->customTitleBar();
    // Moves only the slider, without reporting to the player, so the later jump to the player's
    // 100 can be seen.
    bar->setVolume(40);
    clock.advance(999);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->volumeSlider()->value(), 40);
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return bar->volumeSlider()->value() == 100; }));
    // The sync also corrects the symbol, which a new bar shows with two waves even at 100.
    EXPECT_EQ(bar->volumeSymbol(), QStringLiteral("speaker.wave.3.fill"));
}

TEST_F(VolumeFixture, AnExtraWindowsSliderSetsItsOwnPlayer)
{
    HostWindow* extra = openWindow();
    ASSERT_TRUE(playAtVolume(extra, 50));
    // Unlike setVolume on the bar, changing the slider itself reports the new level, as a user's
    // drag would.
    delegate->titleBarView(extra)->volumeSlider()->setValue(25);
    EXPECT_TRUE(waitUntil([&] { return volumeOf(extra) == 25; }));
    EXPECT_EQ(volumeOf(delegate->window()), 100);
}

class FullScreen : public HostWindowsFixture {
protected:
    // Takes a height in screen coordinates. The event goes straight to the native window's object,
    // so the real pointer stays where it is and no button counts as held.
    void movePointer(HostWindow* window, int globalY)
    {
        const QPoint global(200, globalY);
        QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(window->windowHandle(), &move);
    }
    // Dereferences without a check, so the context must belong to a window that is still open.
    static host::FullscreenPresenter& presenterOf(const host::HostWindowContext* context)
    {
        return *context->fullscreen;
    }
};

TEST_F(FullScreen, TheOverlayBarFollowsThePointerByTheWindowsClock)
{
    HostWindow* extra = openWindow();
    const host::HostWindowContext* context = delegate->contextOf(extra);
    host::FullscreenPresenter& presenter = presenterOf(context);
    // The zone that shows the bar is measured from the top of the screen, which need not be 0.
    const int top = extra->screen()->geometry().top();
    key(extra, Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
    ASSERT_TRUE(extra->isFullScreenWindow());
    EXPECT_FALSE(context->titleBarView->isVisible());
    EXPECT_TRUE(presenter.isToolbarHiddenInFullscreen());
    // Going full screen creates no overlay bar; it comes only once the pointer enters the zone.
    EXPECT_FALSE(presenter.toolbar());

    movePointer(extra, top + 500);
    EXPECT_FALSE(presenter.toolbar());
    // 79 px below the top is still inside the zone; 80 px, used further down, is outside.
    movePointer(extra, top + 79);
    ASSERT_TRUE(presenter.toolbar());
    // Becomes null if the bar is deleted, so the check after hiding holds whether the presenter
    // deletes the bar or only hides it.
    const QPointer<host::CustomTitleBarView> toolbar = presenter.toolbar();
    EXPECT_TRUE(toolbar->isOverlayToolbar());
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(toolbar->width(), extra->width());
    EXPECT_TRUE(presenter.isInTransition());
    // Within 0.3 s of the change every move is ignored.
    movePointer(extra, top + 500);
    EXPECT_FALSE(presenter.isHidePending());
    clock.advance(300);
    EXPECT_FALSE(presenter.isInTransition());
    movePointer(extra, top + 78);
    EXPECT_EQ(presenter.toolbar(), toolbar.data());  // once

    // Out of the zone: it goes 1.0 s later unless the pointer returns.
    movePointer(extra, top + 80);
    EXPECT_TRUE(presenter.isHidePending());
    clock.advance(999);
    EXPECT_TRUE(presenter.isToolbarCurrentlyVisible());
    // Coming back 1 ms before the deadline cancels the hide altogether: five more seconds do not
    // bring it back.
    movePointer(extra, top + 10);
    EXPECT_FALSE(presenter.isHidePending());
    clock.advance(5000);
    EXPECT_TRUE(presenter.isToolbarCurrentlyVisible());
    movePointer(extra, top + 400);
    clock.advance(1000);
    EXPECT_FALSE(presenter.isToolbarCurrentlyVisible());
    EXPECT_TRUE(!toolbar || !toolbar->isVisible());
    EXPECT_TRUE(presenter.isInTransition());
    // Hiding starts a transition too; without waiting it out, the next move would be ignored.
    clock.advance(300);

    // Leaving with a hide pending clears every flag; nothing fires later.
    movePointer(extra, top + 5);
    clock.advance(300);
    movePointer(extra, top + 400);
    ASSERT_TRUE(presenter.isHidePending());
    key(extra, Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_FALSE(extra->isFullScreenWindow());
    EXPECT_TRUE(context->titleBarView->isVisible());
    EXPECT_FALSE(presenter.isToolbarHiddenInFullscreen());
    EXPECT_FALSE(presenter.isToolbarCurrentlyVisible());
    EXPECT_FALSE(presenter.isInTransition());
    EXPECT_FALSE(presenter.isHidePending());
    clock.advance(5000);
    // Outside full screen the same pointer height brings up no bar.
    movePointer(extra, top + 5);
    EXPECT_FALSE(presenter.toolbar());
}

TEST_F(FullScreen, EachWindowKeepsItsOwnHideTimer)
{
    HostWindow* extra = openWindow();
    HostWindow* main = delegate->window();
    const int top = extra->screen()->geometry().top();
    for (HostWindow* window : {main, extra}) {
        window->toggleFullScreen();
        movePointer(window, top + 5);
    }
    // Ends the transition that showing the bars began, since moves during it are ignored.
    clock.advance(300);
    movePointer(main, top + 400);
    clock.advance(500);
    movePointer(extra, top + 400);
    // The main window's hide was asked for at 300 ms and falls due at 1300, the extra window's at
    // 800 and falls due at 1800. The clock now stands at 1300, so only the first bar is gone.
    clock.advance(500);
    EXPECT_FALSE(presenterOf(delegate->contextOf(main)).isToolbarCurrentlyVisible());
    EXPECT_TRUE(presenterOf(delegate->contextOf(extra)).isToolbarCurrentlyVisible());
    clock.advance(500);
    EXPECT_FALSE(presenterOf(delegate->contextOf(extra)).isToolbarCurrentlyVisible());
}

// The button is a pointer to the bar's accessor, because the overlay bar it is applied to does not
// exist until the test has gone full screen.
struct ToolbarButtonCase {
    const char* name;
    bool mainWindow;
    QToolButton* (host::CustomTitleBarView::*button)() const;
};

class FullScreenButtons : public FullScreen, public testing::WithParamInterface<ToolbarButtonCase> {};

TEST_P(FullScreenButtons, ActOnTheirOwnWindow)
{
    QSignalSpy terminate(delegate.get(), &host::AppDelegate::applicationShouldTerminate);
    HostWindow* extra = openWindow();
    HostWindow* window = GetParam().mainWindow ? delegate->window() : extra;
    // Turns null when the window is deleted, which is how the close of an extra window is
    // recognised.
    const QPointer<HostWindow> watched(window);
    activate(window);
    window->toggleFullScreen();
    // Brings the pointer into the zone, because the buttons under test are those of the overlay
    // bar, not of the window's own title bar.
    movePointer(window, window->screen()->geometry().top() + 5);
    host::CustomTitleBarView* toolbar = presenterOf(delegate->contextOf(window)).toolbar();
    ASSERT_TRUE(toolbar);
    const auto clicked = GetParam().button;
    (toolbar->*clicked)()->click();
    // The extra window's close deletes its toolbar with it: which button it was is known from the case.
    QCoreApplication::processEvents();
    if (clicked == &host::CustomTitleBarView::closeButton && GetParam().mainWindow) {
        // Closing the main window asks to end the application, whereas closing an extra window
        // only removes that window.
        EXPECT_EQ(terminate.count(), 1);
    } else if (clicked == &host::CustomTitleBarView::closeButton) {
        // The window may go in a later pass of the event loop, so its deletion is waited for.
        EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
        EXPECT_EQ(terminate.count(), 0);
        EXPECT_TRUE(delegate->window()->isVisible());
    } else if (clicked == &host::CustomTitleBarView::minimizeButton) {
        // Minimizing takes both windows down, whichever of the two bars was clicked.
        EXPECT_TRUE(extra->isMinimized());
        EXPECT_TRUE(delegate->window()->isMinimized());
    } else {
        // In full screen the zoom button leads back out, and the window's own title bar returns.
        EXPECT_FALSE(window->isFullScreenWindow());
        EXPECT_TRUE(delegate->titleBarView(window)->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullScreenButtons,
    testing::Values(ToolbarButtonCase{"MainClose", true, &host::CustomTitleBarView::closeButton},
                    ToolbarButtonCase{"ExtraClose", false, &host::CustomTitleBarView::closeButton},
                    ToolbarButtonCase{"MainMinimize", true, &host::CustomTitleBarView::minimizeButton},
                    ToolbarButtonCase{"ExtraMinimize", false, &host::CustomTitleBarView::minimizeButton},
                    ToolbarButtonCase{"MainZoom", true, &host::CustomTitleBarView::zoomButton},
                    ToolbarButtonCase{"ExtraZoom", false, &host::CustomTitleBarView::zoomButton}),
    CaseName());

}  // namespace
}  // namespace korvid::test
