#pragma once

#include "app/foundation/classified_error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid::shell {

// The hooks judge errors by the app's one classification and filter.
using korvid::AppError;
using korvid::classifyError;
using korvid::ErrorKind;

// The start-up error filters of one window: what the hooks drop silently, and the 5,000 ms repeat rule for what
// they let through. GUI thread only.
class ErrorFilter {
public:
    static constexpr std::int64_t kRepeatWindowMs = 5000;

    explicit ErrorFilter(const glaze::Clock& clock) : _clock(clock) {}

    // Network, HTTP-status, time-out and image errors are dropped (see isIgnorableError).
    [[nodiscard]] static bool shouldIgnoreError(const AppError& error) { return isIgnorableError(error); }
    // False when the same text was let through less than 5,000 ms ago; otherwise remembers it and says true.
    bool shouldReportError(const QString& text);

private:
    const glaze::Clock& _clock;
    std::optional<QString> _lastReportedError;
    std::int64_t _lastReportedErrorTime = 0;
};

}  // namespace korvid::shell
