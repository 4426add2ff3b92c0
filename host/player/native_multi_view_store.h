#pragma once

#include "host/player/video_view.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace korvid::host {

class VlcPlayer;

// One multi-view tile. A value: copies share the tile's view and player, which the multi-view operations own.
struct NativeMultiViewTile {
    QUuid id;
    QPointer<VideoView> view;
    VlcPlayer* player = nullptr;
    QString name;
    QString url;
    bool isOriginal = false;  // the main tile: the window's own player and video view

    // A copy with the same id, view and player; an absent argument keeps the tile's value.
    [[nodiscard]] NativeMultiViewTile updating(std::optional<QString> newName, std::optional<QString> newUrl = {},
                                               std::optional<bool> newIsOriginal = {}) const;
    bool operator==(const NativeMultiViewTile&) const = default;
};

// The tiles in grid order with the active one (the one heard, and the one the app replaces or removes). A refused
// operation changes nothing. GUI thread only.
class NativeMultiViewStore {
public:
    explicit NativeMultiViewStore(int maxTiles) : _maxTiles(maxTiles) {}

    [[nodiscard]] const std::vector<NativeMultiViewTile>& tiles() const { return _tiles; }
    [[nodiscard]] int activeIndex() const { return _activeIndex; }
    [[nodiscard]] int maxTiles() const { return _maxTiles; }
    [[nodiscard]] int count() const { return static_cast<int>(_tiles.size()); }
    [[nodiscard]] bool isActive() const { return !_tiles.empty(); }
    [[nodiscard]] std::optional<NativeMultiViewTile> activeTile() const;

    void reset(const NativeMultiViewTile& tile);
    void clear();
    // False when full.
    bool append(const NativeMultiViewTile& tile);
    // The tile that was active, or none when there is no active tile.
    std::optional<NativeMultiViewTile> replaceActive(const NativeMultiViewTile& tile);
    // Refused with fewer than 2 tiles and for the main tile (isOriginal), wherever a swap has put it: the main
    // tile is the window's own player and never leaves as an ordinary tile. The next tile moves into the place;
    // when the last tile left, the new last one is active.
    std::optional<NativeMultiViewTile> removeActive();
    bool setActiveIndex(int index);
    // The same tile stays active. Refused for equal or out-of-range indexes.
    bool swap(int from, int to);
    // Keeps only the active tile, at index 0.
    std::optional<NativeMultiViewTile> promoteActive();

private:
    std::vector<NativeMultiViewTile> _tiles;
    int _activeIndex = 0;
    const int _maxTiles;
};

// The grid: where tile `index` of `total` lies inside `rect` (top-left origin). Outer edges reach `videoExpansion`
// beyond the rectangle so no seam of background shows at the border; inner seams stay on the half-way lines.
namespace NativeMultiViewLayout {

inline constexpr double kVideoExpansion = 1.0;

[[nodiscard]] QRectF tileFrameInternal(const QRectF& rect, int total, int index, double videoExpansion);
[[nodiscard]] QRectF tileFrame(const QRectF& rect, int total, int index);
[[nodiscard]] QRectF videoFrame(const QRectF& rect, int total, int index);

}  // namespace NativeMultiViewLayout

}  // namespace korvid::host
