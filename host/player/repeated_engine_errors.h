#pragma once

#include "host/native_shared/native_logger.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace korvid::host {

// What the intake hands a window: a line to write ("VLC: ..." or a summary; empty: none), and for an engine error
// the error's own text for onVLCError. Credentials are already masked in both.
struct PlayerLogDelivery {
    NativeLogLevel level = NativeLogLevel::debug;
    QString line;
    std::optional<QString> vlcError;
    bool operator==(const PlayerLogDelivery&) const = default;
};

// Engine errors that repeat. A failing device makes the engine report the same few errors many times a second
// for as long as it plays; written one by one they would bury the log and the app's. A text's first occurrence
// gives its line and its onVLCError at once; its repeats are counted, and one summary line with the count of
// every repeated text is written at most once per interval. A repeating text reaches onVLCError at most once per
// interval. A text that has not repeated since the last summary and not come for an interval counts as new again.
// Not thread-safe: the intake calls it under its own lock. Times are milliseconds of one monotonic clock.
class RepeatedEngineErrors {
public:
    static constexpr std::int64_t kIntervalMs = 10'000;

    explicit RepeatedEngineErrors(std::int64_t nowMs = 0) : _lastSummaryMs(nowMs) {}

    // The error `text` at `nowMs`: what to hand over, in order (often nothing).
    [[nodiscard]] std::vector<PlayerLogDelivery> add(const QString& text, std::int64_t nowMs);
    // Another clock measures from now on: every text counts as new again, and the interval starts at nowMs.
    void restart(std::int64_t nowMs);

private:
    struct Seen {
        std::int64_t lastSeenMs = 0;
        std::int64_t lastReportedMs = 0;  // the last onVLCError for this text
        int repeats = 0;                  // since the last summary
    };
    // The summary of the repeats since the last one, if any; quiet texts are forgotten.
    [[nodiscard]] std::optional<PlayerLogDelivery> summarise(std::int64_t nowMs);

    std::map<QString, Seen> _seen;
    std::int64_t _lastSummaryMs;
};

}  // namespace korvid::host
