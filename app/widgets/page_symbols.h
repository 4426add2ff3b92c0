#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace korvid::widgets {

// The pictures of the first-run screen and of the page headers, drawn in code: the emoji that would name them are
// missing from the fonts a desktop has (a missing-glyph box instead), and the desktop style's icons are coloured
// pictures whose tinted outline is a solid square.
enum class PageSymbol {
    Television,
    LiveTelevision,
    Playlist,
    Cloud,
    Language,
    Globe,
    Film,
    History,
    Settings,
    Information,
    Statistics,
    Storage,
    Update,
};

// Draws symbol into the square centred in box, in colour.
void paintPageSymbol(QPainter& painter, PageSymbol symbol, const QRectF& box, const QColor& colour);
// symbol as an icon in white on a clear ground, for parts that tint their icons.
QIcon pageSymbolIcon(PageSymbol symbol);

}  // namespace korvid::widgets
