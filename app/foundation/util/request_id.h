#pragma once

#include <QString>

#include <cstdint>

namespace korvid {

// The id of one request to a worker: "request_" + milliseconds since the epoch + "_" + a counter that is unique in
// the process, so ids of different windows and workers never collide.
[[nodiscard]] QString makeRequestId(std::int64_t nowMs);

}  // namespace korvid
