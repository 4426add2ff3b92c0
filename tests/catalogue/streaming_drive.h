#pragma once

#include "glaze/clock.h"

#include "tests/support/test_environment.h"

#include <QElapsedTimer>

#include <functional>

namespace korvid::test {

// Runs the event loop and moves the window's virtual clock 10 ms at a time until `done`; false when a generous
// real deadline passes first (servers and pool threads work in real time meanwhile).
inline bool driveUntil(glaze::VirtualClock& clock, const std::function<bool()>& done, int deadlineMs = 120'000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > deadlineMs)
            return false;
        waitUntil(done, 2);
        if (!done())
            clock.advance(10);
    }
    return true;
}

}  // namespace korvid::test
