#pragma once

#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QTemporaryDir>

namespace korvid::test {

// The fixed "now" of the guide tests: 2024-01-01 11:00:00 UTC.
inline constexpr qint64 kGuideNowMs = 1'704'106'800'000;

// What a window gives the guide's GUI side: its clock (fixed at kGuideNowMs), preferences and Globals.
struct TestWindow {
    glaze::VirtualClock clock{kGuideNowMs};
    QTemporaryDir dir;
    glaze::PreferencesStore store{dir.filePath(QStringLiteral("preferences.json"))};
    glaze::Preferences prefs{store};
    Globals globals{clock, prefs};
};

}  // namespace korvid::test
