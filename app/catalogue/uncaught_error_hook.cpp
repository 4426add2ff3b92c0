#include "app/catalogue/uncaught_error_hook.h"

#include "app/foundation/log/logger.h"

#include "glaze/clock.h"

namespace korvid {

UncaughtErrorHook::UncaughtErrorHook(const Logger& logger, const glaze::Clock& clock, Reporter reporter)
    : _logger(logger), _clock(clock), _reporter(std::move(reporter)) {}

bool UncaughtErrorHook::isIgnorable(const QString& error) {
  static const char16_t* const kMarks[] = {u"SocketException",  u"HttpException",   u"ClientException",
                                           u"network",          u"http",            u"TimeoutException",
                                           u"timed out",        u"time-out",        u"timeout",
                                           u"NetworkImageLoad", u"image"};
  for (const char16_t* mark : kMarks)
    if (error.contains(QString::fromUtf16(mark), Qt::CaseInsensitive)) return true;
  return false;
}

bool UncaughtErrorHook::handle(const QString& error, const QString& stackTrace) {
  if (isIgnorable(error)) return true;
  const std::int64_t now = _clock.nowMs();
  if (_seenAny && error == _lastText && now - _lastMs < kRepeatWindowMs) return true;
  _seenAny = true;
  _lastText = error;
  _lastMs = now;
  _logger.logI(QStringLiteral("❌ Uncaught async error: ") + error);
  _logger.logI(QStringLiteral("Stack trace: ") + stackTrace);
  if (_reporter) _reporter(QStringLiteral("Uncaught async error: ") + error + u'\n' + stackTrace);
  return true;
}

}  // namespace korvid
