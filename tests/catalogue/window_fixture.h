#pragma once

#include "app/catalogue/catalogue_services.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"

#include "tests/support/test_environment.h"

#include <QDir>

#include <memory>

namespace korvid::test {

// One window's state for the catalogue tests: its clock, preferences, Globals and catalogue services.
template <typename ClockType>
struct CatalogueWindow {
  explicit CatalogueWindow(CategoryDataProcessorOptions options = {}) {
    static int counter = 0;  // distinct preference files per window of one test run
    store = std::make_unique<glaze::PreferencesStore>(
        QDir(sandboxRoot()).filePath(QStringLiteral("prefs-%1.json").arg(++counter)));
    prefs = std::make_unique<glaze::Preferences>(*store);
    globals = std::make_unique<Globals>(clock, *prefs);
    services = std::make_unique<CatalogueServices>(*globals, std::move(options));
  }
  ~CatalogueWindow() {
    services.reset();
    globals.reset();
  }

  ClockType clock;
  std::unique_ptr<glaze::PreferencesStore> store;
  std::unique_ptr<glaze::Preferences> prefs;
  std::unique_ptr<Globals> globals;
  std::unique_ptr<CatalogueServices> services;
};

}  // namespace korvid::test
