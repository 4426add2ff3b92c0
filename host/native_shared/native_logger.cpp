/*
 * Formats log lines and prints them to standard output. The level functions pass through log,
 * which reduces the source location to short names, then logAt, which adds the time since the
 * first line, and formatLine, which assembles and quotes the text. The start time is the only
 * state that changes, and it is set once.
 */
#include "host/native_shared/native_logger.h"

#include "glaze/stdout_sink.h"

#include <array>
#include <chrono>

namespace korvid::host {

namespace {

// raw is the level's name for conversion in both directions; mark opens the printed line.
struct LevelInfo {
    const char16_t* raw;
    const char16_t* mark;
};

// Indexed by the level's numeric value, so the rows must stay in the enum's order.
constexpr std::array<LevelInfo, 4> kLevels = {{
    {u"debug", u"\U0001F41B"},
    {u"info", u"\u2139\uFE0F"},
    {u"warning", u"\u26A0\uFE0F"},
    {u"error", u"ERROR"},
}};

// One instant per process, set by the first line (thread-safe static initialisation). Process-wide on purpose:
// every window's lines count from the same start.
std::chrono::steady_clock::time_point startTime()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

// The text as a quoted literal: backslash, quote and control characters escaped, so a line stays one line.
QString debugQuoted(const QString& text)
{
    QString out;
    // Room for the two quotes; escapes may still grow the string.
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                out.append(u"\\\\");
                break;
            case u'"':
                out.append(u"\\\"");
                break;
            case u'\n':
                out.append(u"\\n");
                break;
            case u'\r':
                out.append(u"\\r");
                break;
            case u'\t':
                out.append(u"\\t");
                break;
            case u'\0':
                out.append(u"\\0");
                break;
            default:
                if (c.category() == QChar::Other_Control)
                    out.append(QStringLiteral("\\u{") + QString::number(c.unicode(), 16).toUpper() + u'}');
                else
                    out.append(c);
        }
    }
    out.append(u'"');
    return out;
}

}  // namespace

QString rawValue(NativeLogLevel level)
{
    return QString::fromUtf16(kLevels[static_cast<std::size_t>(level)].raw);
}

std::optional<NativeLogLevel> nativeLogLevelFromRaw(const QString& text)
{
    // The match is exact and case-sensitive: "info" is found, "Info" gives none.
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        if (text == QStringView(kLevels[i].raw))
            return static_cast<NativeLogLevel>(i);
    }
    return std::nullopt;
}

LogLocation LogLocation::from(const std::source_location& where)
{
    QString file = QString::fromUtf8(where.file_name());
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    file = file.mid(file.lastIndexOf(u'/') + 1);
    // The compiler gives the whole signature ("void ns::Class::run(int)" or "...::run()::<lambda()>"):
    // keep the bare function name.
    QString function = QString::fromUtf8(where.function_name());
    // Cutting at the first parenthesis must come first, since parameters may hold spaces and
    // scopes of their own. "void ns::Class::run(int)" becomes "void ns::Class::run", then
    // "ns::Class::run", then "run". A lambda inside run also ends as "run".
    function.truncate(function.indexOf(u'('));
    function = function.mid(function.lastIndexOf(u' ') + 1);
    if (const qsizetype scope = function.lastIndexOf(u"::"); scope >= 0)
        function = function.mid(scope + 2);
    return {file, static_cast<int>(where.line()), function};
}

namespace NativeLogger {

// The elapsed time is passed in, so the result depends on the arguments alone. Level error,
// message "Lost", context "Net", place a.cpp:12 in run and 1.5 seconds give "ERROR [+1.500s]
// [a.cpp:12 run] [Net] Lost", quotes included.
QString formatLine(NativeLogLevel level, const QString& message, const QString& context, const LogLocation& location,
                   double elapsedSeconds)
{
    QString line = QString::fromUtf16(kLevels[static_cast<std::size_t>(level)].mark);
    line += QStringLiteral(" [+") + QString::number(elapsedSeconds, 'f', 3) + QStringLiteral("s] [") + location.file +
            u':' + QString::number(location.line) + u' ' + location.function + u']';
    if (!context.isEmpty())
        line += QStringLiteral(" [") + context + u']';
    line += QLatin1Char(' ') + message;
    // Quoting covers the finished line, so a line break in the context is escaped as well as one
    // in the message.
    return debugQuoted(line);
}

void logAt(NativeLogLevel level, const QString& message, const QString& context, const LogLocation& location)
{
    // Read before the current time: on the first call this sets the start, and the other order
    // would give a negative elapsed time.
    const auto start = startTime();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    glaze::printLine(formatLine(level, message, context, location, elapsed.count()));
}

void log(NativeLogLevel level, const QString& message, const QString& context, const std::source_location& where)
{
    logAt(level, message, context, LogLocation::from(where));
}

void debug(const QString& message, const QString& context, const std::source_location& where)
{
    // Passing the location on keeps the place of the original caller in the line.
    log(NativeLogLevel::debug, message, context, where);
}

void info(const QString& message, const QString& context, const std::source_location& where)
{
    log(NativeLogLevel::info, message, context, where);
}

void warning(const QString& message, const QString& context, const std::source_location& where)
{
    log(NativeLogLevel::warning, message, context, where);
}

void error(const QString& message, const QString& context, const std::source_location& where)
{
    log(NativeLogLevel::error, message, context, where);
}

}  // namespace NativeLogger

void nativeLogInfo(const QString& message, const QString& context)
{
    // No location is passed, so the default argument of info supplies it.
    NativeLogger::info(message, context);
}

void nativeLogWarning(const QString& message, const QString& context)
{
    NativeLogger::warning(message, context);
}

void nativeLogError(const QString& message, const QString& context)
{
    NativeLogger::error(message, context);
}

void nativeLogDebug(const QString& message, const QString& context)
{
    NativeLogger::debug(message, context);
}

}  // namespace korvid::host
