#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

namespace korvid {

class Globals;
class MemoryMonitor;

// Trims the window's in-memory guide (Globals::p epgProgs) to the guide window around now when memory runs high,
// so that a long run does not keep programmes that have ended. Driven only by the memory monitor; prunes at most
// once every 30 minutes and never in the first 30 minutes of the app's run. GUI thread only.
class EpgRetention {
public:
    static constexpr qint64 kPauseSeconds = 1800;

    // appStartTime: when the window's app started (none: no start-up pause).
    EpgRetention(Globals& globals, std::optional<QDateTime> appStartTime);

    // Runs prune() on both the low-memory and the critical-memory callbacks of monitor while owner lives.
    void registerWithMemoryMonitor(MemoryMonitor& monitor, QObject* owner);

    // Keeps per guide channel the programmes that end no earlier than its cutoff (now - epgPastHours, or further
    // back for channels with catch-up) and start no later than now + epgFutureHours; channels left without
    // programmes go. True when anything was removed; false, touching nothing, when a prune may not run yet.
    bool prune();
    bool shouldPrune(qint64 nowSeconds) const;

private:
    Globals& _globals;
    std::optional<qint64> _appStartSeconds;
    std::optional<qint64> _lastPruneSeconds;
};

}  // namespace korvid
