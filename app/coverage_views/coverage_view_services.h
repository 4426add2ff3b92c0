#pragma once

// The coverage_views room holds the guide coverage views: the coverage card and the coverage debug page; this is all
// they need of their window.

#include <QCoroTask>

#include <QString>

#include <functional>

namespace glaze {
class Clock;
}

namespace korvid {
class EpgCoverageTracker;
class Logger;
}  // namespace korvid

namespace korvid::coverage_views {

// What the coverage views use of their window, filled by the shell; tests give recording stand-ins. GUI thread only.
struct CoverageViewServices {
    // The window's one tracker: the views show it and act on it.
    EpgCoverageTracker& tracker;
    const glaze::Clock& clock;
    const Logger& logger;  // and the window's toasts
    // Runs work nobody awaits and that outlives the page (a guide update goes on after it closes).
    std::function<void(QCoro::Task<>)> start;
};

}  // namespace korvid::coverage_views
