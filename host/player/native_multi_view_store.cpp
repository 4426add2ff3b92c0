/*
 * Keeps an ordered list of tiles with one active index, and computes the rectangle that each grid
 * position takes. Operations that can be refused check their indexes or the count first and then
 * return false or none with the list untouched. Those that shorten or reorder the list also
 * correct the active index, so it keeps naming a tile as long as there is one. The layout
 * functions hold no state: a tile's place follows from its position in the list, the tile count
 * and the rectangle.
 */
#include "host/player/native_multi_view_store.h"

#include <algorithm>
#include <utility>

namespace korvid::host {

NativeMultiViewTile NativeMultiViewTile::updating(std::optional<QString> newName, std::optional<QString> newUrl,
                                                  std::optional<bool> newIsOriginal) const
{
    NativeMultiViewTile copy = *this;
    if (newName)
        copy.name = std::move(*newName);
    if (newUrl)
        copy.url = std::move(*newUrl);
    if (newIsOriginal)
        copy.isOriginal = *newIsOriginal;
    return copy;
}

std::optional<NativeMultiViewTile> NativeMultiViewStore::activeTile() const
{
    // An empty store has index 0 and count 0, so the upper bound is what yields none here.
    if (_activeIndex < 0 || _activeIndex >= count())
        return std::nullopt;
    return _tiles[static_cast<std::size_t>(_activeIndex)];
}

void NativeMultiViewStore::reset(const NativeMultiViewTile& tile)
{
    _tiles = {tile};
    _activeIndex = 0;
}

void NativeMultiViewStore::clear()
{
    _tiles.clear();
    _activeIndex = 0;
}

bool NativeMultiViewStore::append(const NativeMultiViewTile& tile)
{
    if (count() >= _maxTiles)
        return false;
    _tiles.push_back(tile);
    return true;
}

std::optional<NativeMultiViewTile> NativeMultiViewStore::replaceActive(const NativeMultiViewTile& tile)
{
    // The old tile is copied out before its slot is overwritten, so the caller can still release
    // what it refers to.
    auto replaced = activeTile();
    if (replaced)
        _tiles[static_cast<std::size_t>(_activeIndex)] = tile;
    return replaced;
}

std::optional<NativeMultiViewTile> NativeMultiViewStore::removeActive()
{
    if (count() < 2 || _activeIndex < 0 || _activeIndex >= count() ||
        _tiles[static_cast<std::size_t>(_activeIndex)].isOriginal)
        return std::nullopt;
    const auto position = _tiles.begin() + _activeIndex;
    // Copied first, because erase() destroys the element and invalidates the iterator.
    NativeMultiViewTile removed = *position;
    _tiles.erase(position);
    // With three tiles and index 2 active, two remain and min(2, 1) gives 1. With index 0 active
    // it stays 0, where the next tile now stands. The check above leaves at least one tile, so
    // this cannot become -1.
    _activeIndex = std::min(_activeIndex, count() - 1);
    return removed;
}

bool NativeMultiViewStore::setActiveIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    _activeIndex = index;
    return true;
}

bool NativeMultiViewStore::swap(int from, int to)
{
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to)
        return false;
    std::swap(_tiles[static_cast<std::size_t>(from)], _tiles[static_cast<std::size_t>(to)]);
    // The index follows its tile: with 0 active, swap(0, 2) makes it 2, while swap(1, 2) leaves it
    // at 0.
    if (_activeIndex == from)
        _activeIndex = to;
    else if (_activeIndex == to)
        _activeIndex = from;
    return true;
}

std::optional<NativeMultiViewTile> NativeMultiViewStore::promoteActive()
{
    auto promoted = activeTile();
    // The promoted tile is a copy, so reset() can replace the list it came from.
    if (promoted)
        reset(*promoted);
    return promoted;
}

namespace NativeMultiViewLayout {

QRectF tileFrameInternal(const QRectF& rect, int total, int index, double e)
{
    // An invalid position gets the whole rectangle, without the expansion.
    if (total < 1 || index < 0 || index >= total)
        return rect;
    const double minX = rect.x();
    const double minY = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    const double hw = w / 2;
    const double hh = h / 2;
    if (total == 1)
        return e > 0 ? QRectF(minX - e, minY - e, w + 2 * e, h + 2 * e) : rect;
    // For 1920 x 1080 at the origin and e = 1, the left tile is (-1, -1, 961, 1082) and ends at x
    // = 960, exactly where the right one starts.
    if (total == 2) {
        return index == 0 ? QRectF(minX - e, minY - e, hw + e, h + 2 * e)
                          : QRectF(minX + hw, minY - e, hw + e, h + 2 * e);
    }
    if (total == 3) {
        switch (index) {
            case 0:
                return {minX - e, minY - e, w + 2 * e, hh + e};
            case 1:
                return {minX - e, minY + hh, hw + e, hh + e};
            default:
                return {minX + hw, minY + hh, hw + e, hh + e};
        }
    }
    switch (index) {
        case 0:
            return {minX - e, minY - e, hw + e, hh + e};
        case 1:
            return {minX + hw, minY - e, hw + e, hh + e};
        case 2:
            return {minX - e, minY + hh, hw + e, hh + e};
        default:
            return {minX + hw, minY + hh, hw + e, hh + e};
    }
}

QRectF tileFrame(const QRectF& rect, int total, int index)
{
    return tileFrameInternal(rect, total, index, kVideoExpansion);
}

QRectF videoFrame(const QRectF& rect, int total, int index)
{
    return tileFrameInternal(rect, total, index, kVideoExpansion);
}

}  // namespace NativeMultiViewLayout

}  // namespace korvid::host
