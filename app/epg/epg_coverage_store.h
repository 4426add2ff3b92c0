#pragma once

#include "app/epg/epg_coverage_figures.h"

namespace glaze {
class Preferences;
}

namespace korvid {

class Logger;

// The coverage figures kept across runs: the overall figures, the source baselines and the times of the last check
// and update. The per-source figures of a check are not kept.
void saveCoverage(glaze::Preferences& prefs, const CoverageFigures& figures);

// What saveCoverage kept; missing keys read as their defaults, and unreadable baselines (logged) as none.
CoverageFigures loadCoverage(const glaze::Preferences& prefs, const Logger& logger);

}  // namespace korvid
