#pragma once

#include "glaze/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace korvid::host {

class CustomTitleBarView;
class HostWindow;

// One window's full-screen presentation: entering hides the window's title bar; a pointer in the top 80 px of
// the screen shows a fresh overlay bar along the top; 1.0 s after the pointer has left the zone the bar goes.
// Showing or hiding the bar locks out pointer moves for 0.3 s. Every window has its own flags and timers, so one
// window's pending hide never keeps another's bar. GUI thread only.
class FullscreenPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kRevealZone = 80;
    static constexpr int kHideDelayMs = 1000;
    static constexpr int kTransitionMs = 300;
    static constexpr int kRelayerDelayMs = 100;

    struct Hooks {
        // Makes the overlay bar inside parent, wired to the delegate like any title bar.
        std::function<CustomTitleBarView*(QWidget* parent)> makeToolbar;
        // Puts the video under the UI view again and the window in front (after entering).
        std::function<void()> relayer;
    };

    FullscreenPresenter(HostWindow& window, CustomTitleBarView* titleBar, const glaze::Clock& clock, Hooks hooks);
    ~FullscreenPresenter() override;

    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();
    // The reveal rule, for a pointer at globalPosition.
    void handleMouseMovedInFullscreen(QPoint globalPosition);

    [[nodiscard]] bool isToolbarHiddenInFullscreen() const { return _isToolbarHiddenInFullscreen; }
    [[nodiscard]] bool isToolbarCurrentlyVisible() const { return _isToolbarCurrentlyVisible; }
    [[nodiscard]] bool isInTransition() const { return _isInTransition; }
    [[nodiscard]] bool isHidePending() const { return _hideTimer->isActive(); }
    [[nodiscard]] CustomTitleBarView* toolbar() const { return _toolbar; }

private:
    void showToolbarForFullscreen();
    void hideToolbarForFullscreen();
    void startTransition();

    HostWindow& _window;
    QPointer<CustomTitleBarView> _titleBar;
    Hooks _hooks;
    bool _isToolbarHiddenInFullscreen = false;
    bool _isToolbarCurrentlyVisible = false;
    bool _isInTransition = false;
    bool _isTracking = false;
    QPointer<CustomTitleBarView> _toolbar;
    std::unique_ptr<glaze::Timer> _hideTimer;
    std::unique_ptr<glaze::Timer> _transitionTimer;
    std::unique_ptr<glaze::Timer> _relayerTimer;
};

}  // namespace korvid::host
