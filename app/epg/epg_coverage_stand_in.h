#pragma once

#include "app/epg/epg_cache.h"

namespace korvid {

// Stands in for the window's guide-coverage tracker until it is built: counts what is asked of it. GUI thread only.
class RecordingCoverageTracker final : public EpgCoverageChecks {
public:
    void ensureInitialCoverageCheck() override { ++_initialChecks; }
    void checkCurrentCoverage() { ++_currentChecks; }
    void resetCoverageBaseline() { ++_baselineResets; }

    [[nodiscard]] int initialChecks() const { return _initialChecks; }
    [[nodiscard]] int currentChecks() const { return _currentChecks; }
    [[nodiscard]] int baselineResets() const { return _baselineResets; }

private:
    int _initialChecks = 0;
    int _currentChecks = 0;
    int _baselineResets = 0;
};

}  // namespace korvid
