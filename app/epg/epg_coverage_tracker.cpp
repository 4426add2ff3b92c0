/*
 * Runs the coverage checks and the guide updates they lead to, as coroutines on one thread. A
 * check counts the catalogue in slices, fills the shared figures, sets missing baselines, saves,
 * and starts an update if the drop is large enough. An update tries the caches first unless
 * forced, then downloads. The _checking and _updating flags keep a second run of either kind out,
 * and _awaitingInitialSnapshot lets the guide progress event or the fallback timer start a check.
 * After a wait, a coroutine must look at its lifetime watch before it touches a member.
 */
#include "app/epg/epg_coverage_tracker.h"

#include "app/epg/epg_coverage_store.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QElapsedTimer>

#include <QCoroTimer>

#include <chrono>

namespace korvid {

namespace {

const QString kTag = QStringLiteral("[EpgCoverageTracker] ");
// The count gives the event loop a turn after this much work, so key repeat and painting stay smooth.
constexpr qint64 kCountSliceMs = 8;

// Multiplied first, so that whole percentages come out exact (55 of 100 is 55, not 55.000000000000007).
double percentOf(qint64 part, qint64 whole)
{
    // The whole must not be 0. Sources without entries never reach applyCount, and the overall
    // figure is computed only after the check for an empty catalogue.
    return static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

}  // namespace

// Entries per source, in catalogue order.
struct EpgCoverageTracker::Count {
    OrderedMap<QString, qint64> totals;
    // Has the same keys as totals, with 0 for a source that has no programme on air; applyCount
    // relies on this.
    OrderedMap<QString, qint64> withEpg;
    qint64 total = 0;
    qint64 totalWithEpg = 0;
};

EpgCoverageTracker::EpgCoverageTracker(CoverageServices services, QObject* parent)
    : QObject(parent), _services(std::move(services))
{
}

EpgCoverageTracker::~EpgCoverageTracker()
{
    // Coroutines still waiting see their watch as ended when they resume, and return without using
    // the destroyed tracker.
    _lifetime.end();
}

void EpgCoverageTracker::log(const QString& text) const
{
    _services.globals.logger().logI(kTag + text);
}

// Copies only the fields that are kept across runs; the maps per source stay empty until a check
// fills them.
QCoro::Task<> EpgCoverageTracker::initialize()
{
    log(QStringLiteral("Initializing EPG coverage tracking system"));
    const CoverageFigures kept = loadCoverage(_services.globals.prefs(), _services.globals.logger());
    _figures.baselines = kept.baselines;
    _figures.coverage = kept.coverage;
    _figures.total = kept.total;
    _figures.withEpg = kept.withEpg;
    _figures.lastCheck = kept.lastCheck;
    _figures.lastUpdate = kept.lastUpdate;
    // A kept snapshot of 500 channels with none on air does not count as taken, so it is checked
    // again at start.
    if (!_figures.hasSnapshot()) {
        // The waiting state comes first because the check clears it on success. A check that ended
        // before the flag was set would leave the tracker waiting for a snapshot it already has.
        awaitInitialSnapshot();
        startCheck();
    }
    log(QStringLiteral("Coverage calculations disabled - skipping periodic monitoring"));
    log(QStringLiteral("EPG coverage tracking initialized - Current: %1%, Providers: %2")
            .arg(oneDecimal(_figures.coverage))
            .arg(_figures.currentCoverage.size()));
    co_return;
}

// Can be called repeatedly: the timer is created and connected once, and each call starts its full
// wait again.
void EpgCoverageTracker::awaitInitialSnapshot()
{
    _awaitingInitialSnapshot = true;
    if (!_fallback) {
        _fallback = _services.globals.clock().createTimer(this);
        _fallback->setSingleShot(true);
        connect(_fallback.get(), &glaze::Timer::timeout, this, [this] {
            // A running check needs no second one. If it finds no channels, it arms this timer
            // again itself.
            if (!_awaitingInitialSnapshot || _checking)
                return;
            log(QStringLiteral("Fallback initial coverage check triggered after waiting for data"));
            startCheck();
        });
    }
    _fallback->start(kFallbackCheckMs);
}

void EpgCoverageTracker::onGuideProgress(const QString& name, int /*percent*/, bool complete)
{
    // Progress of a single source or of an unfinished pass is ignored, as is any event outside the
    // wait for a first snapshot.
    if (!_awaitingInitialSnapshot || !complete || name != u"all" || _checking)
        return;
    log(QStringLiteral("Initial EPG load completed - performing coverage snapshot"));
    startCheck();
}

void EpgCoverageTracker::startCheck()
{
    // The handler holds its own copy of the logger and does not capture the tracker, so it can
    // still report if the tracker is gone.
    glaze::startGuarded(checkCurrentCoverage(true),
                        [logger = _services.globals.logger()](const QString& text, const std::exception_ptr&) {
                            logger.logI(kTag + QStringLiteral("Error during coverage check: ") + text);
                        });
}

void EpgCoverageTracker::ensureInitialCoverageCheck()
{
    // Returning here leaves the waiting state and its timer as they are; the running check settles
    // them when its count is in.
    if (_checking) {
        log(QStringLiteral("Coverage check already running - ensureInitialCoverageCheck skipped"));
        return;
    }
    awaitInitialSnapshot();
    startCheck();
}

// Works in a fixed order: clear the figures per source, count, apply the count, read the cache
// ages, then either reset for an empty catalogue or set baselines, save and judge the drop.
QCoro::Task<> EpgCoverageTracker::checkCurrentCoverage(bool ignoreDisable)
{
    if (!ignoreDisable) {
        log(QStringLiteral("Coverage calculations disabled - skipping coverage check"));
        co_return;
    }
    if (_checking) {
        log(QStringLiteral("Coverage check already in progress, skipping"));
        co_return;
    }
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // Set with no wait since the test above, so on the one thread two checks cannot both get past
    // it.
    _checking = true;
    Q_EMIT changed();
    log(QStringLiteral("Starting EPG coverage check"));
    // Decided inside the try but acted on after the check has closed, so listeners see the check
    // end before the update begins.
    bool triggers = false;
    try {
        // The overall coverage and totals keep their previous values until the new count is in,
        // while the maps per source are empty during the count.
        _figures.totalChannels.clear();
        _figures.channelsWithEpg.clear();
        _figures.currentCoverage.clear();
        _figures.cacheAge.clear();
        auto counting = countCoverage();
        const Count count = co_await std::move(counting);
        // The flag is not cleared on this path because it went with the tracker.
        if (lifetime.ended())
            co_return;
        // Must come before the cache ages are read, since readCacheAges takes its list of sources
        // from totalChannels.
        applyCount(count);
        auto reading = readCacheAges();
        co_await std::move(reading);
        if (lifetime.ended())
            co_return;
        _figures.lastCheck = _services.globals.clock().now();
        // An empty catalogue says nothing about the guide, so no drop is judged and the baselines
        // stay. Saving the zeros makes the next start take a new snapshot, and the renewed wait
        // brings another check after the fallback time or at the end of a guide pass.
        if (count.total == 0) {
            log(QStringLiteral("⚠️ ABORTING EPG coverage check - no channels loaded yet."));
            log(QStringLiteral("This indicates channel data is still loading or missing."));
            log(QStringLiteral("EPG coverage tracking will resume once channels are available."));
            _figures.coverage = 0;
            _figures.total = 0;
            _figures.withEpg = 0;
            _figures.currentCoverage.clear();
            _figures.totalChannels.clear();
            _figures.channelsWithEpg.clear();
            awaitInitialSnapshot();
            save();
        } else {
            _figures.total = count.total;
            _figures.withEpg = count.totalWithEpg;
            _figures.coverage = percentOf(count.totalWithEpg, count.total);
            if (_awaitingInitialSnapshot) {
                _awaitingInitialSnapshot = false;
                if (_fallback)
                    _fallback->stop();
            }
            // Has to precede the drop test: it removes deleted sources that would count as fallen
            // to 0, and a source given its first baseline here shows no drop in this check.
            setInitialBaselines();
            save();
            const CoverageFigures& f = _figures;
            log(QStringLiteral("EPG coverage check completed:"));
            _services.globals.logger().logI(QStringLiteral("  - Total channels: %1").arg(f.total));
            _services.globals.logger().logI(QStringLiteral("  - Channels with EPG: %1").arg(f.withEpg));
            _services.globals.logger().logI(QStringLiteral("  - Overall coverage: %1%").arg(oneDecimal(f.coverage)));
            _services.globals.logger().logI(
                QStringLiteral("  - Overall baseline: %1%").arg(oneDecimal(f.overallBaseline())));
            _services.globals.logger().logI(QStringLiteral("  - Coverage drop: %1%").arg(oneDecimal(f.coverageDrop())));
            _services.globals.logger().logI(QStringLiteral("  - Active providers: %1").arg(f.currentCoverage.size()));
            for (const auto& [source, coverage] : f.currentCoverage) {
                // A source may have no baseline, for example while its coverage is 0, and is then
                // logged with 0.
                const double* baseline = f.baselines.find(source);
                _services.globals.logger().logI(QStringLiteral("    → %1: %2% (%3/%4 channels, baseline: %5%)")
                                                    .arg(source, oneDecimal(coverage))
                                                    .arg(*f.channelsWithEpg.find(source))
                                                    .arg(*f.totalChannels.find(source))
                                                    .arg(oneDecimal(baseline ? *baseline : 0)));
            }
            // A check made during an update never asks for another one.
            triggers = !_updating && f.dropCallsForUpdate();
        }
    } catch (const std::exception& error) {
        if (lifetime.ended())
            co_return;
        log(QStringLiteral("Error during coverage check: ") + QString::fromUtf8(error.what()));
    }
    // Also reached after a logged error; otherwise one failed check would block all later ones.
    _checking = false;
    Q_EMIT changed();
    if (triggers) {
        log(QStringLiteral("⚠️ EPG coverage dropped by %1% - triggering update")
                .arg(oneDecimal(_figures.coverageDrop())));
        glaze::startGuarded(triggerEpgUpdate(false), {});
    }
}

// Walks sources and their categories over copied key lists, so the loops stay valid when the
// catalogue changes during a wait. A source or category that has disappeared by its turn is
// skipped.
QCoro::Task<EpgCoverageTracker::Count> EpgCoverageTracker::countCoverage()
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    Count count;
    QElapsedTimer slice;
    slice.start();
    // Sources and categories are looked up again after each turn of the event loop, which may change the catalogue;
    // one category list is counted whole.
    const std::vector<QString> sources = _services.globals.p.chans.keys();
    for (const QString& source : sources) {
        const auto* categories = _services.globals.p.chans.find(source);
        if (!categories)
            continue;
        const std::vector<QString> categoryIds = categories->keys();
        for (const QString& categoryId : categoryIds) {
            categories = _services.globals.p.chans.find(source);
            const std::vector<XChannel>* channels = categories ? categories->find(categoryId) : nullptr;
            if (!channels)
                continue;
            qint64 withEpg = 0;
            for (const XChannel& channel : *channels) {
                // An entry without a guide channel id can never be on air, yet it still counts in
                // the total and so lowers the coverage.
                if (!channel.epgChannelId.isEmpty() && _services.hasProgramOnAir(channel.epgChannelId))
                    ++withEpg;
            }
            // Empty categories create no key, so a source with nothing in it is left out instead
            // of leading to a division by zero.
            if (!channels->empty()) {
                count.totals[source] += static_cast<qint64>(channels->size());
                count.withEpg[source] += withEpg;
                count.total += static_cast<qint64>(channels->size());
                count.totalWithEpg += withEpg;
            }
            // Looked at only between categories, so a single large category can run past the
            // slice.
            if (slice.elapsed() >= kCountSliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                // The partial count is not used: the caller finds its own watch ended and returns
                // too.
                if (lifetime.ended())
                    co_return count;
                slice.restart();
            }
        }
    }
    log(QStringLiteral("EPG coverage computation completed: %1 total channels, %2 with EPG")
            .arg(count.total)
            .arg(count.totalWithEpg));
    co_return count;
}

// Gives the three maps the same set of sources, which the check's log lines depend on when they
// dereference their lookups. A source with 120 of 200 entries on air gets 60 %.
void EpgCoverageTracker::applyCount(const Count& count)
{
    for (const auto& [source, total] : count.totals) {
        const qint64 withEpg = *count.withEpg.find(source);
        _figures.totalChannels.insertOrAssign(source, total);
        _figures.channelsWithEpg.insertOrAssign(source, withEpg);
        _figures.currentCoverage.insertOrAssign(source, percentOf(withEpg, total));
    }
}

// Reads one source after another. An error is caught inside the loop, so it costs only that source
// its age and the rest are still read.
QCoro::Task<> EpgCoverageTracker::readCacheAges()
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const std::vector<QString> sources = _figures.totalChannels.keys();
    for (const QString& source : sources) {
        try {
            auto reading = _services.guideCacheTime(source);
            const std::optional<QDateTime> written = co_await std::move(reading);
            if (lifetime.ended())
                co_return;
            if (written)
                _figures.cacheAge.insertOrAssign(source, *written);
        } catch (const std::exception& error) {
            if (lifetime.ended())
                co_return;
            log(QStringLiteral("Error fetching cache age for %1: %2").arg(source, QString::fromUtf8(error.what())));
        }
    }
}

void EpgCoverageTracker::setInitialBaselines()
{
    // A deleted source's baseline would count as 0 % and ask for an update at every check; its channels may stay in
    // the catalogue until the start-up clean-up, and get none.
    _figures.baselines.removeIf([this](const QString& source) { return !_services.globals.pds.contains(source); });
    for (const auto& [source, coverage] : _figures.currentCoverage) {
        // An existing baseline is never changed here; only an update raises it. A source at 0 %
        // gets none, since a baseline of 0 could never show a drop, and a later check can still
        // give it a real one.
        if (_figures.baselines.contains(source) || coverage <= 0 || !_services.globals.pds.contains(source))
            continue;
        _figures.baselines.insertOrAssign(source, coverage);
        log(QStringLiteral("Set initial EPG coverage baseline for provider '%1': %2%")
                .arg(source, oneDecimal(coverage)));
    }
}

// A failed write is logged and goes no further. If it escaped, the check that called this would
// skip its drop test; the figures in memory stay valid either way.
void EpgCoverageTracker::save()
{
    try {
        saveCoverage(_services.globals.prefs(), _figures);
    } catch (const std::exception& error) {
        log(QStringLiteral("Error saving coverage data: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> EpgCoverageTracker::resetCoverageBaseline()
{
    log(QStringLiteral("Resetting all EPG coverage baselines"));
    _figures.baselines.clear();
    // Saved before the check, so the reset lasts even if that check fails or is skipped. When
    // another check is already running, that one sets the new baselines once it has counted
    // channels.
    save();
    co_await checkCurrentCoverage(true);
}

QCoro::Task<> EpgCoverageTracker::forceEpgUpdate()
{
    log(QStringLiteral("Force EPG update requested"));
    // Shares the guard of the automatic update, so a request made while an update runs is only
    // logged.
    co_await triggerEpgUpdate(true);
}

// Needs guide channels and at least one programme list with something in it; channels whose lists
// are all empty do not count as a guide.
bool EpgCoverageTracker::guideIsBack() const
{
    const ProviderData& p = _services.globals.p;
    if (p.epgChans.empty())
        return false;
    return std::any_of(p.epgProgs.begin(), p.epgProgs.end(), [](const auto& entry) { return !entry.second.empty(); });
}

// Serves the log lines of the cache reload only and does not influence its result. An enabled
// source that is not in the catalogue adds nothing.
qint64 EpgCoverageTracker::liveChannelsOfEnabledSources() const
{
    qint64 live = 0;
    for (const auto& [name, provider] : _services.globals.pds) {
        if (!provider.details.enabled)
            continue;
        if (const auto* categories = _services.globals.p.chans.find(name)) {
            for (const auto& [categoryId, channels] : *categories)
                live += static_cast<qint64>(channels.size());
        }
    }
    return live;
}

qint64 EpgCoverageTracker::secondsSinceStart() const
{
    // Without a known start the answer is 0, which triggerEpgUpdate takes as still within the
    // start-up grace.
    if (!_services.appStartTime)
        return 0;
    return _services.appStartTime->secsTo(_services.globals.clock().now());
}

QCoro::Task<bool> EpgCoverageTracker::reloadFromCaches()
{
    log(QStringLiteral("Attempting to reload EPG from cache..."));
    const ProviderData& p = _services.globals.p;
    // Reads the catalogue through a reference at each call, so the same lambda gives the count
    // before and after the reload.
    const auto programmes = [&p] {
        qint64 total = 0;
        for (const auto& [channel, list] : p.epgProgs)
            total += static_cast<qint64>(list.size());
        return total;
    };
    // A guide already in memory ends the reload as a success, which keeps triggerEpgUpdate from
    // downloading.
    if (guideIsBack()) {
        log(QStringLiteral(
                "✅ EPG data already exists in globals (%1 EPG channels, %2 programs). Skipping cache reload.")
                .arg(p.epgChans.size())
                .arg(programmes()));
        co_return true;
    }
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // The names are copied first because the registry could change while a guide is loading.
    std::vector<QString> enabled;
    for (const auto& [name, provider] : _services.globals.pds) {
        if (provider.details.enabled)
            enabled.push_back(name);
    }
    try {
        for (const QString& name : enabled) {
            auto loading = _services.loadCachedGuide(name);
            // The returned flag is not used: guideIsBack judges the outcome from the catalogue
            // after the last source. One source with programmes is enough for success, while an
            // exception ends the loop and counts as failure.
            co_await std::move(loading);
            if (lifetime.ended())
                co_return false;
        }
    } catch (const std::exception& error) {
        if (lifetime.ended())
            co_return false;
        log(QStringLiteral("Cache reload failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    if (!enabled.empty() && guideIsBack()) {
        log(QStringLiteral("✅ Successfully reloaded EPG from cache (%1 EPG channels, %2 programs, %3 live channels). "
                           "Skipping a new download.")
                .arg(p.epgChans.size())
                .arg(programmes())
                .arg(liveChannelsOfEnabledSources()));
        co_return true;
    }
    log(QStringLiteral("❌ Cache reload failed - EPG programs: %1, EPG channels: %2, live channels: %3")
            .arg(programmes())
            .arg(p.epgChans.size())
            .arg(liveChannelsOfEnabledSources()));
    co_return false;
}

// Standard exceptions end here as a log line, so triggerEpgUpdate goes on to its closing steps
// after a failed download as well.
QCoro::Task<> EpgCoverageTracker::reloadEpgForAllProviders()
{
    log(QStringLiteral("Starting EPG reload for all providers"));
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        co_await _services.downloadAllGuides();
        if (lifetime.ended())
            co_return;
        log(QStringLiteral("EPG reload completed for all providers"));
    } catch (const std::exception& error) {
        // The window closed during the pass: nothing of the tracker is left to tell.
        if (lifetime.ended())
            co_return;
        // Nothing was emptied: every source keeps the guide it had.
        log(QStringLiteral("Error reloading EPG for all providers: ") + QString::fromUtf8(error.what()));
    }
}

// Takes the cheapest way that works: a guide in memory, then the caches, then a download. A forced
// update goes straight to the download and also ignores the start-up grace.
QCoro::Task<> EpgCoverageTracker::triggerEpgUpdate(bool forceRefresh)
{
    if (_updating) {
        log(QStringLiteral("EPG update already in progress"));
        co_return;
    }
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    _updating = true;
    // Marks the start of the attempt, not its success; an update given up during the start-up
    // grace sets it too.
    _figures.lastUpdate = _services.globals.clock().now();
    Q_EMIT changed();
    try {
        if (forceRefresh)
            log(QStringLiteral("🔄 Starting FORCED EPG update (bypassing cache reload)"));
        else
            log(QStringLiteral("🔄 Starting EPG update due to coverage drop of %1%")
                    .arg(oneDecimal(_figures.coverageDrop())));
        bool back = false;
        if (!forceRefresh) {
            auto reloading = reloadFromCaches();
            back = co_await std::move(reloading);
            if (lifetime.ended())
                co_return;
        }
        if (forceRefresh || !back) {
            const qint64 seconds = secondsSinceStart();
            // At 90 s after the start the update is given up, because the normal loading may still
            // bring the guide; from 180 s on it downloads.
            if (!forceRefresh && seconds < kStartupGraceSeconds) {
                log(QStringLiteral(
                        "⚠️ Cache appears to be missing during startup (%1s after app start). Waiting for "
                        "data loading to complete before downloading again.")
                        .arg(seconds));
                // This return bypasses the end of the method, so it has to clear the flag and tell
                // the listeners itself. Otherwise every later update would be refused.
                _updating = false;
                Q_EMIT changed();
                co_return;
            }
            log(forceRefresh ? QStringLiteral("🔥 Force refresh requested - forcing fresh download")
                             : QStringLiteral("Cache reload failed after startup period. Forcing fresh download"));
            auto reloading = reloadEpgForAllProviders();
            co_await std::move(reloading);
            if (lifetime.ended())
                co_return;
        }
        co_await _services.globals.clock().sleep(kRecheckAfterUpdateMs);
        if (lifetime.ended())
            co_return;
        co_await checkCurrentCoverage(false);
        bool changedBaseline = false;
        for (const auto& [source, coverage] : _figures.currentCoverage) {
            const double* baseline = _figures.baselines.find(source);
            // Coverage must exceed the baseline by more than a fifth to replace it: against 50, a
            // value of 61 becomes the new baseline and 58 does not. Without a baseline, anything
            // above 0 is taken.
            if (coverage <= 1.2 * (baseline ? *baseline : 0))
                continue;
            _figures.baselines.insertOrAssign(source, coverage);
            changedBaseline = true;
            log(QStringLiteral("✅ EPG update successful for provider '%1' - reset baseline to %2%")
                    .arg(source, oneDecimal(coverage)));
        }
        // One save after the loop covers all the changed sources.
        if (changedBaseline)
            save();
    } catch (const std::exception& error) {
        if (lifetime.ended())
            co_return;
        log(QStringLiteral("❌ Error during EPG update: ") + QString::fromUtf8(error.what()));
    }
    // Reached after success and after a logged error alike, so a failed update does not block the
    // next one.
    _updating = false;
    Q_EMIT changed();
}

QString EpgCoverageTracker::coverageStatus() const
{
    // The namespace is needed because the member of the same name hides the free function.
    return korvid::coverageStatus(_figures, _checking, _updating);
}

Json EpgCoverageTracker::getCoverageReport() const
{
    return coverageReport(_figures, _checking, _updating);
}

}  // namespace korvid
