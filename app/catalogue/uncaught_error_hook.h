#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace glaze {
class Clock;
}

namespace korvid {

class Logger;

// The window's hook for errors that escape asynchronous work on the GUI thread. Network, HTTP, time-out and
// image-loading errors and repeats of one text within 5 s are dropped; the rest are logged and handed to the
// error reporter (which sends only when the user allows reports). The app always goes on. GUI thread only.
class UncaughtErrorHook {
 public:
  static constexpr std::int64_t kRepeatWindowMs = 5000;
  // Receives "Uncaught async error: <error>\n<stack trace>".
  using Reporter = std::function<void(const QString& report)>;

  UncaughtErrorHook(const Logger& logger, const glaze::Clock& clock, Reporter reporter = {});

  // Always true: the error counts as handled.
  bool handle(const QString& error, const QString& stackTrace = {});

  // Whether the error's text marks it as a network, HTTP, time-out or image-loading error.
  static bool isIgnorable(const QString& error);

 private:
  const Logger& _logger;
  const glaze::Clock& _clock;
  Reporter _reporter;
  QString _lastText;
  std::int64_t _lastMs = 0;
  bool _seenAny = false;
};

}  // namespace korvid
