#pragma once

#include "app/caches/data_type.h"
#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/throttled_notifier.h"
#include "app/foundation/ordered_map.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace glaze {
class Clock;
}

namespace korvid {

class EpgUpdates;
class Logger;
class ProgressiveUINotifier;

// One progress event of the staged and guide loading.
struct LoadProgress {
    DataType dataType = DataType::channels;  // channels, vod, series or epg
    QString providerName;                    // a source's name, or "all" (readers treat "" like "all")
    int percent = 0;
    bool isComplete = false;

    bool operator==(const LoadProgress&) const = default;
};

// The window's catalogue announcements: the category, channel, VOD and load-progress streams that screens listen
// to, and the per-source throttled notifiers (100 ms) through which merges announce. GUI thread only.
class CatalogueUpdates : public QObject {
    Q_OBJECT
public:
    static constexpr int kThrottleMs = 100;

    CatalogueUpdates(const glaze::Clock& clock, const Logger& logger, ProgressiveUINotifier& progress, EpgUpdates& epg,
                     QObject* parent = nullptr);
    ~CatalogueUpdates() override;

    BroadcastStream<QString>& onCategoryUpdate() { return _categoryUpdates; }
    BroadcastStream<QString>& onChannelUpdate() { return _channelUpdates; }
    BroadcastStream<QString>& onVodUpdate() { return _vodUpdates; }
    BroadcastStream<LoadProgress>& onLoadProgress() { return _loadProgress; }

    // Announce at once, without throttling.
    void notifyCategoryUpdate(const QString& source) { _categoryUpdates.add(source); }
    void notifyChannelUpdate(const QString& source) { _channelUpdates.add(source); }
    void notifyVodUpdate(const QString& source) { _vodUpdates.add(source); }
    void notifyLoadProgress(LoadProgress progress) { _loadProgress.add(std::move(progress)); }

    // The sources with a catalogue request running, counted per request: the end of a source's last running
    // request is announced on onLoadEnd (after its data was merged), so a screen waiting for data can tell a load
    // that is still running from one that brought nothing.
    void beginSourceLoad(const QString& source);
    void endSourceLoad(const QString& source);
    bool isLoadingSource(const QString& source) const { return _runningLoads.value(source) > 0; }
    BroadcastStream<QString>& onLoadEnd() { return _loadEnds; }

    // The streaming ingestion's announcement of one chunk: reports that part of the source complete and announces
    // it on its stream ("categories", "channels", "vod", "series" or "epg", any case); other types do nothing.
    void notifyDataUpdate(const QString& source, const QString& dataType);

    // A source's throttled notifiers, made on first use and kept for the window's life.
    ThrottledNotifier& categoryNotifier(const QString& source);
    ThrottledNotifier& channelNotifier(const QString& source);
    ThrottledNotifier& vodNotifier(const QString& source);
    // Makes every pending announcement now: category, channel and VOD notifiers in the order made, then the guide's.
    void flushAllThrottledNotifiers();

    EpgUpdates& epg() { return _epg; }

private:
    using NotifierTable = OrderedMap<QString, std::shared_ptr<ThrottledNotifier>>;
    ThrottledNotifier& notifierOf(NotifierTable& table, const QString& source,
                                  void (CatalogueUpdates::*announce)(const QString&));

    const glaze::Clock& _clock;
    const Logger& _logger;
    ProgressiveUINotifier& _progress;
    EpgUpdates& _epg;
    BroadcastStream<QString> _categoryUpdates;
    BroadcastStream<QString> _channelUpdates;
    BroadcastStream<QString> _vodUpdates;
    BroadcastStream<LoadProgress> _loadProgress;
    BroadcastStream<QString> _loadEnds;
    QHash<QString, int> _runningLoads;
    NotifierTable _categoryNotifiers;
    NotifierTable _channelNotifiers;
    NotifierTable _vodNotifiers;
};

}  // namespace korvid
