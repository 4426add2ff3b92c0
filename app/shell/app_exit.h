#pragma once

#include "glaze/lifetime.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvid {
class Logger;
}

namespace korvid::shell {

// What the exit sequence drives. Each window wires its own: playback control's pause and host-state text, the
// UI side's keep-awake request, the channel endpoint's native keep-awake release and the engine's end-of-app
// request. Any of the awaited calls may throw; the sequence reports it and goes on.
class AppExitServices {
public:
    virtual ~AppExitServices() = default;
    // Pauses the player, saving the position of non-live content and releasing both keep-awake requests.
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> releaseUiWakelock() = 0;
    // Whether the window has its channel endpoint (naCommModel) now.
    [[nodiscard]] virtual bool hasNativeAppCommunication() const = 0;
    virtual QCoro::Task<bool> disableNativeWakelock() = 0;
    // Closes the window; for the main window that ends the program, as its close button does.
    virtual QCoro::Task<> requestEngineExit() = 0;
    // Playback control's host-state text ("shutdown_requested", "shutdown").
    virtual void setHostState(const QString& state) = 0;
};

// The engine's end-of-app request for the window holding `view`: closes that top-level window on the next turn of
// the event loop, so the exit sequence finishes its own steps first. Nothing happens when the view is gone.
QCoro::Task<> closeWindowOf(QPointer<QWidget> view);

// The one routine that ends the app on the user's request (the exit dialog and the menu's exit entry). It runs
// at most once per window; a request while it runs or after it completed is logged and ignored. GUI thread only.
class AppExit {
public:
    AppExit(const Logger& logger, AppExitServices& services);
    ~AppExit();
    AppExit(const AppExit&) = delete;
    AppExit& operator=(const AppExit&) = delete;

    // Never fails towards the caller. Safe to start without awaiting: the window may close while it waits.
    QCoro::Task<> performAppExit();

    [[nodiscard]] bool inProgress() const { return _inProgress; }
    [[nodiscard]] bool completed() const { return _completed; }

private:
    const Logger& _logger;
    AppExitServices& _services;
    glaze::Lifetime _lifetime;
    bool _inProgress = false;
    bool _completed = false;
};

}  // namespace korvid::shell
