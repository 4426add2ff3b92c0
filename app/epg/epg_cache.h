#pragma once

#include "app/foundation/records/epg_records.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace glaze {
class Timer;
}

namespace korvid {

class Globals;

// What the current-programme cache asks of the window's guide-coverage tracker.
class EpgCoverageChecks {
public:
    virtual ~EpgCoverageChecks() = default;
    virtual void ensureInitialCoverageCheck() = 0;
};

// The window's current-programme cache (EpgCache): the programme on air per guide channel and each channel's
// programmes by start, rebuilt from the catalogue's guide lists (Globals::p epgProgs) on every guide announcement,
// every 300 s while its refresh runs, and when a processed guide is merged. While the guide as a whole looks out
// of date it answers nothing and asks the coverage tracker for a check. GUI thread only; answers never touch the
// catalogue.
class EpgCache {
public:
    static constexpr int kRefreshSeconds = 300;
    static constexpr qint64 kRecentMarginSeconds = 600;
    static constexpr qint64 kFutureThresholdSeconds = 1800;
    static constexpr qint64 kStaleReportGapSeconds = 300;

    // coverage: none until the window's tracker exists.
    explicit EpgCache(Globals& globals, EpgCoverageChecks* coverage = nullptr);
    ~EpgCache();
    EpgCache(const EpgCache&) = delete;
    EpgCache& operator=(const EpgCache&) = delete;

    void setCoverageChecks(EpgCoverageChecks* coverage) { _coverage = coverage; }

    // The programme on air on the channel at the last refresh; none when stale, not indexed or nothing on air.
    std::optional<EpgProg> getCurrentProgram(const QString& channelId) const;
    // The channel's programmes that end after start and start no later than end (Unix seconds), by start; empty
    // when stale.
    std::vector<EpgProg> getSortedPrograms(const QString& channelId, qint64 start, qint64 end) const;

    void refreshCache();
    // Rebuilds at once and then every 300 s (replacing a running refresh).
    void startCacheRefresh();
    void stopCacheRefresh();
    void clearCache();
    bool isStale() const { return _isStale; }

private:
    void handleStaleCache(qint64 now);

    Globals& _globals;
    EpgCoverageChecks* _coverage;
    QHash<QString, std::optional<EpgProg>> _currentPrograms;
    QHash<QString, std::vector<EpgProg>> _sortedPrograms;
    std::unique_ptr<glaze::Timer> _refreshTimer;
    bool _isStale = false;
    std::optional<qint64> _lastStaleLogAt;
};

}  // namespace korvid
