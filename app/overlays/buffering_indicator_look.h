#pragma once

#include "glaze/ui/theme.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvid::playback {
class BufferingIndicatorModel;
}

namespace korvid::overlays {

// What the status indicator draws for the model's state now: the label (and a second line while retrying), the
// ring's colour, box and stroke, its fill (none: spinning), the circle's border and backdrop. Hidden draws nothing.
struct IndicatorLook {
    bool visible = false;
    QString label;
    QString secondLine;  // empty: no second line
    QColor ringColour = Qt::white;
    QColor border = Qt::transparent;  // the circle's border; transparent: none
    int ringBox = 60;
    int stroke = 5;
    int backdropAlpha = 0;  // the circle's black backdrop, 0 to 255
    std::optional<double> fill;

    bool operator==(const IndicatorLook&) const = default;
};

// The state colours come from the theme: loading in its info blue, seeking in its warning orange, retrying in its
// alert red, buffering in its text white.
IndicatorLook indicatorLook(const playback::BufferingIndicatorModel& model, const glaze::Theme::Colours& colours);

}  // namespace korvid::overlays
