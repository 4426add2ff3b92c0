/*
 * Answers what is on now, and what is on between two times, from two hashes that refreshCache
 * rebuilds as a whole from the in-memory guide. Lookups read those copies and the stale flag set
 * by the same rebuild, so a change in the guide shows only after the next refresh. A rebuild that
 * finds the guide out of date makes both lookups answer empty and hands over to handleStaleCache,
 * which reports it and asks for a coverage check.
 */
#include "app/epg/epg_cache.h"

#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <algorithm>

namespace korvid {

EpgCache::EpgCache(Globals& globals, EpgCoverageChecks* coverage) : _globals(globals), _coverage(coverage) {}

// Defined here because the header only forward-declares glaze::Timer, and destroying the
// unique_ptr needs the complete type.
EpgCache::~EpgCache() = default;

std::optional<EpgProg> EpgCache::getCurrentProgram(const QString& channelId) const
{
    if (_isStale)
        return std::nullopt;
    const auto it = _currentPrograms.constFind(channelId);
    return it == _currentPrograms.cend() ? std::nullopt : *it;
}

std::vector<EpgProg> EpgCache::getSortedPrograms(const QString& channelId, qint64 start, qint64 end) const
{
    std::vector<EpgProg> out;
    const auto it = _sortedPrograms.constFind(channelId);
    if (_isStale || it == _sortedPrograms.cend())
        return out;
    // For a window of 100 to 200, a programme running 50 to 100 is left out and one starting at
    // 200 is kept.
    for (const EpgProg& programme : *it)
        if (programme.end > start && programme.start <= end)
            out.push_back(programme);
    return out;
}

void EpgCache::refreshCache()
{
    const qint64 startedUs = _globals.clock().monotonicUs();
    const qint64 now = _globals.clock().nowMs() / 1000;
    QHash<QString, std::optional<EpgProg>> current;
    QHash<QString, std::vector<EpgProg>> sorted;
    current.reserve(static_cast<qsizetype>(_globals.p.epgProgs.size()));
    sorted.reserve(static_cast<qsizetype>(_globals.p.epgProgs.size()));
    qint64 programmes = 0;
    qint64 withCurrent = 0;
    qint64 recent = 0;
    qint64 covering = 0;
    for (const auto& [channelId, list] : _globals.p.epgProgs) {
        if (list.empty())
            continue;
        std::vector<EpgProg> byStart = list;
        // The guide's writers keep each list sorted: sorting it again only allocated a buffer per channel.
        const auto startsEarlier = [](const EpgProg& a, const EpgProg& b) {
            return a.start < b.start;
        };
        if (!std::is_sorted(byStart.begin(), byStart.end(), startsEarlier))
            std::stable_sort(byStart.begin(), byStart.end(), startsEarlier);
        std::optional<EpgProg> onAir;
        // The list is in start order, so the first start after now ends the search. Of overlapping
        // programmes the earlier start wins: at 150, 100-200 is chosen over 120-180.
        for (const EpgProg& programme : byStart) {
            if (programme.start > now)
                break;
            if (now < programme.end) {
                onAir = programme;
                break;
            }
        }
        const EpgProg& last = byStart.back();
        recent += last.end >= now - kRecentMarginSeconds ? 1 : 0;
        covering += last.end >= now + kFutureThresholdSeconds ? 1 : 0;
        withCurrent += onAir ? 1 : 0;
        programmes += static_cast<qint64>(byStart.size());
        // QHash::insert takes its value by reference and copies it: emplace moves the lists in.
        current.emplace(channelId, std::move(onAir));
        sorted.emplace(channelId, std::move(byStart));
    }
    const qint64 channels = sorted.size();
    _currentPrograms = std::move(current);
    _sortedPrograms = std::move(sorted);

    // A guide without programmes is not stale. With now = 10000, one with programmes is stale when
    // nothing is on air and no channel's last programme ends at 9400 or later, or when none ends
    // at 11800 or later. One channel reaching that far is enough for the second test.
    const bool stale = programmes > 0 && ((withCurrent == 0 && recent == 0) || covering == 0);
    _isStale = stale;
    if (stale)
        handleStaleCache(now);
    _globals.logger().logI(
        QStringLiteral(
            "[EpgCache] Refreshed cache: %1 channels, %2 programs (current=%3, future=%4, stale=%5) (took %6ms)")
            .arg(channels)
            .arg(programmes)
            .arg(withCurrent)
            .arg(covering)
            .arg(stale ? QStringLiteral("true") : QStringLiteral("false"))
            .arg((_globals.clock().monotonicUs() - startedUs) / 1000));
}

void EpgCache::handleStaleCache(qint64 now)
{
    // The gap holds back the coverage check as well as the log line, since both come after this
    // return.
    if (_lastStaleLogAt && now - *_lastStaleLogAt < kStaleReportGapSeconds)
        return;
    _lastStaleLogAt = now;
    _globals.logger().logI(QStringLiteral("[EpgCache] Detected stale EPG data - blocking cache usage until fresh data "
                                          "arrives. No recent program within %1m or future coverage below %2m.")
                               .arg(kRecentMarginSeconds / 60)
                               .arg(kFutureThresholdSeconds / 60));
    if (!_coverage) {
        _globals.logger().logE(
            QStringLiteral("[EpgCache] Failed to trigger EPG coverage check: the coverage tracker does not exist yet"));
        return;
    }
    // An exception from the check stops here, so refreshCache still completes and
    // startCacheRefresh goes on to create its timer.
    try {
        _coverage->ensureInitialCoverageCheck();
    } catch (...) {
        _globals.logger().logE(QStringLiteral("[EpgCache] Failed to trigger EPG coverage check: ") +
                               glaze::describeException(std::current_exception()));
    }
}

void EpgCache::startCacheRefresh()
{
    stopCacheRefresh();
    refreshCache();
    _refreshTimer = _globals.clock().createTimer();
    // The timer is also the connection's context object, so destroying it in stopCacheRefresh
    // drops the connection and the captured this.
    QObject::connect(_refreshTimer.get(), &glaze::Timer::timeout, _refreshTimer.get(), [this] { refreshCache(); });
    _refreshTimer->start(kRefreshSeconds * 1000);
    _globals.logger().logI(QStringLiteral("[EpgCache] Started cache refresh timer (updates every 5 minutes)"));
}

void EpgCache::stopCacheRefresh()
{
    _refreshTimer.reset();
}

// Leaves the refresh timer alone: for the cache to stay empty, stopCacheRefresh must be called
// too, or the next tick rebuilds it.
void EpgCache::clearCache()
{
    _currentPrograms.clear();
    _sortedPrograms.clear();
    _isStale = false;
    _lastStaleLogAt.reset();
    _globals.logger().logI(QStringLiteral("[EpgCache] Cleared cache"));
}

}  // namespace korvid
