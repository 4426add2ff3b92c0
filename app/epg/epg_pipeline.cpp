/*
 * Builds one window's guide pipeline by handing each part references to the parts made before it.
 * The coverage tracker comes first yet needs later parts, so it gets callbacks that reach them
 * through the pipeline when called. Progress of the background download goes to the caller's
 * callback and then to the tracker.
 */
#include "app/epg/epg_pipeline.h"

#include "app/epg/epg_cache_key.h"
#include "app/foundation/globals.h"

namespace korvid {

// The initialisers run in the order the members are declared in the class, so moving a member
// there can hand an unbuilt part to another. appStartTime is copied for the tracker and moved only
// into retention, its last user.
EpgPipeline::EpgPipeline(Globals& globals, ProgressiveUINotifier& uiProgress, std::optional<QDateTime> appStartTime,
                         std::function<void(const QString&, int, bool)> progress, QObject* parent)
    : QObject(parent),
      coverage(coverageServices(globals, appStartTime), this),
      cache(globals, &coverage),
      notifications(globals, cache, uiProgress, this),
      chunks(globals.logger(), globals.clock()),
      worker(globals, notifications),
      cacheManager(globals, chunks, cache, worker.receiver()),
      retention(globals, std::move(appStartTime)),
      download(globals.logger()),
      background({globals, cacheManager, worker, download,
                  [this, progress = std::move(progress)](const QString& name, int percent, bool complete) {
                      progress(name, percent, complete);
                      coverage.onGuideProgress(name, percent, complete);
                  }})
{
}

CoverageServices EpgPipeline::coverageServices(Globals& globals, std::optional<QDateTime> appStartTime)
{
    // The parts these reach are made after the tracker; they are only called once the pipeline is whole.
    return {
        .globals = globals,
        .appStartTime = std::move(appStartTime),
        .hasProgramOnAir = [this](const QString& channelId) { return cache.getCurrentProgram(channelId).has_value(); },
        .guideCacheTime = [this](QString source) -> QCoro::Task<std::optional<QDateTime>> {
            const std::optional<ChunkMetadata> metadata = co_await chunks.getMetadata(getEpgCacheKey(source));
            co_return metadata ? std::optional(metadata->lastUpdated) : std::nullopt;
        },
        .loadCachedGuide = [this, &globals](QString source) -> QCoro::Task<bool> {
            // A source not found among the providers gives an empty address, and the cached guide
            // is still asked for.
            const auto* provider = globals.pds.find(source);
            const QString address = provider ? EpgBackgroundDownload::guideAddress(provider->details) : QString();
            co_return co_await cacheManager.loadCachedEpgForProvider(source, address);
        },
        .downloadAllGuides = [this]() -> QCoro::Task<> { co_await background.loadEpgInBackground(true); },
    };
}

EpgPipeline::~EpgPipeline() = default;

}  // namespace korvid
