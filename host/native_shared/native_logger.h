#pragma once

#include <QString>

#include <optional>
#include <source_location>

namespace korvid::host {

// The host's log levels; the raw value is the level's name.
enum class NativeLogLevel { debug, info, warning, error };

[[nodiscard]] QString rawValue(NativeLogLevel level);
// The level named exactly `text`, or none.
[[nodiscard]] std::optional<NativeLogLevel> nativeLogLevelFromRaw(const QString& text);

// Where a line was written: the source file's own name (no folders), its line and the function's name.
struct LogLocation {
    QString file;
    int line = 0;
    QString function;

    [[nodiscard]] static LogLocation from(const std::source_location& where);
    bool operator==(const LogLocation&) const = default;
};

// The host's diagnostic lines, all in one format, all to standard output (no file, no level filter):
//   <mark> [+<seconds, 3 decimals>s] [<file>:<line> <function>][ [<context>]] <message>
// written as one quoted line with backslash escapes. Any thread; each line is written in one piece.
namespace NativeLogger {

// The line for `elapsedSeconds` since the first line of the process, exactly as written (quotes and escapes).
[[nodiscard]] QString formatLine(NativeLogLevel level, const QString& message, const QString& context,
                                 const LogLocation& location, double elapsedSeconds);

void log(NativeLogLevel level, const QString& message, const QString& context = {},
         const std::source_location& where = std::source_location::current());
void debug(const QString& message, const QString& context = {},
           const std::source_location& where = std::source_location::current());
void info(const QString& message, const QString& context = {},
          const std::source_location& where = std::source_location::current());
void warning(const QString& message, const QString& context = {},
             const std::source_location& where = std::source_location::current());
void error(const QString& message, const QString& context = {},
           const std::source_location& where = std::source_location::current());
// As log(), with a location given by the caller.
void logAt(NativeLogLevel level, const QString& message, const QString& context, const LogLocation& location);

}  // namespace NativeLogger

// The shared native module's own entry points; each line names the function itself as its place.
void nativeLogInfo(const QString& message, const QString& context = {});
void nativeLogWarning(const QString& message, const QString& context = {});
void nativeLogError(const QString& message, const QString& context = {});
void nativeLogDebug(const QString& message, const QString& context = {});

}  // namespace korvid::host
