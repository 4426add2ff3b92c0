#pragma once

#include "glaze/clock.h"
#include "glaze/engine/app_entry_points.h"
#include "glaze/engine/engine.h"
#include "glaze/method_channel.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/preferences.h"
#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"
#include "host/host_window.h"
#include "host/updater_controller.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace korvid::host {

#ifdef KORVID_HAS_PLAYER_BRIDGE
class MacPlayerBridge;
#endif
struct HostWindowContext;

// The host program's one delegate: sets the program up when launching has finished (engine, main window,
// player bridge), opens extra windows, carries out the menu and title-bar commands on the window they belong to
// and owns everything it made. GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kMainWindowSize{1280, 720};
    static constexpr QSize kMinimumWindowSize{640, 360};
    static constexpr int kVolumeStep = 10;
    static constexpr int kVolumeSliderSyncDelayMs = 1000;

    // appLibraryPath: where libApp.so is; hostDefaultsPath: the host's own defaults file. clock: every host delay
    // and the engine's time; tests pass a virtual one, the program the system clock.
    AppDelegate(QString appLibraryPath, QString hostDefaultsPath, const glaze::Clock* clock = nullptr);
    // With the app's entry points at hand (tests run an app of their own).
    AppDelegate(glaze::AppEntryPoints entry, QString hostDefaultsPath, const glaze::Clock* clock = nullptr);
    ~AppDelegate() override;

    // The launch sequence.
    void applicationDidFinishLaunching();

    // The main window's parts.
    [[nodiscard]] HostWindow* window() const;
    [[nodiscard]] glaze::Engine* glazeEngine() const;
    [[nodiscard]] ContainerViewController* containerViewController() const;
    [[nodiscard]] CustomTitleBarView* customTitleBar() const;
    [[nodiscard]] const std::shared_ptr<glaze::MethodChannel>& methodChannel() const { return _methodChannel; }
    [[nodiscard]] UpdaterController& updaterController();
    [[nodiscard]] glaze::PreferencesStore& hostDefaults() { return _hostDefaults; }
    [[nodiscard]] const glaze::Clock& clock() const { return _clock; }

    // The main window's centred rectangle on the primary screen's available area, or at (100, 100) without one.
    [[nodiscard]] static QRect mainWindowRect();
    // The support page on the configured site ("productSiteURL" in the host defaults, an https address); none
    // when no usable site is set.
    [[nodiscard]] std::optional<QUrl> supportPageUrl();

    // The window a menu command applies to: the active window when it is one of ours, else the frontmost shown
    // one, else the main window.
    [[nodiscard]] HostWindow* targetWindow() const;
    // The shown, not minimised host windows, most recently active first.
    [[nodiscard]] std::vector<HostWindow*> managedWindowsInDisplayOrder() const;
    [[nodiscard]] CustomTitleBarView* titleBarView(const QWidget* window) const;
    // What a host window owns; null for any other window.
    [[nodiscard]] const HostWindowContext* contextOf(const QWidget* window) const;
    [[nodiscard]] std::size_t auxiliaryWindowCount() const { return _auxiliaryWindows.size(); }
    // How addresses are opened (the desktop's URL launcher unless a test records them).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { _urlOpener = std::move(opener); }

    // The menu commands.
    void handleAbout();
    void handleKorvidSettings();
    void handleCheckForUpdates();
    void handleMenus();
    void hideApplication();
    void terminate();
    void handleNewWindow();
    void closeWindow();
    void handleClearCache();
    void handleAddProvider();
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void handleSearch();
    void toggleFullScreen();
    void handleVolumeUp();
    void handleVolumeDown();
    void handleMute();
    void minimizeWindow();
    void zoomWindow();
    void fillWindow();
    void centerWindow();
    void tileWindowLeft();
    void tileWindowRight();
    void cycleThroughWindows();
    void arrangeInFront();
    void handleSupport();
    void handleAcknowledgements();

Q_SIGNALS:
    // The program should end (Quit, the main window's own close button, or the last window closed).
    void applicationShouldTerminate();

private:
    void setupGlazeEngine();
    void setupVLCIntegration();
    void presentMainWindow(const QRect& rect);
    void createNewWindow();
    [[nodiscard]] std::unique_ptr<glaze::Engine> makeEngine();
    // Window content, menus, title-bar wiring, volume indicator and full-screen presenter of one window.
    void composeWindow(HostWindowContext& context);
    void wireTitleBar(CustomTitleBarView* bar);
    void windowWillClose(HostWindow* window);
    void synchronizeForWindow(HostWindow* window);
    void syncVolumeSliderWithVLC();
    void adjustVolume(int delta);
    void sendToApp(HostWindow* window, const QString& method, glaze::Value arguments = {});
    void forwardToFocusedEditor(const char* slot);
    void customCloseAction(HostWindow* window);
    void showTitleBarMenu(CustomTitleBarView* bar, bool help);
    [[nodiscard]] HostWindowContext* mutableContextOf(const QWidget* window) const;
    [[nodiscard]] std::optional<QRect> visibleFrameOf(const QWidget* window) const;

    const QString _appLibraryPath;
    std::optional<glaze::AppEntryPoints> _entry;
    glaze::SystemClock _systemClock;
    const glaze::Clock& _clock;
    glaze::PluginRegistry _plugins;
    glaze::PreferencesStore _hostDefaults;
    std::unique_ptr<UpdaterController> _updaterController;
    std::function<bool(const QUrl&)> _urlOpener;
    std::unique_ptr<HostWindowContext> _main;
    // The main channel as made at launch; the provisional handler answers on it until the bridge is built.
    std::shared_ptr<glaze::MethodChannel> _methodChannel;
    // The extra windows by identifier, from their creation until they close.
    std::map<QString, std::unique_ptr<HostWindowContext>> _auxiliaryWindows;
    // Extra windows whose close is running; freed from the event loop right after.
    std::vector<std::unique_ptr<HostWindowContext>> _closingWindows;
    // Host windows, most recently active first.
    std::vector<QPointer<HostWindow>> _activationOrder;
    std::int64_t _nextEngineIndex = 1;
};

}  // namespace korvid::host
