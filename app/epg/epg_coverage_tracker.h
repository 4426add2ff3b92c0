#pragma once

#include "app/epg/epg_cache.h"
#include "app/epg/epg_coverage_figures.h"
#include "glaze/lifetime.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Timer;
}

namespace korvid {

class Globals;

// What the coverage tracker works with besides the window's Globals (catalogue, registry, preferences, clock, log).
struct CoverageServices {
    Globals& globals;
    // When the program started: the first minutes after it do not count a missing guide as lost.
    std::optional<QDateTime> appStartTime;
    // Whether the current-programme cache has a programme on air for the guide channel.
    std::function<bool(const QString& epgChannelId)> hasProgramOnAir;
    // When the source's processed guide was last written; none when it has none. May throw.
    std::function<QCoro::Task<std::optional<QDateTime>>(QString source)> guideCacheTime;
    // Brings the source's processed guide from the cache into the catalogue.
    std::function<QCoro::Task<bool>(QString source)> loadCachedGuide;
    // A guide pass that downloads every guide anew. Each source keeps its guide until its new one is complete, and a
    // source whose download fails keeps it for good.
    std::function<QCoro::Task<>()> downloadAllGuides;
};

// One window's guide-coverage tracker: counts the live channel entries with a programme on air, per source and
// overall, keeps a baseline per source across runs, and when coverage falls 25 points or more below a baseline it
// brings the guide back: from the processed-guide caches, or, once the program has run 3 minutes, by downloading
// every guide again. It never empties a guide first, so a server that is down loses nothing. Checks run on demand
// only (the first snapshot, the current-programme cache, the menu and the coverage views), never on a timer.
// Failures are logged, never thrown or shown. GUI thread only; every wait goes through the window's clock.
class EpgCoverageTracker final : public QObject, public EpgCoverageChecks {
    Q_OBJECT
public:
    static constexpr int kFallbackCheckMs = 20'000;
    static constexpr int kRecheckAfterUpdateMs = 2'000;
    static constexpr qint64 kStartupGraceSeconds = 3 * 60;

    explicit EpgCoverageTracker(CoverageServices services, QObject* parent = nullptr);
    ~EpgCoverageTracker() override;

    // Loads the kept figures; without a usable snapshot, waits for the first guide pass to end (or 20 s) and checks
    // at once too. Callers do not await it.
    QCoro::Task<> initialize();
    // Computes only with ignoreDisable (coverage calculations are otherwise off); one check at a time.
    QCoro::Task<> checkCurrentCoverage(bool ignoreDisable = false);
    // Waits for the first snapshot again and checks at once. Starts the check without awaiting it.
    void ensureInitialCoverageCheck() override;
    // Forgets every baseline, saves, and checks (the check sets new ones).
    QCoro::Task<> resetCoverageBaseline();
    // Downloads every guide anew, whatever the coverage.
    QCoro::Task<> forceEpgUpdate();
    // A load-progress event of type "epg": the end of a whole guide pass ("all", complete) takes the first snapshot.
    void onGuideProgress(const QString& name, int percent, bool complete);

    [[nodiscard]] const CoverageFigures& figures() const { return _figures; }
    [[nodiscard]] bool isChecking() const { return _checking; }
    [[nodiscard]] bool isUpdating() const { return _updating; }
    [[nodiscard]] bool awaitingInitialSnapshot() const { return _awaitingInitialSnapshot; }
    [[nodiscard]] double coverageDropPercentage() const { return _figures.coverageDrop(); }
    [[nodiscard]] QString coverageStatus() const;
    [[nodiscard]] Json getCoverageReport() const;

Q_SIGNALS:
    // A check or an update started or ended.
    void changed();

private:
    struct Count;
    QCoro::Task<Count> countCoverage();
    QCoro::Task<> readCacheAges();
    QCoro::Task<> triggerEpgUpdate(bool forceRefresh);
    QCoro::Task<bool> reloadFromCaches();
    QCoro::Task<> reloadEpgForAllProviders();
    void applyCount(const Count& count);
    void setInitialBaselines();
    void awaitInitialSnapshot();
    void startCheck();
    void save();
    [[nodiscard]] bool guideIsBack() const;
    [[nodiscard]] qint64 liveChannelsOfEnabledSources() const;
    [[nodiscard]] qint64 secondsSinceStart() const;
    void log(const QString& text) const;

    CoverageServices _services;
    CoverageFigures _figures;
    std::unique_ptr<glaze::Timer> _fallback;
    glaze::Lifetime _lifetime;
    bool _checking = false;
    bool _updating = false;
    bool _awaitingInitialSnapshot = false;
};

}  // namespace korvid
