#pragma once

#include "app/overlays/bottom_sheet/live_action_cards.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace korvid::overlays {

// Draws the picture of an action card of the live sheet into a square box in colour: a magnifier for Search,
// circular arrows for the steps back and forward, double and barred arrows for the jumps, a screen for Go Live, a
// clock for the position, a heart for the favourite, a note and "CC" for the tracks, four tiles for Multi-View, a
// bin for Clear History and a gear for Settings.
void paintLiveActionIcon(QPainter& painter, LiveAction action, const QRectF& box, const QColor& colour);

}  // namespace korvid::overlays
