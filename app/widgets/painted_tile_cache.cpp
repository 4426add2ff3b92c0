/*
 * Keeps painted rectangles as images in numbered slots, with a hash from key to slot. draw looks
 * the key up, has paintTile fill a slot on a miss, stamps the slot with a rising use count and
 * copies its image out. paintTile adds slots up to the limit, then reuses the one with the lowest
 * stamp.
 */
#include "app/widgets/painted_tile_cache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace korvid::widgets {

// At least one slot, so that a full cache always has a tile to replace.
PaintedTileCache::PaintedTileCache(int maxTiles) : _maxTiles(static_cast<std::size_t>(std::max(1, maxTiles))) {}

void PaintedTileCache::draw(QPainter& painter, const QRect& area, const QString& key, const Paint& paint)
{
    if (area.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Size and pixel ratio join the key, so a resized grid or another screen density gets its own
    // image.
    const QString sized = QStringLiteral("%1x%2@%3 ").arg(area.width()).arg(area.height()).arg(ratio) + key;
    const auto found = _byKey.constFind(sized);
    Tile& tile = found != _byKey.cend() ? _tiles[*found] : paintTile(painter, area, sized, paint);
    tile.lastUse = ++_uses;
    // A copy at a whole-pixel position without smoothing: the raster engine's quickest way to draw an image.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area.topLeft(), tile.image);
    painter.restore();
}

PaintedTileCache::Tile& PaintedTileCache::paintTile(QPainter& painter, const QRect& area, const QString& key,
                                                    const Paint& paint)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(area.size()) * ratio).toSize();
    std::size_t slot = _tiles.size();
    if (_tiles.size() < _maxTiles) {
        _tiles.push_back({});
    } else {
        const auto oldest = std::min_element(_tiles.begin(), _tiles.end(),
                                             [](const Tile& a, const Tile& b) { return a.lastUse < b.lastUse; });
        slot = static_cast<std::size_t>(oldest - _tiles.begin());
        // The old key must go before the slot changes hands, or it would find the new tile's
        // picture.
        _byKey.remove(oldest->key);
    }
    Tile& tile = _tiles[slot];
    if (tile.image.size() != pixels)
        tile.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    tile.image.setDevicePixelRatio(ratio);
    tile.image.fill(Qt::transparent);
    tile.key = key;
    _byKey.insert(key, slot);
    QPainter inside(&tile.image);
    inside.setFont(painter.font());
    // Lets paint use the same coordinates as on the widget, although the image starts at zero.
    inside.translate(-area.topLeft());
    paint(inside, area);
    return tile;
}

void PaintedTileCache::clear()
{
    _tiles.clear();
    _byKey.clear();
}

}  // namespace korvid::widgets
