/*
 * Derives a clamped scale from the window and the text scale, then computes each size from that
 * scale or its 0-to-1 fraction, rounded to whole units.
 */
#include "app/onboarding/first_time_metrics.h"

#include <algorithm>
#include <cmath>

namespace korvid::onboarding {

namespace {

int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

}  // namespace

FirstTimeMetrics firstTimeMetrics(QSize window, double textScale)
{
    const int shorter = std::min(window.width(), window.height());
    const double bySize = std::clamp(shorter / 600.0, 0.5, 1.0);
    // A shorter side of 450 with text scale 1.25 gives 0.75 / 1.25 = 0.6, so t = 0.27 and symbolPx
    // = 52. A text scale of zero or less counts as 1.
    const double s = std::clamp(bySize / (textScale > 0 ? textScale : 1.0), 0.45, 1.0);
    const double t = (s - 0.45) / 0.55;
    FirstTimeMetrics m;
    m.scale = s;
    m.fraction = t;
    m.showNote = shorter >= 600;
    m.noteGap = rounded((m.showNote ? 48 : 24) * s);
    m.cardGap = rounded(12 + 12 * t);
    m.hintGap = rounded(32 * s);
    m.symbolPx = rounded(48 + 16 * t);
    m.titlePt = rounded(14 + 6 * t);
    m.descriptionPt = rounded(11 + 3 * t);
    m.padding = rounded(16 + 8 * t);
    m.symbolTitleGap = rounded(12 + 4 * t);
    m.titleDescriptionGap = rounded(6 + 2 * t);
    return m;
}

}  // namespace korvid::onboarding
