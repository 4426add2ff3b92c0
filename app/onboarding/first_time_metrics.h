#pragma once

#include <QSize>

namespace korvid::onboarding {

// The first-run screen's sizes for one window: they shrink with the window's shorter side and with the user's
// text scale, so the five cards fit side by side on small screens.
struct FirstTimeMetrics {
    double scale = 1;      // s: shorter side / 600, held to [0.5, 1], then over the text scale, held to [0.45, 1]
    double fraction = 1;   // t = (s - 0.45) / 0.55, from 0 to 1
    bool showNote = true;  // the autoconfiguration note, only when the shorter side is at least 600 px
    int noteGap = 48;
    int cardGap = 24;
    int hintGap = 32;
    int symbolPx = 64;
    int titlePt = 20;
    int descriptionPt = 14;
    int padding = 24;
    int symbolTitleGap = 16;
    int titleDescriptionGap = 8;

    bool operator==(const FirstTimeMetrics&) const = default;
};

// `textScale` is the scaled size of a 14-point font over 14.
[[nodiscard]] FirstTimeMetrics firstTimeMetrics(QSize window, double textScale = 1.0);

}  // namespace korvid::onboarding
