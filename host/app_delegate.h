#pragma once

#include "glaze/clock.h"
#include "glaze/engine/engine.h"
#include "glaze/method_channel.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/preferences.h"
#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"
#include "host/updater_controller.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

namespace korvid::host {

#ifdef KORVID_HAS_PLAYER_BRIDGE
class MacPlayerBridge;
#endif

// The host program's one delegate: sets the program up when launching has finished (engine, main window,
// player bridge) and owns everything it made. GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kMainWindowSize{1280, 720};
    static constexpr QSize kMinimumWindowSize{640, 360};

    // appLibraryPath: where libApp.so is; hostDefaultsPath: the host's own defaults file. clock: every host delay
    // and the engine's time; tests pass a virtual one, the program the system clock.
    AppDelegate(QString appLibraryPath, QString hostDefaultsPath, const glaze::Clock* clock = nullptr);
    ~AppDelegate() override;

    // The launch sequence.
    void applicationDidFinishLaunching();

    [[nodiscard]] QWidget* window() const { return _window.get(); }
    [[nodiscard]] glaze::Engine* glazeEngine() const { return _glazeEngine.get(); }
    [[nodiscard]] ContainerViewController* containerViewController() const { return _containerViewController; }
    [[nodiscard]] CustomTitleBarView* customTitleBar() const { return _customTitleBar; }
    [[nodiscard]] const std::shared_ptr<glaze::MethodChannel>& methodChannel() const { return _methodChannel; }
    [[nodiscard]] UpdaterController& updaterController();
    [[nodiscard]] glaze::PreferencesStore& hostDefaults() { return _hostDefaults; }
    [[nodiscard]] const glaze::Clock& clock() const { return _clock; }

    // The main window's centred rectangle on the primary screen's available area, or at (100, 100) without one.
    [[nodiscard]] static QRect mainWindowRect();

private:
    void setupGlazeEngine();
    void setupVLCIntegration();
    void presentMainWindow(const QRect& rect);

    const QString _appLibraryPath;
    glaze::SystemClock _systemClock;
    const glaze::Clock& _clock;
    glaze::PluginRegistry _plugins;
    glaze::PreferencesStore _hostDefaults;
    std::unique_ptr<UpdaterController> _updaterController;
    // The window goes last (it is declared first): the engine's App and the bridge still reference its views.
    std::unique_ptr<QWidget> _window;
    QPointer<ContainerViewController> _containerViewController;
    QPointer<CustomTitleBarView> _customTitleBar;
    std::unique_ptr<glaze::Engine> _glazeEngine;
    std::shared_ptr<glaze::MethodChannel> _methodChannel;
#ifdef KORVID_HAS_PLAYER_BRIDGE
    std::unique_ptr<MacPlayerBridge> _playerBridge;
#endif
};

}  // namespace korvid::host
