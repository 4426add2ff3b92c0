#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace korvid::overlays {

// The pictures of the VOD sheet's controls.
enum class VodIcon {
    Movie,
    Menu,
    Search,
    Rewind,
    Play,
    Pause,
    Stop,
    FastForward,
    Audio,
    Subtitles,
    Settings,
    NextEpisode
};

// Draws icon into box in colour (the hollow parts of filled pictures in black).
void paintVodIcon(QPainter& painter, VodIcon icon, const QRectF& box, const QColor& colour);

// A circular arrow around box's centre (clockwise for forward) with `mark` (a step's seconds, or nothing) inside.
void paintStepArrow(QPainter& painter, const QRectF& box, const QColor& colour, bool forward, const QString& mark);

}  // namespace korvid::overlays
