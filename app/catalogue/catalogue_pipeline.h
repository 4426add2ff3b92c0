#pragma once

// The catalogue room holds the catalogue worker, reply decoding, merging, the update streams, the cache-first start
// and the hand-over between windows, with what several rooms read of the catalogue (the channel lookup, a source's
// counts, the parsed series cache); this is one window's pipeline of them.

#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/category_data_processor.h"
#include "app/catalogue/epg_updates.h"
#include "app/catalogue/load_progress.h"
#include "app/catalogue/uncaught_error_hook.h"
#include "app/catalogue/staged_loader.h"
#include "app/catalogue/streaming_data_processor.h"

#include <QObject>

namespace korvid {

class Globals;

// The catalogue pipeline of one window, made together over its Globals: load progress, the guide announcements
// (relayed to the guide pipeline once it is built), the update streams, the uncaught-error hook and the
// request client, the staged loader and the streaming ingestion. GUI thread only; the window owns it.
class CataloguePipeline : public QObject {
    Q_OBJECT
public:
    explicit CataloguePipeline(Globals& globals, CategoryDataProcessorOptions options = {},
                               UncaughtErrorHook::Reporter errorReporter = {}, QObject* parent = nullptr);
    ~CataloguePipeline() override;

    ProgressiveUINotifier progress;
    EpgUpdatesRelay epg;
    CatalogueUpdates updates;
    UncaughtErrorHook errorHook;
    CategoryDataProcessor processor;
    StagedLoader staged;
    StreamingDataProcessor streaming;
};

}  // namespace korvid
