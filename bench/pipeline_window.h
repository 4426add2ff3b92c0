#pragma once

#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QTemporaryDir>

namespace korvid::bench {

// One window's values and catalogue pipeline on the real clock, its preferences kept in `sandbox`.
struct PipelineWindow {
    explicit PipelineWindow(const QTemporaryDir& sandbox)
        : store(sandbox.filePath(QStringLiteral("preferences.json"))),
          prefs(store),
          globals(clock, prefs),
          pipeline(globals)
    {
    }

    glaze::SystemClock clock;
    glaze::PreferencesStore store;
    glaze::Preferences prefs;
    Globals globals;
    CataloguePipeline pipeline;
};

}  // namespace korvid::bench
