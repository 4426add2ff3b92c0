#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace korvid::onboarding {

// The pictures of the first-run screen, drawn in code: the emoji that would name them are missing from the fonts
// a desktop has (a missing-glyph box instead).
enum class FirstTimeSymbol { Television, Playlist, Cloud, Language, Globe, Film };

// Draws symbol into the square centred in box, in colour.
void paintFirstTimeSymbol(QPainter& painter, FirstTimeSymbol symbol, const QRectF& box, const QColor& colour);

}  // namespace korvid::onboarding
