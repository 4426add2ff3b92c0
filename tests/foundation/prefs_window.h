#pragma once

#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUuid>

#include <map>
#include <memory>

namespace korvid::test {

// A window's Globals over a fresh preferences store of its own, with a virtual clock.
class PrefsWindowTest : public testing::Test {
protected:
    PrefsWindowTest()
        : store(QDir(sandboxRoot())
                    .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json"))),
          prefs(store),
          globals(std::make_unique<Globals>(clock, prefs))
    {
    }

    // What the shared store holds now (every window's writes).
    std::map<QString, glaze::Value> stored() const { return store.snapshot(); }

    glaze::VirtualClock clock;
    glaze::PreferencesStore store;
    glaze::Preferences prefs;
    std::unique_ptr<Globals> globals;
};

}  // namespace korvid::test
