#pragma once

#include "host/notices/external_player.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace glaze {
class BinaryMessenger;
class Clock;
class PreferencesStore;
}  // namespace glaze

namespace korvid::host {

class NativeMultiViewStore;
class VideoView;

// What a window hands its bridge: the window's messenger, the layer under the transparent UI view where the
// video view goes, whether this is the master window, and the host's own defaults store. glazeView (optional)
// is the transparent UI view itself, whose opacity the app may set.
struct PlayerBridgeSetup {
    glaze::BinaryMessenger* messenger = nullptr;
    QWidget* videoHost = nullptr;
    bool isMasterWindow = true;
    glaze::PreferencesStore* hostDefaults = nullptr;
    QWidget* glazeView = nullptr;
};

// What the host lends its bridges: the clock that times every delay (the system's when null) and the launcher
// that starts the external player (a detached process when empty).
struct PlayerBridgeServices {
    const glaze::Clock* clock = nullptr;
    ProgramLauncher launcher;
};

// One window's player: owns the libVLC player, its video view, the serial command queue "org.korvid.vlc" and
// the window's channel "org.korvid.player/communicate" (it replaces the provisional handler when built).
// GUI thread only; player commands run on the queue and player events are moved to the GUI thread.
class MacPlayerBridge : public QObject {
    Q_OBJECT
public:
    explicit MacPlayerBridge(const PlayerBridgeSetup& setup, QObject* parent = nullptr);
    MacPlayerBridge(const PlayerBridgeSetup& setup, const PlayerBridgeServices& services, QObject* parent = nullptr);
    ~MacPlayerBridge() override;  // shuts down when shutdown() was not called

    // Call when the window closes, before its views and engine context are freed. Returns at once: the video
    // view goes now, calls that arrive from now on are dropped unanswered, and the player is stopped (after the
    // commands already queued) and released on the player queue; shutDownFinished follows. Releasing the bridge
    // before that waits for the queue. Idempotent.
    void shutdown();

    // The title bar's volume slider (0..100); no reply.
    void setVolumeDirectly(int volume);
    // The volume keys: the player's volume (50 without an audio output) plus delta, limited to 0..100 and applied
    // when the output exists. done gets the new level on the GUI thread, unless context has gone by then.
    void adjustVolume(int delta, QObject* context, std::function<void(int)> done);
    // Mutes, or restores a muted player to 50.
    void toggleMute();
    // The player's volume, 100 without an audio output; done runs on the GUI thread unless context has gone.
    void readVolume(QObject* context, std::function<void(int)> done);

    // The view the player paints into; null when there was no video host, and after shutdown().
    [[nodiscard]] VideoView* videoView() const;

    // The multi-view tiles (empty while multi-view is off).
    [[nodiscard]] const NativeMultiViewStore& multiViewStore() const;
    // Lays the video out for the video host's size now, as after the window was resized, moved or changed to or
    // from full screen.
    void forceGeometrySync();

Q_SIGNALS:
    // GUI thread, once after shutdown(): the player has stopped and is released; its last reports were sent.
    void shutDownFinished();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace korvid::host
