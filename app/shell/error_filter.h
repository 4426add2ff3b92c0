#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid::shell {

// What kind of failure an error is, when the error itself says so (a classified error type); errors that are
// only text have no kind.
enum class ErrorKind {
    network,     // no connection, refused, reset, unreachable, time-out
    httpStatus,  // a server answered with an unwanted HTTP status
    other,       // classified, but neither of the above (bad data, storage, ...)
};

struct AppError {
    QString text;
    std::optional<ErrorKind> kind;
    int httpStatus = 0;  // for httpStatus
    bool operator==(const AppError&) const = default;
};

// The error with its kind read from the exception's type where it has one.
[[nodiscard]] AppError classifyError(const QString& text, const std::exception_ptr& error);

// The start-up error filters of one window: what the hooks drop silently, and the 5,000 ms repeat rule for what
// they let through. GUI thread only.
class ErrorFilter {
public:
    static constexpr std::int64_t kRepeatWindowMs = 5000;

    explicit ErrorFilter(const glaze::Clock& clock) : _clock(clock) {}

    // Network, HTTP-status, time-out and image errors are dropped. A classified error is judged by its kind
    // (an HTTP status only when it is 403, 404, 500, 502 or 503); an unclassified one by the known texts.
    [[nodiscard]] static bool shouldIgnoreError(const AppError& error);
    // False when the same text was let through less than 5,000 ms ago; otherwise remembers it and says true.
    bool shouldReportError(const QString& text);

private:
    const glaze::Clock& _clock;
    std::optional<QString> _lastReportedError;
    std::int64_t _lastReportedErrorTime = 0;
};

}  // namespace korvid::shell
