// The menu commands of AppDelegate. Window commands act on targetWindow(); app commands go to the target
// window's own app; the volume commands act on the target window's own player.
#include "host/app_delegate.h"

#include "glaze/stdout_sink.h"
#include "host/host_window_context.h"
#include "host/native_shared/native_channel.h"
#include "host/native_shared/shared_utilities.h"
#include "host/window_geometry.h"

#ifdef KORVID_HAS_PLAYER_BRIDGE
#include "host/player/mac_player_bridge.h"
#endif

#include <QApplication>

namespace korvid::host {

// The message goes to the app of the window the command applies to, so with several windows open
// only one of them reacts. targetWindow() can be null, and the pointer is passed on unchecked, so
// sendToApp has to cope with null; the other commands that only send a message rely on the same.
void AppDelegate::handleAbout()
{
    glaze::printLine(QStringLiteral("About Korvid menu item selected"));
    sendToApp(targetWindow(), AppMethod::aboutRequested());
}

void AppDelegate::handleKorvidSettings()
{
    glaze::printLine(QStringLiteral("Korvid Settings menu item selected"));
    sendToApp(targetWindow(), AppMethod::openSettingsDrawer());
}

void AppDelegate::handleMenus()
{
    glaze::printLine(QStringLiteral("Menus menu item selected"));
    sendToApp(targetWindow(), AppMethod::openListLevels());
}

void AppDelegate::handleAddProvider()
{
    glaze::printLine(QStringLiteral("Add Provider menu item selected"));
    sendToApp(targetWindow(), AppMethod::addProvider());
}

void AppDelegate::handleAcknowledgements()
{
    glaze::printLine(QStringLiteral("Acknowledgements menu item selected"));
    sendToApp(targetWindow(), AppMethod::showAcknowledgements());
}

void AppDelegate::handleClearCache()
{
    glaze::printLine(QStringLiteral("Clear Cache menu item selected"));
    sendToApp(targetWindow(), AppMethod::clearCache());
}

void AppDelegate::handleSupport()
{
    glaze::printLine(QStringLiteral("Korvid Support menu item selected"));
    // The opener is tested as well as the page, because calling an empty std::function throws. The
    // app gets its message below whether or not a page was opened.
    if (const std::optional<QUrl> page = supportPageUrl(); page && _urlOpener)
        _urlOpener(*page);
    sendToApp(targetWindow(), AppMethod::showSupport());
}

void AppDelegate::handleCheckForUpdates()
{
    glaze::printLine(QStringLiteral("Manual update check requested"));
    updaterController().checkForUpdates(UpdaterController::Trigger::User);
}

void AppDelegate::handleSearch()
{
    glaze::printLine(QStringLiteral("Search menu item selected"));
    // The window is not tested separately: the bar check below also covers a null window, which
    // holds as long as titleBarView gives null for one.
    HostWindow* window = targetWindow();
    CustomTitleBarView* bar = titleBarView(window);
    if (!bar)
        return;
    // The window is raised and activated before the field takes focus, since keystrokes reach a
    // focused field only while its window is active.
    window->raise();
    window->activateWindow();
    bar->focusSearchField();
}

void AppDelegate::handleVolumeUp()
{
    glaze::printLine(QStringLiteral("Volume Up menu item selected"));
    adjustVolume(kVolumeStep);
}

void AppDelegate::handleVolumeDown()
{
    glaze::printLine(QStringLiteral("Volume Down menu item selected"));
    adjustVolume(-kVolumeStep);
}

// Takes a signed step, +10 or -10 from the menu commands. Without a player on the target window,
// or in a build without the bridge, the command does nothing.
void AppDelegate::adjustVolume(int delta)
{
#ifdef KORVID_HAS_PLAYER_BRIDGE
    const HostWindowContext* context = contextOf(targetWindow());
    if (!context || !context->playerBridge)
        return;
    // The callback captures its own copy of the indicator and not the context, which is freed once
    // its window has closed. It tests the indicator again when it runs.
    context->playerBridge->adjustVolume(delta, context->volumeIndicator, [indicator = context->volumeIndicator](int v) {
        if (indicator)
            indicator->showVolume(v);
    });
#else
    (void)delta;
#endif
}

void AppDelegate::handleMute()
{
    glaze::printLine(QStringLiteral("Mute menu item selected"));
    // Looked up once, so that the player and the app message concern the same window. The app is
    // told even when the window has no player.
    HostWindow* window = targetWindow();
#ifdef KORVID_HAS_PLAYER_BRIDGE
    if (const HostWindowContext* context = contextOf(window); context && context->playerBridge)
        context->playerBridge->toggleMute();
#endif
    sendToApp(window, AppMethod::toggleMute());
}

void AppDelegate::hideApplication()
{
    // The list is a snapshot returned by value, so minimising a window, which removes it from the
    // shown ones, does not disturb the loop.
    for (HostWindow* window : managedWindowsInDisplayOrder())
        window->showMinimized();
}

void AppDelegate::terminate()
{
    // Only announces the wish to quit; ending the program is left to whatever is connected to the
    // signal.
    Q_EMIT applicationShouldTerminate();
}

void AppDelegate::closeWindow()
{
    if (HostWindow* window = targetWindow())
        window->close();
}

// The slot is looked up by name at run time, so a misspelt name still compiles and then has no
// effect. focusWidget() remembers the window's focused child even while the window is inactive,
// for instance when a menu is open.
void AppDelegate::forwardToFocusedEditor(const char* slot)
{
    HostWindow* window = targetWindow();
    // Text fields have undo, redo, cut, copy, paste and selectAll slots; other widgets ignore the command.
    if (QWidget* focused = window ? window->focusWidget() : nullptr)
        QMetaObject::invokeMethod(focused, slot);
}

void AppDelegate::undo()
{
    forwardToFocusedEditor("undo");
}

void AppDelegate::redo()
{
    forwardToFocusedEditor("redo");
}

void AppDelegate::cut()
{
    forwardToFocusedEditor("cut");
}

void AppDelegate::copy()
{
    forwardToFocusedEditor("copy");
}

void AppDelegate::paste()
{
    forwardToFocusedEditor("paste");
}

void AppDelegate::selectAll()
{
    forwardToFocusedEditor("selectAll");
}

void AppDelegate::toggleFullScreen()
{
    if (HostWindow* window = targetWindow())
        window->toggleFullScreen();
}

void AppDelegate::minimizeWindow()
{
    if (HostWindow* window = targetWindow())
        window->showMinimized();
}

void AppDelegate::zoomWindow()
{
    HostWindow* window = targetWindow();
    if (!window)
        return;
    // Works as a toggle: a maximised window goes back to its normal size, and a second call
    // maximises it again.
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void AppDelegate::fillWindow()
{
    HostWindow* window = targetWindow();
    // visibleFrameOf has to return nothing for a null window, because the window is used here
    // without a check of its own. Centring and tiling depend on this too.
    if (const std::optional<QRect> visible = visibleFrameOf(window))
        window->setGeometry(WindowGeometry::fill(*visible));
}

void AppDelegate::centerWindow()
{
    HostWindow* window = targetWindow();
    if (const std::optional<QRect> visible = visibleFrameOf(window))
        window->move(WindowGeometry::centred(*visible, window->size()));
}

void AppDelegate::tileWindowLeft()
{
    HostWindow* window = targetWindow();
    // The minimum width is passed along because Qt does not make a window narrower than that: half
    // of a 1200 wide area is 600, too little for a window whose minimum is 640.
    if (const std::optional<QRect> visible = visibleFrameOf(window))
        window->setGeometry(WindowGeometry::tileLeft(*visible, window->minimumWidth()));
}

void AppDelegate::tileWindowRight()
{
    HostWindow* window = targetWindow();
    if (const std::optional<QRect> visible = visibleFrameOf(window))
        window->setGeometry(WindowGeometry::tileRight(*visible, window->minimumWidth()));
}

void AppDelegate::cycleThroughWindows()
{
    // In creation order, so that repeated use visits every window rather than the two frontmost.
    std::vector<HostWindow*> windows;
    // Hidden and minimised windows are left out, so cycling never restores one.
    const auto keep = [&windows](HostWindow* window) {
        if (window && window->isVisible() && !window->isMinimized())
            windows.push_back(window);
    };
    keep(_main->window.get());
    for (const auto& [identifier, context] : _auxiliaryWindows)
        keep(context->window.get());
    if (windows.empty())
        return;
    // The target may be missing from the list, as when it is minimised; the cycle then starts at
    // the first entry. Otherwise the index wraps: with three windows, index 2 gives (2 + 1) % 3 =
    // 0, and a lone window selects itself.
    const auto current = std::find(windows.begin(), windows.end(), targetWindow());
    HostWindow* next =
        current == windows.end() ? windows.front() : windows[(current - windows.begin() + 1) % windows.size()];
    next->raise();
    next->activateWindow();
}

void AppDelegate::arrangeInFront()
{
    for (HostWindow* window : managedWindowsInDisplayOrder())
        window->raise();
}

}  // namespace korvid::host
