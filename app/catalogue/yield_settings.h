#pragma once

#include <atomic>
#include <functional>

namespace korvid {

class Logger;

// How the reply decoding paces itself: after how many items of each kind it pauses, and for how long.
struct YieldSettings {
    int categoriesPerYield;   // entries of a category map and of a map from category id to a list
    int channelsPerYield;     // channels within one category's list
    int vodItemsPerYield;     // movies within one category's list
    int seriesItemsPerYield;  // series within one category's list
    int epgProgramsPerYield;  // programmes within one guide channel's list
    int epgChansPerYield;     // guide channel entries
    int yieldDelayMs;         // the length of each pause

    static constexpr YieldSettings normal() { return {100, 500, 500, 500, 1000, 100, 1}; }
    // Half the batches and long pauses, so that decodings give the memory their records hold time to go.
    static constexpr YieldSettings memoryPressure() { return {50, 250, 250, 250, 500, 50, 100}; }

    bool operator==(const YieldSettings&) const = default;
};

// The window's yield settings, switched between the normal set and the memory-pressure set when the host reports
// memory pressure. Decodings on pool threads read them as they stand at each count, so a switch reaches the ones
// already running. Shared with those decodings: they may outlive the window. Thread-safe.
class YieldTuning {
public:
    // Blocks the calling pool thread for the given ms.
    using Pause = std::function<void(int ms)>;

    // `pause` defaults to sleeping the thread; tests count the pauses instead.
    explicit YieldTuning(Pause pause = {});

    // True: the memory-pressure set, logging "PERF: Adjusting yield parameters for memory pressure."; false: the
    // normal set, logging "PERF: Resetting yield parameters to default.".
    void adjustYieldParameters(bool memoryPressure, const Logger& log);
    [[nodiscard]] YieldSettings current() const;
    void pause(int ms) const { _pause(ms); }

private:
    std::atomic<bool> _memoryPressure{false};
    Pause _pause;
};

// One decoding loop's pacing: counts its items and, each time the count reaches a multiple of the loop's setting
// as it stands, pauses for the delay. No tuning: no pauses.
class YieldPace {
public:
    YieldPace(const YieldTuning* tuning, int YieldSettings::*setting) : _tuning(tuning), _setting(setting) {}
    void itemDone();

private:
    const YieldTuning* _tuning;
    int YieldSettings::*_setting;
    long long _count = 0;
};

}  // namespace korvid
