/*
 * Cuts the in-memory guide down to a time window when memory runs high. The monitor's callbacks
 * run prune(), which asks shouldPrune() first, derives archive cutoffs from the channel catalogue,
 * erases programmes outside the bounds and then removes channels with nothing left. The time of
 * the last pass is the state that links one call to the next.
 */
#include "app/epg/epg_retention.h"

#include "app/catalogue/memory_monitor.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace korvid {

EpgRetention::EpgRetention(Globals& globals, std::optional<QDateTime> appStartTime) : _globals(globals)
{
    if (appStartTime)
        _appStartSeconds = appStartTime->toSecsSinceEpoch();
}

void EpgRetention::registerWithMemoryMonitor(MemoryMonitor& monitor, QObject* owner)
{
    // Both callbacks share one pause, so a critical call soon after a low-memory pass does
    // nothing. The lambda holds this, so the object must outlive the registrations.
    const auto run = [this] {
        prune();
    };
    monitor.registerLowMemoryCallback(owner, run, &_globals.logger());
    monitor.registerCriticalMemoryCallback(owner, run, &_globals.logger());
    _globals.logger().logI(QStringLiteral("EPGRetention: Registered with MemoryMonitor for automatic pruning"));
}

bool EpgRetention::shouldPrune(qint64 nowSeconds) const
{
    // An unset time counts as long ago. After a pass at second 10000 the next is refused at 11799
    // and allowed at 11800.
    const auto longAgo = [&](const std::optional<qint64>& at) {
        return !at || nowSeconds - *at >= kPauseSeconds;
    };
    return longAgo(_lastPruneSeconds) && longAgo(_appStartSeconds);
}

bool EpgRetention::prune()
{
    const qint64 now = _globals.clock().nowMs() / 1000;
    if (!shouldPrune(now))
        return false;
    const qint64 pastCutoff = now - _globals.epgPastHours * 3600;
    const qint64 futureLimit = now + _globals.epgFutureHours * 3600;

    // Channels with catch-up keep their archive depth; a guide id shared by several keeps the deepest.
    QHash<QString, qint64> archiveCutoffs;
    for (const auto& [source, categories] : _globals.p.chans)
        for (const auto& [categoryId, channels] : categories)
            for (const XChannel& channel : channels) {
                if (channel.tvArchive != 1 || channel.epgChannelId.isEmpty())
                    continue;
                // The min keeps a short archive from narrowing the normal window: with 24 past
                // hours, an archive of 3 days gives now - 259200, while one of 0 days stays at now
                // - 86400.
                qint64 cutoff = std::min(pastCutoff, now - channel.tvArchiveDuration * 86400);
                if (const auto known = archiveCutoffs.constFind(channel.epgChannelId); known != archiveCutoffs.cend())
                    cutoff = std::min(cutoff, *known);
                archiveCutoffs.insert(channel.epgChannelId, cutoff);
            }

    auto& guide = _globals.p.epgProgs;
    qint64 programmesBefore = 0;
    qint64 programmesAfter = 0;
    const qint64 channelsBefore = guide.size();
    bool changed = false;
    QSet<QString> emptied;
    for (auto& [channelId, programmes] : guide) {
        const qint64 cutoff = archiveCutoffs.value(channelId, pastCutoff);
        programmesBefore += static_cast<qint64>(programmes.size());
        // A programme that straddles a bound stays: only its end is tested against the past and
        // its start against the future.
        const auto removed = std::erase_if(programmes, [&](const EpgProg& programme) {
            return programme.end < cutoff || programme.start > futureLimit;
        });
        changed = changed || removed > 0;
        programmesAfter += static_cast<qint64>(programmes.size());
        if (programmes.empty())
            emptied.insert(channelId);
    }
    // Removal waits until the loop is done, so the guide is not altered while it is being
    // iterated. A channel that had no programmes to begin with goes too, and counts as a change.
    if (!emptied.isEmpty()) {
        guide.removeIf([&](const QString& channelId) { return emptied.contains(channelId); });
        changed = true;
    }
    // Set even when nothing was removed, so repeated callbacks do not rescan the guide within the
    // pause.
    _lastPruneSeconds = now;
    _globals.logger().logI(
        QStringLiteral("EPGRetention: pruned EPG in memory. Channels %1->%2, Programs %3->%4 (window: -%5h .. +%6h)")
            .arg(channelsBefore)
            .arg(guide.size())
            .arg(programmesBefore)
            .arg(programmesAfter)
            .arg(_globals.epgPastHours)
            .arg(_globals.epgFutureHours));
    return changed;
}

}  // namespace korvid
