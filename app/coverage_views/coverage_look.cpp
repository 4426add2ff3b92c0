/*
 * Reduces the tracker to a few flags and one figure, picks an icon and a tone for them, and turns
 * those into a symbol and a colour. Status thresholds work on tones alone; the theme comes in only
 * at the last step, in toneColour. A single source has its own, simpler rule in sourceTone. No
 * call changes the tracker or leaves state behind.
 */
#include "app/coverage_views/coverage_look.h"

#include "app/epg/epg_coverage_tracker.h"
#include "glaze/ui/theme.h"

namespace korvid::coverage_views {

namespace {

// The theme has no amber of its own; this is the one between its orange and its green.
const QColor kAmber(255, 193, 7);

}  // namespace

TrackerState TrackerState::of(const EpgCoverageTracker& tracker)
{
    // The values follow the field order of TrackerState, and the first three are all bools, so a
    // swap would still compile. A running update masks needsUpdate, but a running check does not:
    // the look can then be Search while needsUpdate is true.
    return {tracker.isUpdating(), tracker.isChecking(), !tracker.isUpdating() && tracker.figures().dropCallsForUpdate(),
            tracker.figures().coverage};
}

StatusLook statusLook(const TrackerState& state)
{
    if (state.updating)
        return {CoverageIcon::Download, CoverageTone::Blue};
    if (state.checking)
        return {CoverageIcon::Search, CoverageTone::Grey};
    if (state.needsUpdate)
        return {CoverageIcon::Warning, CoverageTone::Orange};
    // Only exactly 0 is an error: 0.5 already gets one bar, 50 two bars and 80 all three.
    if (state.coverage == 0)
        return {CoverageIcon::Error, CoverageTone::Red};
    if (state.coverage < 50)
        return {CoverageIcon::SignalOneBar, CoverageTone::Orange};
    if (state.coverage < 80)
        return {CoverageIcon::SignalTwoBars, CoverageTone::Amber};
    return {CoverageIcon::SignalFull, CoverageTone::Green};
}

CoverageTone sourceTone(double coverage, double drop)
{
    if (coverage == 0)
        return CoverageTone::Red;
    // Either condition is enough: coverage 90 with a drop of 25 is orange, coverage 30 with a drop
    // of 24 is green.
    if (coverage < 30 || drop >= 25)
        return CoverageTone::Orange;
    return CoverageTone::Green;
}

QColor toneColour(CoverageTone tone, const glaze::Theme& theme)
{
    const glaze::Theme::Colours& colours = theme.colours();
    switch (tone) {
        case CoverageTone::Blue:
            return colours.info;
        case CoverageTone::Grey:
            return colours.inactive;
        case CoverageTone::Orange:
            return colours.warning;
        case CoverageTone::Red:
            return colours.error;
        case CoverageTone::Amber:
            return kAmber;
        case CoverageTone::Green:
            return colours.accent;
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new tone is left out above.
    return colours.onSurface;
}

QString iconSymbol(CoverageIcon icon)
{
    switch (icon) {
        case CoverageIcon::Download:
            return QStringLiteral("⬇");
        case CoverageIcon::Search:
            return QStringLiteral("⌕");
        case CoverageIcon::Warning:
            return QStringLiteral("⚠");
        case CoverageIcon::Error:
            return QStringLiteral("⊗");
        case CoverageIcon::Tv:
            return QStringLiteral("▭");
        case CoverageIcon::Refresh:
            return QStringLiteral("⟳");
        case CoverageIcon::Timer:
            return QStringLiteral("⏱");
        case CoverageIcon::TrendingDown:
            return QStringLiteral("↘");
        case CoverageIcon::Assessment:
            return QStringLiteral("▥");
        case CoverageIcon::SignalOneBar:
        case CoverageIcon::SignalTwoBars:
        case CoverageIcon::SignalFull:
            break;
    }
    // An empty string for the signal icons, which paintIcon draws as bars before it would ask for
    // a symbol.
    return {};
}

}  // namespace korvid::coverage_views
