/*
 * Runs a grid of video tiles inside one container widget, the first being the window's own player
 * and the others players created here. The store holds the tile order and the active index, while
 * players, wanted volumes and user pauses are kept beside it by tile id, so reordering leaves them
 * valid. Operations change the store first and then call updateGridLayout and updateActiveAudio,
 * which work out frames, visibility and volume from it. Commands pass through commandTile to the
 * link or the shared queue; tile reports travel the other way, through the application's event
 * loop.
 */
#include "host/player/multi_view_controller.h"

#include "host/native_shared/native_logger.h"
#include "host/player/host_credential_mask.h"
#include "host/player/native_vlc_factory.h"
#include "host/player/player_address.h"
#include "host/player/serial_queue.h"
#include "host/player/video_view.h"

#include "glaze/clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace korvid::host {

namespace {

QString describe(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A frame in whole pixels, edges rounded, so neighbouring tiles meet without gap or overlap.
QRect pixelRect(const QRectF& frame)
{
    // Rounding the edges rather than the sizes is what closes the seams. Two tiles sharing a width
    // of 101 meet at 50.5, which rounds to 51 for both, giving widths of 51 and 50; rounding each
    // width would give 51 twice and overrun the area by a pixel.
    const QPoint topLeft(static_cast<int>(std::lround(frame.left())), static_cast<int>(std::lround(frame.top())));
    const QPoint end(static_cast<int>(std::lround(frame.right())), static_cast<int>(std::lround(frame.bottom())));
    return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

}  // namespace

// The container and main view are read from _link because the parameter has already been moved
// from, so _link has to be declared before them in the class.
MultiViewController::MultiViewController(MultiViewBridgeLink link, QObject* parent)
    : QObject(parent), _link(std::move(link)), _container(_link.container), _mainView(_link.mainView)
{
}

// Releases the tile players without going through disableMultiView, so the window's player gets no
// command and no restore callback runs during destruction. The queue in _link must still exist
// here.
MultiViewController::~MultiViewController()
{
    std::vector<std::shared_ptr<VlcPlayer>> players;
    for (auto& [id, player] : _tilePlayers)
        players.push_back(std::move(player));
    _tilePlayers.clear();
    releasePlayers(std::move(players));
}

// Gives null for the window's own tile too, since its player is never entered in the map; callers
// rely on this to avoid releasing it.
std::shared_ptr<VlcPlayer> MultiViewController::tilePlayer(const QUuid& id) const
{
    const auto found = _tilePlayers.find(id);
    return found == _tilePlayers.end() ? nullptr : found->second;
}

bool MultiViewController::enableMultiView()
{
    if (_isMultiViewMode) {
        NativeLogger::info(QStringLiteral("Multi-view enable requested while already active"));
        updateGridLayout();
        return true;
    }
    if (!_container)
        return false;
    // Set before the layout call below, which returns at once while the flag is false.
    _isMultiViewMode = true;
    const QString title = _link.currentTitle();
    // The store restarts with the window's own tile alone, marked as original. That mark sends its
    // commands through the link and keeps its view from being deleted when multi-view ends.
    _store.reset({QUuid::createUuid(), _mainView, _link.mainPlayer,
                  title.isEmpty() ? QStringLiteral("Main Stream") : title, _link.currentUrl(), true});
    updateGridLayout();
    updateActiveAudio();
    NativeLogger::info(QStringLiteral("Multi-view enabled using existing original player view"));
    return true;
}

bool MultiViewController::mvAddStream(const QString& url, const QString& name)
{
    if (!_isMultiViewMode || _store.count() >= _store.maxTiles() || !_container)
        return false;
    // Ownership is shared with the queued commands, which capture their own copy, so removing the
    // tile cannot free the player under a command still waiting.
    auto player = std::shared_ptr<VlcPlayer>(NativeVLCFactory::makeMediaPlayer(_link.userAgent(), true));
    auto* view = new VideoView(player->frames(), _container);
    view->setSeenThroughTranslucentView(_seenThroughTranslucentView);
    view->setGeometry(_container->rect());
    view->lower();
    view->show();
    NativeLogger::info(QStringLiteral("[mvAddStream] Created tile view with black opaque background for ") + name);
    const QUuid id = QUuid::createUuid();
    // libVLC's thread: hand the report to the GUI thread; dropped there when this object has gone.
    player->setEventHandler([lifetime = _lifetime.watch(), this, id](const PlayerEvent& event) {
        // The call is posted to the application object because this controller may be gone by
        // then. The lifetime is tested inside the posted call, on the thread where the controller
        // is used, not on libVLC's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [lifetime, this, id, event] {
                if (!lifetime.ended())
                    handleTileEvent(id, event);
            },
            Qt::QueuedConnection);
    });
    // Only addresses the player may open; any other leaves the tile without media.
    if (playableAddress(url)) {
        const MediaOptions options =
            NativeVLCFactory::getOptimalMediaOptions(_link.userAgent(), NativeVLCFactory::kDefaultNetworkCacheMs);
        _link.queue->async([player, url, options] {
            if (player->setMedia(url, options))
                player->play();
        });
    }
    const NativeMultiViewTile tile{id, view, player.get(), name, url, false};
    // The map holds the owning reference, the tile only a raw pointer. The entry must exist before
    // the layout and audio calls below, because commandTile finds the player by id and drops the
    // command without it.
    _tilePlayers.emplace(id, player);
    _store.append(tile);
    NativeLogger::info(QStringLiteral("[mvAddStream] Added tile for ") + name + QStringLiteral(" -> player: ") +
                       QStringLiteral("VlcPlayer(0x%1)").arg(reinterpret_cast<quintptr>(player.get()), 0, 16));
    updateGridLayout();
    updateActiveAudio();
    _link.clock->singleShot(kLateBindingDelayMs, this, [this, id, name] {
        // Looked up again by id, since the tile may have been removed or moved to another index
        // during the delay.
        const auto& tiles = _store.tiles();
        const auto found = std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.id == id; });
        if (found == tiles.end())
            return;
        NativeLogger::info(QStringLiteral("[mvAddStream] Late binding drawable for ") + name);
        playIfNotPlaying(*found);
        updateGridLayout();
    });
    return true;
}

// Opens another stream in the active tile, reusing its player and view. It goes through
// commandTile, so it works for the window's own tile as well.
bool MultiViewController::mvReplaceActive(const QString& url, const QString& name)
{
    const auto active = _store.activeTile();
    if (!_isMultiViewMode || !active)
        return false;
    if (playableAddress(url)) {
        const MediaOptions options =
            NativeVLCFactory::getOptimalMediaOptions(_link.userAgent(), NativeVLCFactory::kDefaultNetworkCacheMs);
        auto command = [url, options](VlcPlayer& player) {
            player.stop();
            if (player.setMedia(url, options))
                player.play();
        };
        commandTile(*active, command);
    }
    // The new stream starts playing, so a leftover pause mark would make the next
    // mvTogglePlayPause call play instead of pause.
    _paused.erase(active->id);
    _store.replaceActive(active->updating(name, url));
    updateActiveAudio();
    return true;
}

bool MultiViewController::setActiveIndex(int index)
{
    // In the grid the frames do not depend on the active index, so only the sound follows it; with
    // one tile filling the area, another tile has to be shown as well.
    const bool set = _store.setActiveIndex(index);
    if (set && _fullscreenTile)
        updateGridLayout();
    updateActiveAudio();
    return set;
}

bool MultiViewController::swapTiles(int from, int to)
{
    if (!_isMultiViewMode || !_store.swap(from, to))
        return false;
    // Frames follow the store's order and sound its active index, so both are worked out again.
    // Players, volumes and pauses are keyed by id and need no change.
    updateGridLayout();
    updateActiveAudio();
    return true;
}

bool MultiViewController::mvRemoveActive()
{
    if (!_isMultiViewMode)
        return false;
    const auto removed = _store.removeActive();
    if (!removed)
        return false;
    _volumes.erase(removed->id);
    _paused.erase(removed->id);
    if (auto player = tilePlayer(removed->id)) {
        _tilePlayers.erase(removed->id);
        releasePlayers({player});
    }
    delete removed->view.data();
    updateGridLayout();
    updateActiveAudio();
    return true;
}

// Reopens the active tile's address in the window's player instead of handing over the tile's
// player, which disableMultiView then stops with the others. The stream therefore starts afresh.
bool MultiViewController::mvPromoteActiveAndExit()
{
    const auto active = _store.activeTile();
    if (!_isMultiViewMode || !active)
        return false;
    // Only another tile's stream moves to the window's player; the main tile already is that player.
    if (!active->isOriginal) {
        const MediaOptions options =
            NativeVLCFactory::getOptimalMediaOptions(_link.userAgent(), NativeVLCFactory::kDefaultNetworkCacheMs);
        const bool playable = playableAddress(active->url).has_value();
        _link.mainPlayerCommand([url = active->url, options, playable](VlcPlayer& player) {
            player.stop();
            if (playable && player.setMedia(url, options))
                player.play();
            player.setMuted(false);
            player.setVolume(100);
        });
        _link.adoptStream(active->url, active->name);
    }
    return disableMultiView();
}

bool MultiViewController::mvEnterFullscreen()
{
    if (!_isMultiViewMode || !_store.activeTile())
        return false;
    _fullscreenTile = true;
    NativeLogger::info(QStringLiteral("[mvEnterFullscreen] Tile %1 fills the area").arg(_store.activeIndex()));
    updateGridLayout();
    return true;
}

// Steps back one level at a time: from a tile filling the area, the first call returns to the grid
// and the second leaves multi-view.
bool MultiViewController::mvExitFullscreen()
{
    if (!_fullscreenTile)
        return disableMultiView();
    _fullscreenTile = false;
    NativeLogger::info(QStringLiteral("[mvExitFullscreen] Back to the grid"));
    updateGridLayout();
    return true;
}

bool MultiViewController::mvTogglePlayPause()
{
    const auto active = _store.activeTile();
    if (!_isMultiViewMode || !active)
        return false;
    // The pause mark, not the player's state, decides the direction. On the first call erase finds
    // nothing, so the id is inserted and the player pauses; on the second it removes the id and
    // the player resumes.
    const bool resume = _paused.erase(active->id) > 0;
    if (!resume)
        _paused.insert(active->id);
    commandTile(*active, [resume](VlcPlayer& player) {
        if (resume)
            player.play();
        else
            player.pause();
    });
    return true;
}

bool MultiViewController::disableMultiView()
{
    if (!_isMultiViewMode)
        return false;
    _isMultiViewMode = false;
    _fullscreenTile = false;
    // The window's own video, paused as a tile, plays on as the single video.
    const auto original = std::find_if(_store.tiles().begin(), _store.tiles().end(),
                                       [this](const auto& t) { return t.isOriginal && _paused.count(t.id) > 0; });
    if (original != _store.tiles().end())
        _link.mainPlayerCommand([](VlcPlayer& player) { player.play(); });
    // Cleared only after the search above, which needs the marks to know whether the window's own
    // video was paused.
    _paused.clear();
    std::vector<std::shared_ptr<VlcPlayer>> players;
    for (const NativeMultiViewTile& tile : _store.tiles()) {
        if (tile.isOriginal)
            continue;
        delete tile.view.data();
        if (auto player = tilePlayer(tile.id))
            players.push_back(std::move(player));
    }
    _tilePlayers.clear();
    _volumes.clear();
    releasePlayers(std::move(players));
    // Behind the tile players' stops: the window's player is heard again at full volume.
    _link.mainPlayerCommand([](VlcPlayer& player) {
        player.setMuted(false);
        player.setVolume(100);
    });
    _store.clear();
    _link.restoreMainVideo();
    NativeLogger::info(QStringLiteral("Multi-view disabled, original player restored with full constraints and audio"));
    return true;
}

// Besides placing the views, this restarts tiles that have stopped, unless the user paused them.
void MultiViewController::updateGridLayout()
{
    if (!_isMultiViewMode || !_container)
        return;
    const QRectF bounds = _container->rect();
    const int count = _store.count();
    NativeLogger::info(QStringLiteral("[updateGridLayout] Using bounds: ") + describe(bounds) +
                       QStringLiteral(" for player count: ") + QString::number(count));
    for (int i = 0; i < count; ++i) {
        const NativeMultiViewTile& tile = _store.tiles()[static_cast<std::size_t>(i)];
        // The full-screen tile takes the frame of a single tile; the others keep playing out of sight.
        const bool shown = !_fullscreenTile || i == _store.activeIndex();
        // With three tiles and index 2 filling the area, all three get the whole bounds but only
        // the last is visible.
        const QRectF frame = _fullscreenTile ? NativeMultiViewLayout::tileFrame(bounds, 1, 0)
                                             : NativeMultiViewLayout::tileFrame(bounds, count, i);
        NativeLogger::info(QStringLiteral("[updateGridLayout] Tile %1: frame=").arg(i) + describe(frame));
        if (tile.view) {
            tile.view->setGeometry(pixelRect(frame));
            tile.view->setVisible(shown);
        }
        playIfNotPlaying(tile);
    }
}

// The window's player does not report through handleTileEvent, so its start is passed in here and
// the volumes are applied again for the same reason.
void MultiViewController::mainPlayerStateChanged(PlayerState state)
{
    if (_isMultiViewMode && (state == PlayerState::Playing || state == PlayerState::Buffering))
        updateActiveAudio();
}

void MultiViewController::setSeenThroughTranslucentView(bool seenThrough)
{
    // Remembered for tiles added later; those already in the store are updated below.
    _seenThroughTranslucentView = seenThrough;
    for (const NativeMultiViewTile& tile : _store.tiles()) {
        if (tile.view)
            tile.view->setSeenThroughTranslucentView(seenThrough);
    }
}

void MultiViewController::handleTileEvent(const QUuid& id, const PlayerEvent& event)
{
    if (event.kind != PlayerEvent::Kind::StateChanged)
        return;
    if (event.state != PlayerState::Playing && event.state != PlayerState::Buffering)
        return;
    // A report posted before the tile was removed can still arrive. Checking the store first also
    // keeps the _volumes lookup from creating an entry for a removed id.
    const auto& tiles = _store.tiles();
    const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.id == id; });
    // The audio output exists once the player runs: the volume set before may not have taken.
    if (tile != tiles.end())
        applyVolume(*tile, _volumes[id]);
}

// Exactly the active tile is audible: with three tiles and index 1 active, the volumes become 0,
// 100 and 0. The silent ones keep playing.
void MultiViewController::updateActiveAudio()
{
    const auto& tiles = _store.tiles();
    for (int i = 0; i < static_cast<int>(tiles.size()); ++i)
        applyVolume(tiles[static_cast<std::size_t>(i)], i == _store.activeIndex() ? 100 : 0);
}

void MultiViewController::applyVolume(const NativeMultiViewTile& tile, int volume)
{
    // Recorded before the command is sent, so handleTileEvent can repeat it once the player runs.
    _volumes[tile.id] = volume;
    commandTile(tile, [volume](VlcPlayer& player) { player.setVolume(volume); });
}

// For tiles created here the command runs later on the queue, so it must capture values, not
// references to locals or to the tile.
void MultiViewController::commandTile(const NativeMultiViewTile& tile, const std::function<void(VlcPlayer&)>& command)
{
    if (tile.isOriginal)
        _link.mainPlayerCommand(command);
    else if (auto player = tilePlayer(tile.id))
        _link.queue->async([player, command] { command(*player); });
}

void MultiViewController::playIfNotPlaying(const NativeMultiViewTile& tile)
{
    // A player the user paused is left alone, and so is one on its way to playing.
    if (_paused.count(tile.id) > 0)
        return;
    // The state is read when the command runs, behind those already queued. After mvAddStream it
    // therefore sees the effect of the queued play and does not start an opening player twice.
    auto start = [](VlcPlayer& player) {
        const PlayerState state = player.state();
        if (state != PlayerState::Playing && state != PlayerState::Opening && state != PlayerState::Buffering)
            player.play();
    };
    commandTile(tile, start);
}

void MultiViewController::releasePlayers(std::vector<std::shared_ptr<VlcPlayer>> players)
{
    if (players.empty())
        return;
    // Kept as a named job and not moved into the queue, because it must still be intact to run
    // here if the queue refuses it.
    auto job = [players = std::move(players)]() mutable {
        for (auto& player : players) {
            // Waits for a report being handed over; none comes after this.
            player->setEventHandler({});
            // Stopping comes after the handler is removed, so the state changes it causes are not
            // reported.
            player->stop();
        }
        players.clear();
    };
    // A bridge that has shut down still releases the players, here, after its queue has ended.
    if (!_link.queue->async(job))
        job();
}

}  // namespace korvid::host
