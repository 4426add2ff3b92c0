#pragma once

#include "glaze/value.h"

namespace glaze {
class Clock;
}

namespace korvid::host {

// The reply to debugInputLatency: timestamp (ms since 1970, real), platform, success; with a map argument also
// `received` (the map) and, when it holds a numeric startTime, `latency` (timestamp − startTime, logged).
[[nodiscard]] glaze::Value handleDebugInputLatency(const glaze::Value& arguments, const glaze::Clock& clock);

}  // namespace korvid::host
