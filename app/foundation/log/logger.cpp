/*
 * Builds log lines, stamps them with the elapsed time and sends them, masked, to standard output
 * and an optional sink. logI, logD and logW meet in logLine, while logE hands its text to
 * ErrorHandler together with this logger. print expects text that is masked already, so logLine
 * and printRaw do that first.
 */
#include "app/foundation/log/logger.h"

#include "app/foundation/error_handler.h"
#include "app/foundation/log/credential_mask.h"
#include "glaze/clock.h"
#include "glaze/stdout_sink.h"

namespace korvid {

namespace {

const QString kInfoMark = QStringLiteral("\u2139\uFE0F");
const QString kWarningMark = QStringLiteral("\u26A0\uFE0F");
const QString kDebugMark = QString::fromUtf8("\xF0\x9F\x90\x9B");  // U+1F41B

}  // namespace

QString formatElapsed(std::chrono::microseconds duration)
{
    // The microseconds are cut off, not rounded: 1234999 gives "+1.234s".
    const qint64 totalMs = duration.count() / 1000;
    return QStringLiteral("+%1.%2s").arg(totalMs / 1000).arg(totalMs % 1000, 3, 10, QLatin1Char('0'));
}

Logger::Logger(const glaze::Clock& clock) : _clock(clock), _startUs(clock.monotonicUs()) {}

void Logger::logI(const QString& text, const QString& context) const
{
    logLine(kInfoMark, text, context);
}
void Logger::logD(const QString& text, const QString& context) const
{
    logLine(kDebugMark, text, context);
}
void Logger::logW(const QString& text, const QString& context) const
{
    logLine(kWarningMark, text, context);
}

void Logger::logE(const QString& text, const QString& context) const
{
    // The time is put into the text here because printRaw, which the error path uses, adds none.
    ErrorHandler::handleError(*this, QStringLiteral("[") + elapsedText() + QStringLiteral("] ") + text, context);
}

std::chrono::microseconds Logger::elapsed() const
{
    return std::chrono::microseconds(_clock.monotonicUs() - _startUs);
}

qint64 Logger::elapsedMicros() const
{
    return elapsed().count();
}

void Logger::initIsolateLoggingFromMicros(qint64 micros)
{
    initIsolateLogging(std::chrono::microseconds(micros));
}

void Logger::initIsolateLogging(std::chrono::microseconds offset)
{
    _isolateOffset = offset;
    // Time spent between the GUI side's reading and this call is not counted.
    _stopwatchStartUs = _clock.monotonicUs();
}

QString Logger::elapsedText() const
{
    // An offset of 12445000 and 35000 on the stopwatch give "+12.480s, +0.035s".
    if (_isolateOffset && _stopwatchStartUs) {
        const std::chrono::microseconds own(_clock.monotonicUs() - *_stopwatchStartUs);
        return formatElapsed(*_isolateOffset + own) + QStringLiteral(", ") + formatElapsed(own);
    }
    return formatElapsed(elapsed());
}

QString Logger::mask(const QString& text) const
{
    return _mask ? _mask->mask(text) : maskCredentials(text);
}

void Logger::printRaw(const QString& line) const
{
    print(mask(line));
}

void Logger::logLine(const QString& mark, const QString& text, const QString& context) const
{
    // The elapsed text is added after masking so that a short registered secret can never eat its digits.
    print(QStringLiteral("[") + mark + mask(context) + QStringLiteral("] [") + elapsedText() + QStringLiteral("] ") +
          mask(text));
}

void Logger::print(const QString& maskedLine) const
{
    glaze::printLine(maskedLine);
    // The sink runs inside the log call, so a sink that logs through this logger would call itself
    // again.
    if (_lineSink)
        _lineSink(maskedLine);
}

}  // namespace korvid
