#pragma once

#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/epg_updates.h"
#include "app/epg/epg_update_notifier.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace glaze {
class Timer;
}

namespace korvid {

class EpgCache;
class Globals;
class ProgressiveUINotifier;
class ThrottledNotifier;

// The window's guide announcements: "onEpgUpdate" carries a guide channel id, or "all", whenever the guide of that
// channel (or of every channel) changed. Streamed items are folded by a 150 ms queue (more than 20 channels: "all"),
// then by a throttle of one pass per second with a 500 ms trailing timer (more than 10 channels: "all"); every
// pass refreshes the current-programme cache. The catalogue's merges announce through a 100 ms throttled "all".
// GUI thread only; every wait goes through the window's clock.
class EpgNotifications : public QObject, public EpgUpdateNotifier, public EpgUpdates {
    Q_OBJECT
public:
    static constexpr qint64 kPassIntervalMs = 1000;
    static constexpr int kTrailingMs = 500;
    static constexpr int kQueueMs = 150;
    static constexpr int kMostSingleIds = 10;
    static constexpr int kMostQueuedIds = 20;

    EpgNotifications(Globals& globals, EpgCache& cache, ProgressiveUINotifier& progress, QObject* parent = nullptr);
    ~EpgNotifications() override;

    BroadcastStream<QString>& onEpgUpdate() { return _stream; }

    void notifyEpgUpdate(const QString& channelId) override;
    void queueStreamedEpgNotification(const QString& channelId) override;
    void notifyEpgProgress(const QString& providerName, qint64 processedBytes, qint64 totalBytes,
                           bool complete) override;
    ThrottledNotifier& throttledEpgNotifier() override;
    ThrottledNotifier* existingThrottledEpgNotifier() override { return _throttled.get(); }

private:
    void announce(const QString& channelId);
    void actuallyNotify();
    void flushQueue();

    Globals& _globals;
    EpgCache& _cache;
    ProgressiveUINotifier& _progress;
    BroadcastStream<QString> _stream;
    qint64 _lastPassMs;
    QStringList _pending;  // insertion order, no repeats
    bool _pendingAll = false;
    std::unique_ptr<glaze::Timer> _notifyTimer;
    QStringList _queued;  // insertion order, no repeats
    QSet<QString> _queuedIds;
    std::unique_ptr<glaze::Timer> _queueTimer;
    std::unique_ptr<ThrottledNotifier> _throttled;
};

}  // namespace korvid
