/*
 * Builds one window's pipeline by handing each part references to parts made before it. Members
 * are initialised in declaration order, so progress and epg must stay declared ahead of updates,
 * and updates and errorHook ahead of processor.
 */
#include "app/catalogue/catalogue_pipeline.h"

#include "app/foundation/globals.h"

namespace korvid {

CataloguePipeline::CataloguePipeline(Globals& globals, CategoryDataProcessorOptions options,
                                     UncaughtErrorHook::Reporter errorReporter, QObject* parent)
    : QObject(parent),
      progress(globals.clock(), globals.logger()),
      epg(globals.clock()),
      updates(globals.clock(), globals.logger(), progress, epg),
      errorHook(globals.logger(), globals.clock(), std::move(errorReporter)),
      processor(globals, updates, errorHook, std::move(options)),
      staged(globals, processor, updates),
      streaming(globals, processor)
{
}

CataloguePipeline::~CataloguePipeline() = default;

}  // namespace korvid
