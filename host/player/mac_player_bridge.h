#pragma once

#include <QObject>

#include <memory>

class QWidget;

namespace glaze {
class BinaryMessenger;
class PreferencesStore;
}  // namespace glaze

namespace korvid::host {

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

// One window's player: owns the libVLC player, its video view, the serial command queue "org.korvid.vlc" and
// the window's channel "org.korvid.player/communicate" (it replaces the provisional handler when built).
// GUI thread only; player commands run on the queue and player events are moved to the GUI thread.
class MacPlayerBridge : public QObject {
    Q_OBJECT
public:
    explicit MacPlayerBridge(const PlayerBridgeSetup& setup, QObject* parent = nullptr);
    ~MacPlayerBridge() override;  // shuts down when shutdown() was not called

    // Stops the player, runs what is queued, stops the queue, delivers the last replies and events, releases
    // the channel and the video view. Call when the window closes, before its views and engine context are
    // freed; afterwards the bridge answers nothing. Idempotent.
    void shutdown();

    // The title bar's volume slider (0..100); no reply.
    void setVolumeDirectly(int volume);

    // The view the player paints into; null when there was no video host, and after shutdown().
    [[nodiscard]] VideoView* videoView() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace korvid::host
