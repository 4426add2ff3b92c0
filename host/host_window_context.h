#pragma once

#include "glaze/engine/engine.h"
#include "glaze/method_channel.h"
#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"
#include "host/fullscreen_presenter.h"
#include "host/host_window.h"
#include "host/volume_indicator.h"

#include <QPointer>

#include <memory>

class QMenu;

namespace korvid::host {

#ifdef KORVID_HAS_PLAYER_BRIDGE
class MacPlayerBridge;
#endif

// Everything one window owns: the main window's and each extra window's. GUI thread only.
struct HostWindowContext {
    HostWindowContext() = default;
    HostWindowContext(const HostWindowContext&) = delete;
    HostWindowContext& operator=(const HostWindowContext&) = delete;
    // Stops the player first, then the window's App (its timers, tasks and workers go with it), then frees the
    // views: nothing of the window runs on into freed memory.
    ~HostWindowContext();

    QString windowIdentifier;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<glaze::Engine> glazeEngine;
    std::shared_ptr<glaze::MethodChannel> methodChannel;
#ifdef KORVID_HAS_PLAYER_BRIDGE
    std::unique_ptr<MacPlayerBridge> playerBridge;
#endif
    QPointer<ContainerViewController> containerViewController;
    QPointer<CustomTitleBarView> titleBarView;
    QPointer<VolumeIndicator> volumeIndicator;
    // The six menus as one pop-up (the bar's icon opens it); its actions carry the window's shortcuts.
    QPointer<QMenu> menus;
    std::unique_ptr<FullscreenPresenter> fullscreen;

    // Shuts the player down; idempotent.
    void shutdownPlayer();
};

}  // namespace korvid::host
