#pragma once

#include "app/foundation/globals.h"
#include "glaze/preferences.h"
#include "tests/epg/epg_test_times.h"
#include "tests/support/window_harness.h"

#include <QTemporaryDir>

namespace korvid::test {

// What a window gives the guide's GUI side: the window harness with its clock at kGuideNowMs, a scratch folder,
// preferences and Globals.
struct TestWindow : WindowHarness {
    TestWindow() : WindowHarness(kGuideNowMs) {}

    QTemporaryDir dir;  // the window's own scratch folder, its preferences among them
    glaze::PreferencesStore store{dir.filePath(QStringLiteral("preferences.json"))};
    glaze::Preferences prefs{store};
    Globals globals{clock, prefs};
};

}  // namespace korvid::test
