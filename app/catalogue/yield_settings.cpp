/*
 * Slows decoding loops with short pauses, whose spacing and length follow an atomic
 * memory-pressure flag.
 */
#include "app/catalogue/yield_settings.h"

#include "app/foundation/log/logger.h"

#include <chrono>
#include <thread>

namespace korvid {

YieldTuning::YieldTuning(Pause pause)
    : _pause(pause ? std::move(pause)
                   : Pause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }))
{
}

void YieldTuning::adjustYieldParameters(bool memoryPressure, const Logger& log)
{
    _memoryPressure = memoryPressure;
    log.logI(memoryPressure ? QStringLiteral("PERF: Adjusting yield parameters for memory pressure.")
                            : QStringLiteral("PERF: Resetting yield parameters to default."));
}

YieldSettings YieldTuning::current() const
{
    return _memoryPressure ? YieldSettings::memoryPressure() : YieldSettings::normal();
}

void YieldPace::itemDone()
{
    if (!_tuning)
        return;
    ++_count;
    const YieldSettings now = _tuning->current();
    // With a setting of 100, items 100 and 200 pause for 1 ms. If pressure switches it to 50 at
    // item 130, the next pause comes at item 150 and lasts 100 ms.
    if (_count % (now.*_setting) == 0)
        _tuning->pause(now.yieldDelayMs);
}

}  // namespace korvid
