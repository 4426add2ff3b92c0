#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {

class CredentialMask;

// The app's log: one line per call on standard output, "[<mark><context>] [<elapsed>] <text>".
//
// One Logger per window context (GUI thread) and one per worker thread; an instance is used only by the thread
// that owns it. Every line, toast and error text passes through the credential masker before it is printed.
// The start time is the clock's monotonic time when the Logger is constructed.
class Logger {
public:
    // The window's toast layer: shows `message` for `durationMs` at the bottom centre. It may throw to say the
    // layer is not ready; the toast is then suppressed and a line is logged instead.
    using ToastSink = std::function<void(const QString& message, int durationMs)>;
    // Receives every line this logger prints, masked: the window's debug log. Called on the owner's thread.
    using LineSink = std::function<void(const QString& line)>;

    explicit Logger(const glaze::Clock& clock);

    void logI(const QString& text, const QString& context = {}) const;
    void logD(const QString& text, const QString& context = {}) const;
    void logW(const QString& text, const QString& context = {}) const;
    // Error: "[<elapsed>] <text>" goes through ErrorHandler::handleError, which prints "Error: ..." or
    // "Error in <context>: ..." and asks for a long toast of the user message.
    void logE(const QString& text, const QString& context = {}) const;

    void logNav(const QString& text) const { logD(text, QStringLiteral("NAV")); }
    void logFocus(const QString& text) const { logD(text, QStringLiteral("FOCUS")); }
    void logVLC(const QString& text) const { logD(text, QStringLiteral("VLC")); }
    void logNet(const QString& text) const { logD(text, QStringLiteral("NET")); }
    void logSave(const QString& text) const { logI(text, QStringLiteral("SAVE")); }
    void logDelete(const QString& text) const { logI(text, QStringLiteral("DELETE")); }
    void logTest(const QString& text) const { logI(text, QStringLiteral("TEST")); }

    // Time since this logger started.
    std::chrono::microseconds elapsed() const;
    // `elapsed()` in whole microseconds: what the GUI side puts under "_appElapsedMicros" in worker requests.
    qint64 elapsedMicros() const;

    // Worker side: remember the GUI side's elapsed time and restart the worker stopwatch, so that lines show
    // "+<offset + stopwatch>s, +<stopwatch>s". Each call replaces the offset and restarts the stopwatch.
    void initIsolateLoggingFromMicros(qint64 micros);
    void initIsolateLogging(std::chrono::microseconds offset);

    // The elapsed text of a line: "+1.234s", or "+12.480s, +0.035s" on a worker after initIsolateLogging.
    QString elapsedText() const;

    void setToastSink(ToastSink sink) { _toastSink = std::move(sink); }
    const ToastSink& toastSink() const { return _toastSink; }
    void setLineSink(LineSink sink) { _lineSink = std::move(sink); }
    // The window's registered-source secrets; null means only the generic rules apply. Not owned.
    void setCredentialMask(const CredentialMask* mask) { _mask = mask; }
    // The registered secrets this logger masks, or null: a logger on another thread takes a copy.
    [[nodiscard]] const CredentialMask* credentialMask() const { return _mask; }

    // Masks `text` with this logger's credential rules (generic rules plus the registered secrets).
    QString mask(const QString& text) const;
    // Prints one raw line (masked) without a mark or time: the error and toast paths use it.
    void printRaw(const QString& line) const;

    const glaze::Clock& clock() const { return _clock; }

private:
    void logLine(const QString& mark, const QString& text, const QString& context) const;
    void print(const QString& maskedLine) const;

    const glaze::Clock& _clock;
    qint64 _startUs = 0;
    std::optional<std::chrono::microseconds> _isolateOffset;
    std::optional<qint64> _stopwatchStartUs;
    ToastSink _toastSink;
    LineSink _lineSink;
    const CredentialMask* _mask = nullptr;
};

// "+<seconds>.<mmm>s" for a duration, seconds truncated and without leading zeros.
QString formatElapsed(std::chrono::microseconds duration);

}  // namespace korvid
