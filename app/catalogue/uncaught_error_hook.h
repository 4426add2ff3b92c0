#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

namespace glaze {
class Clock;
}

namespace korvid {

class Logger;

// The window's hook for errors that escape asynchronous work on the GUI thread. What the app's one error filter
// drops (network, HTTP-status, time-out and image-loading errors: isIgnorableError) and repeats of one text
// within 5 s are dropped; the rest are logged and handed to the
// error reporter (which sends only when the user allows reports). The app always goes on. GUI thread only.
class UncaughtErrorHook {
public:
    static constexpr std::int64_t kRepeatWindowMs = 5000;
    // Receives "Uncaught async error: <error>\n<stack trace>".
    using Reporter = std::function<void(const QString& report)>;

    UncaughtErrorHook(const Logger& logger, const glaze::Clock& clock, Reporter reporter = {});

    // Always true: the error counts as handled. `exception`, when given, is the error itself: its kind decides.
    bool handle(const QString& error, const QString& stackTrace = {}, const std::exception_ptr& exception = nullptr);

private:
    const Logger& _logger;
    const glaze::Clock& _clock;
    Reporter _reporter;
    QString _lastText;
    std::int64_t _lastMs = 0;
    bool _seenAny = false;
};

}  // namespace korvid
