#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace korvid::widgets {

// Tiles of a painted grid kept as images, so a grid that scrolls or repaints copies the tiles it painted before
// instead of drawing them again: text, scaled pictures and translucent fills cost the GUI thread far more than a
// copy (the raster engine even hands large translucent fills to worker threads and waits for them). A tile is
// found by a key that names everything its look depends on; the caller clears the cache when its rows change.
// A full cache paints a new tile over the image of the tile used longest ago: fresh memory for every tile would
// cost a page fault per page of it. GUI thread only.
class PaintedTileCache {
public:
    explicit PaintedTileCache(int maxTiles);

    using Paint = std::function<void(QPainter& painter, const QRect& tile)>;
    // Draws the tile that covers `area` with the painter: the kept image of `key` at this size, else paints it
    // with `paint` (into a transparent image, `tile` being `area` there) and keeps it.
    void draw(QPainter& painter, const QRect& area, const QString& key, const Paint& paint);
    void clear();

private:
    struct Tile {
        QString key;
        QImage image;
        std::uint64_t lastUse = 0;
    };
    Tile& paintTile(QPainter& painter, const QRect& area, const QString& key, const Paint& paint);

    std::size_t _maxTiles;
    std::vector<Tile> _tiles;
    QHash<QString, std::size_t> _byKey;  // key -> index in _tiles
    std::uint64_t _uses = 0;
};

}  // namespace korvid::widgets
