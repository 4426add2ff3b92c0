#pragma once

#include "glaze/clock.h"
#include "tests/support/window_values.h"

#include <gtest/gtest.h>

#include <map>

namespace korvid::test {

// A window's Globals over a fresh preferences store of its own, with a virtual clock.
class PrefsWindowTest : public testing::Test {
protected:
    // What the shared store holds now (every window's writes).
    std::map<QString, glaze::Value> stored() const { return store.snapshot(); }

    glaze::VirtualClock clock;
    WindowValues values{clock};
    glaze::PreferencesStore& store = values.store;
    glaze::Preferences& prefs = values.prefs;
    Globals* globals = &values.globals;
};

}  // namespace korvid::test
