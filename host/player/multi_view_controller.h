#pragma once

#include "host/player/native_multi_view_store.h"
#include "host/player/vlc_player.h"

#include "glaze/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace glaze {
class Clock;
}

namespace korvid::host {

class SerialQueue;
class VideoView;

// What multi-view uses of its window's bridge. Player commands go to the bridge's queue: libVLC blocks in some.
struct MultiViewBridgeLink {
    QWidget* container = nullptr;  // the video layer under the transparent UI view
    VideoView* mainView = nullptr;
    VlcPlayer* mainPlayer = nullptr;
    SerialQueue* queue = nullptr;
    const glaze::Clock* clock = nullptr;
    // Queues a command for the window's own player (skipped once the bridge has shut down).
    std::function<void(std::function<void(VlcPlayer&)>)> mainPlayerCommand;
    std::function<QString()> userAgent;
    std::function<QString()> currentUrl;
    std::function<QString()> currentTitle;
    // The promoted tile's stream became the window's own.
    std::function<void(const QString& url, const QString& title)> adoptStream;
    // The window's video view fills the video layer again.
    std::function<void()> restoreMainVideo;
};

// Multi-view: up to four live streams in one window, each a tile with a VideoView in the window's video layer;
// the main tile is the window's own player and view, every other tile has a player of its own. Only the active
// tile is heard. Tile players report to this object alone: their states and times never reach the app, which
// would take them for the window's item. GUI thread only.
class MultiViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTiles = 4;
    static constexpr int kLateBindingDelayMs = 100;

    explicit MultiViewController(MultiViewBridgeLink link, QObject* parent = nullptr);
    ~MultiViewController() override;  // tile players are stopped and released on the queue

    [[nodiscard]] bool isMultiViewMode() const { return _isMultiViewMode; }
    [[nodiscard]] const NativeMultiViewStore& store() const { return _store; }

    // Channel operations; each returns its reply.
    bool enableMultiView();
    bool disableMultiView();
    // True when a tile was added (false while multi-view is off and when four tiles show).
    bool mvAddStream(const QString& url, const QString& name);
    bool mvReplaceActive(const QString& url, const QString& name);
    bool setActiveIndex(int index);
    // True when the tiles changed places.
    bool swapTiles(int from, int to);
    bool mvRemoveActive();
    bool mvPromoteActiveAndExit();
    // The active tile fills the area; the others keep playing, hidden. False while multi-view is off.
    bool mvEnterFullscreen();
    // Back to the grid from the full-screen tile; without one, leaves multi-view (disableMultiView).
    bool mvExitFullscreen();
    // Pauses the active tile, or plays it again when it was paused so. False while multi-view is off.
    bool mvTogglePlayPause();
    [[nodiscard]] bool isFullscreenTile() const { return _fullscreenTile; }

    // Lays the tiles out over the container (also run by each geometry sync while multi-view is on).
    void updateGridLayout();
    // The window's own player reported a state.
    void mainPlayerStateChanged(PlayerState state);
    // The UI view over the tiles is drawn see-through (VideoView::setSeenThroughTranslucentView).
    void setSeenThroughTranslucentView(bool seenThrough);

private:
    void updateActiveAudio();
    void applyVolume(const NativeMultiViewTile& tile, int volume);
    // Queues a command for the tile's player: the window's own for the main tile.
    void commandTile(const NativeMultiViewTile& tile, const std::function<void(VlcPlayer&)>& command);
    void playIfNotPlaying(const NativeMultiViewTile& tile);
    void handleTileEvent(const QUuid& id, const PlayerEvent& event);
    // Stops and releases the players on the queue, after the commands already there.
    void releasePlayers(std::vector<std::shared_ptr<VlcPlayer>> players);
    [[nodiscard]] std::shared_ptr<VlcPlayer> tilePlayer(const QUuid& id) const;

    MultiViewBridgeLink _link;
    QPointer<QWidget> _container;
    QPointer<VideoView> _mainView;
    NativeMultiViewStore _store{kMaxTiles};
    bool _isMultiViewMode = false;
    bool _seenThroughTranslucentView = false;
    std::map<QUuid, std::shared_ptr<VlcPlayer>> _tilePlayers;
    std::map<QUuid, int> _volumes;  // what each tile should hear; applied again when its player starts
    bool _fullscreenTile = false;
    // Tiles the user paused: the layout's restarts leave them paused.
    std::set<QUuid> _paused;
    // Tile players' event handlers hold its watch: a report posted before this object went is dropped.
    glaze::Lifetime _lifetime;
};

}  // namespace korvid::host
