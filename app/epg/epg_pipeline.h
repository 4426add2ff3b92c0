#pragma once

// The epg room holds the guide pipeline: XMLTV reading, the EPG worker, the processed-guide store and the background
// download, with the programme on air (current_program.h); this is one window's pipeline of them.

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_background_download.h"
#include "app/epg/epg_cache.h"
#include "app/epg/epg_cache_manager.h"
#include "app/epg/epg_coverage_tracker.h"
#include "app/epg/epg_notifications.h"
#include "app/epg/epg_retention.h"
#include "app/epg/epg_worker_client.h"
#include "app/epg/guide_download.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace korvid {

class ProgressiveUINotifier;

// The guide pipeline of one window, made together over its Globals: the current-programme cache (EpgCache.instance
// of the design), the guide announcements, the processed-guide store, the EPG worker's client, the cache manager,
// retention, the coverage tracker and the background download. GUI thread only; the window owns it and
// nothing here outlives it.
class EpgPipeline : public QObject {
    Q_OBJECT
public:
    // progress: sends a load-progress event of type "epg" (name or "all", percent, complete).
    EpgPipeline(Globals& globals, ProgressiveUINotifier& uiProgress, std::optional<QDateTime> appStartTime,
                std::function<void(const QString&, int, bool)> progress, QObject* parent = nullptr);
    ~EpgPipeline() override;

    EpgCoverageTracker coverage;
    EpgCache cache;
    EpgNotifications notifications;
    UnifiedChunkCache chunks;
    EpgWorkerClient worker;
    EpgCacheManager cacheManager;
    EpgRetention retention;
    GuideDownload download;
    EpgBackgroundDownload background;

private:
    CoverageServices coverageServices(Globals& globals, std::optional<QDateTime> appStartTime);
};

}  // namespace korvid
