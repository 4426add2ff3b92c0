#pragma once

#include <QColor>
#include <QString>

namespace glaze {
class Theme;
}

namespace korvid {
class EpgCoverageTracker;
}

namespace korvid::coverage_views {

enum class CoverageIcon {
    Download,
    Search,
    Warning,
    Error,
    SignalOneBar,
    SignalTwoBars,
    SignalFull,
    Tv,
    Refresh,
    Timer,
    TrendingDown,
    Assessment,
};
enum class CoverageTone { Blue, Grey, Orange, Red, Amber, Green };

// The icon and colour that say how the tracker stands.
struct StatusLook {
    CoverageIcon icon = CoverageIcon::Error;
    CoverageTone tone = CoverageTone::Red;

    bool operator==(const StatusLook&) const = default;
};

// The tracker's state as the views read it.
struct TrackerState {
    bool updating = false;
    bool checking = false;
    bool needsUpdate = false;  // a drop calls for a guide update and none runs
    double coverage = 0;

    static TrackerState of(const EpgCoverageTracker& tracker);
};

// The first that applies: updating, checking, update needed, no coverage at all, below 50 %, below 80 %, the rest.
StatusLook statusLook(const TrackerState& state);
// A source card: red without coverage, orange below 30 % or 25 points under its baseline, else green.
CoverageTone sourceTone(double coverage, double drop);
QColor toneColour(CoverageTone tone, const glaze::Theme& theme);
// The symbol drawn for an icon (the signal icons are drawn as bars instead).
QString iconSymbol(CoverageIcon icon);

}  // namespace korvid::coverage_views
