#pragma once

#include "app/catalogue/catalogue_pipeline.h"
#include "glaze/clock.h"
#include "tests/support/window_values.h"

#include <memory>

namespace korvid::test {

// One window's state for the catalogue tests: its clock, preferences, Globals and catalogue pipeline. The clock
// is a type parameter because the worker tests run on real time; screen tests use WindowHarness instead.
template <typename ClockType>
struct CatalogueWindow {
    explicit CatalogueWindow(CategoryDataProcessorOptions options = {})
        : pipeline(std::make_unique<CataloguePipeline>(values.globals, std::move(options)))
    {
    }
    // A window merges only the sources its registry holds; its forms and its start-up put them there before a load.
    void registerSources(const ProviderRegistry& sources)
    {
        for (const auto& [name, provider] : sources)
            globals->pds.insertOrAssign(name, provider);
    }

    ClockType clock;
    WindowValues values{clock};
    glaze::PreferencesStore* store = &values.store;
    glaze::Preferences* prefs = &values.prefs;
    Globals* globals = &values.globals;
    std::unique_ptr<CataloguePipeline> pipeline;  // goes before the values it works on
};

}  // namespace korvid::test
