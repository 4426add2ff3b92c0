#include "app/epg/epg_pipeline.h"

#include "app/foundation/globals.h"

namespace korvid {

EpgPipeline::EpgPipeline(Globals& globals, ProgressiveUINotifier& uiProgress, std::optional<QDateTime> appStartTime,
                         std::function<void(const QString&, int, bool)> progress, QObject* parent)
    : QObject(parent),
      cache(globals, &coverage),
      notifications(globals, cache, uiProgress, this),
      chunks(globals.logger(), globals.clock()),
      worker(globals, notifications),
      cacheManager(globals, chunks, cache, worker.receiver()),
      retention(globals, std::move(appStartTime)),
      download(globals.logger()),
      background({globals, cacheManager, worker, download, std::move(progress)})
{
}

EpgPipeline::~EpgPipeline() = default;

}  // namespace korvid
