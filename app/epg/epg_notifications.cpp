/*
 * Gathers guide changes and broadcasts them in passes. Streamed ids wait in _queued until
 * flushQueue hands them to notifyEpgUpdate, which other callers reach directly. From there
 * announce records them in _pending or _pendingAll, and actuallyNotify broadcasts them, either at
 * once or from a timer. Progress reports bypass both stages.
 */
#include "app/epg/epg_notifications.h"

#include "app/catalogue/load_progress.h"
#include "app/catalogue/throttled_notifier.h"
#include "app/epg/epg_cache.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <utility>

namespace korvid {

namespace {

const QString kAll = QStringLiteral("all");

}  // namespace

// The last pass is set 60 seconds back, well beyond kPassIntervalMs, so the first announcement is
// not held up.
EpgNotifications::EpgNotifications(Globals& globals, EpgCache& cache, ProgressiveUINotifier& progress, QObject* parent)
    : QObject(parent),
      _globals(globals),
      _cache(cache),
      _progress(progress),
      _lastPassMs(globals.clock().nowMs() - 60'000)
{
}

// Defined here because the header only forward-declares the timer and notifier types, and
// destroying the unique_ptrs needs them complete.
EpgNotifications::~EpgNotifications() = default;

void EpgNotifications::notifyEpgUpdate(const QString& channelId)
{
    // If the announcement throws, the id goes straight to the stream, past the throttle, so
    // listeners still hear of the change.
    try {
        announce(channelId);
    } catch (...) {
        _globals.logger().logW(QStringLiteral("❌ ERROR in notifyEpgUpdate: ") +
                               glaze::describeException(std::current_exception()));
        _stream.add(channelId);
    }
}

void EpgNotifications::announce(const QString& channelId)
{
    const qint64 nowMs = _globals.clock().nowMs();
    if (channelId == kAll) {
        qint64 programmes = 0;
        for (const auto& [id, list] : _globals.p.epgProgs)
            programmes += static_cast<qint64>(list.size());
        const qint64 channels = _globals.p.epgChans.size();
        _globals.logger().logI(
            QStringLiteral("🔔 notifyEpgUpdate: Called with channelId: %1. Current EPG data: %2 channels, %3 programs")
                .arg(channelId)
                .arg(channels)
                .arg(programmes));
        if (channels > 0 || programmes > 0)
            _globals.logger().logI(
                QStringLiteral("[%1] 🔔 EPG_NOTIFY: Global update with %2 channels, %3 total programs")
                    .arg(_globals.clock().now().toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")))
                    .arg(channels)
                    .arg(programmes));
        // "all" covers each single id, so the gathered ids are dropped and later ones are ignored
        // until the pass.
        _pendingAll = true;
        _pending.clear();
    } else if (!_pendingAll && !_pending.contains(channelId)) {
        _pending.append(channelId);
    }
    // With the last pass at 10000, a call at 10400 sets the timer for 10900, a call at 10800 moves
    // it to 11300, and a call at 11000 runs the pass at once.
    if (nowMs - _lastPassMs >= kPassIntervalMs) {
        _lastPassMs = nowMs;
        actuallyNotify();
        return;
    }
    // A steady series of calls keeps postponing the pass until one comes a second after the last pass.
    _notifyTimer = _globals.clock().createTimer();
    _notifyTimer->setSingleShot(true);
    connect(_notifyTimer.get(), &glaze::Timer::timeout, this, [this] { actuallyNotify(); });
    _notifyTimer->start(kTrailingMs);
}

void EpgNotifications::actuallyNotify()
{
    // This may be running inside the timer's own timeout, so the timer is deleted later, not here.
    if (_notifyTimer)
        _notifyTimer.release()->deleteLater();
    if (_pendingAll) {
        _stream.add(kAll);
        _pendingAll = false;
    } else if (_pending.size() > kMostSingleIds) {
        // Ten ids are sent one by one; eleven become a single "all".
        _stream.add(kAll);
    } else {
        for (const QString& id : _pending)
            _stream.add(id);
    }
    _pending.clear();
    _cache.refreshCache();
    // Read again so that the interval counts from the end of the pass, after the cache refresh.
    _lastPassMs = _globals.clock().nowMs();
}

void EpgNotifications::queueStreamedEpgNotification(const QString& channelId)
{
    // A whole guide streams in as one message per channel: the set keeps each insertion O(1).
    if (!_queuedIds.contains(channelId)) {
        _queuedIds.insert(channelId);
        _queued.append(channelId);
    }
    // A running timer is not restarted, so a steady stream cannot postpone the flush: ids at 0,
    // 100 and 140 ms all leave at 150.
    if (_queueTimer)
        return;
    _queueTimer = _globals.clock().createTimer();
    _queueTimer->setSingleShot(true);
    connect(_queueTimer.get(), &glaze::Timer::timeout, this, [this] { flushQueue(); });
    _queueTimer->start(kQueueMs);
}

void EpgNotifications::flushQueue()
{
    // List, set and timer are reset before notifying, so an id queued meanwhile starts a new batch
    // with its own timer.
    const QStringList ids = std::exchange(_queued, {});
    _queuedIds.clear();
    _queueTimer.release()->deleteLater();  // this is its own timeout
    if (ids.size() > kMostQueuedIds) {
        notifyEpgUpdate(kAll);
        return;
    }
    // The throttle still applies: after a quiet second, 15 ids send the first at once, and the
    // other 14 wait and go out as "all".
    for (const QString& id : ids)
        notifyEpgUpdate(id);
}

void EpgNotifications::notifyEpgProgress(const QString& providerName, qint64 processedBytes, qint64 totalBytes,
                                         bool complete)
{
    try {
        _progress.reportProgress(processedBytes, DataType::epg,
                                 complete ? QStringLiteral("complete") : QStringLiteral("processing"), providerName,
                                 totalBytes,
                                 glaze::ValueMap{{QStringLiteral("isChunkedProcessing"), true},
                                                 {QStringLiteral("usingExistingEpgSystem"), true}});
    } catch (...) {
        _globals.logger().logW(QStringLiteral("Enhanced: Error reporting EPG progress: ") +
                               glaze::describeException(std::current_exception()));
    }
}

ThrottledNotifier& EpgNotifications::throttledEpgNotifier()
{
    // Created on first use; until then existingThrottledEpgNotifier returns null.
    if (!_throttled)
        _throttled = std::make_unique<ThrottledNotifier>(_globals.clock(), 100, [this] { notifyEpgUpdate(kAll); });
    return *_throttled;
}

}  // namespace korvid
