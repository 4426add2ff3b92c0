#pragma once

#include "tests/epg/epg_test_times.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <QTemporaryDir>

namespace korvid::test {

// What a window gives the guide's GUI side: the window harness with its clock at kGuideNowMs, the window's values
// and a scratch folder.
struct TestWindow : WindowHarness, WindowValues {
    TestWindow() : WindowHarness(kGuideNowMs), WindowValues(clock) {}

    QTemporaryDir dir;  // the window's own scratch folder
};

}  // namespace korvid::test
