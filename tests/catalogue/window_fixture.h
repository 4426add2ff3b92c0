#pragma once

#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"

#include "tests/support/test_environment.h"

#include <memory>

namespace korvid::test {

// One window's state for the catalogue tests: its clock, preferences, Globals and catalogue pipeline. The clock
// is a type parameter because the worker tests run on real time; screen tests use WindowHarness instead.
template <typename ClockType>
struct CatalogueWindow {
    explicit CatalogueWindow(CategoryDataProcessorOptions options = {})
    {
        store = std::make_unique<glaze::PreferencesStore>(uniquePreferencesPath());
        prefs = std::make_unique<glaze::Preferences>(*store);
        globals = std::make_unique<Globals>(clock, *prefs);
        pipeline = std::make_unique<CataloguePipeline>(*globals, std::move(options));
    }
    // A window merges only the sources its registry holds; its forms and its start-up put them there before a load.
    void registerSources(const ProviderRegistry& sources)
    {
        for (const auto& [name, provider] : sources)
            globals->pds.insertOrAssign(name, provider);
    }
    ~CatalogueWindow()
    {
        pipeline.reset();
        globals.reset();
    }

    ClockType clock;
    std::unique_ptr<glaze::PreferencesStore> store;
    std::unique_ptr<glaze::Preferences> prefs;
    std::unique_ptr<Globals> globals;
    std::unique_ptr<CataloguePipeline> pipeline;
};

}  // namespace korvid::test
