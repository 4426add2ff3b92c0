/*
 * Thins out repeated engine lines by grouping them under their text with the numbers masked. add()
 * first closes the bursts that went quiet, then either opens a burst and passes the line through,
 * or counts it. endQuiet() and endAll() share endWhere(), the one place where bursts leave the
 * map.
 */
#include "host/player/engine_log_bursts.h"

namespace korvid::host {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The line with each number (decimal, or hexadecimal after "0x") replaced by one '#': what a line says without
// the figures that change from one to the next.
QString shapeOf(const QString& line)
{
    QString shape;
    shape.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        if (!isDigit(line[i])) {
            shape.append(line[i++]);
            continue;
        }
        // A digit must follow "0x": "0x1f" becomes "#", while "0xg" becomes "#xg".
        const bool hex = line[i] == u'0' && i + 2 < line.size() && line[i + 1] == u'x' && isHexDigit(line[i + 2]);
        i += hex ? 2 : 0;
        while (i < line.size() && (hex ? isHexDigit(line[i]) : isDigit(line[i])))
            ++i;
        shape.append(u'#');
    }
    return shape;
}

}  // namespace

QStringList EngineLogBursts::add(const QString& line, std::int64_t nowMs)
{
    // Done before the lookup, so a line that comes back after 1000 ms or more starts a new burst
    // and is written again.
    QStringList lines = endQuiet(nowMs);
    const auto [it, isNew] = _bursts.try_emplace(shapeOf(line), Burst{line, 0, nowMs, nowMs});
    if (isNew) {
        lines.append(line);
        return lines;
    }
    Burst& burst = it->second;
    burst.last = line;
    burst.lastSeenMs = nowMs;
    ++burst.repeats;
    if (nowMs - burst.countedSinceMs >= kLongestMs) {
        lines.append(countLine(burst));
        // The burst stays in the map, so further repeats are still held back and counted from
        // zero.
        burst.repeats = 0;
        burst.countedSinceMs = nowMs;
    }
    return lines;
}

QStringList EngineLogBursts::endQuiet(std::int64_t nowMs)
{
    return endWhere([nowMs](const Burst& burst) { return nowMs - burst.lastSeenMs >= kQuietMs; });
}

QStringList EngineLogBursts::endAll()
{
    return endWhere([](const Burst&) { return true; });
}

template <typename Ended>
QStringList EngineLogBursts::endWhere(Ended ended)
{
    QStringList lines;
    for (auto it = _bursts.begin(); it != _bursts.end();) {
        if (!ended(it->second)) {
            ++it;
            continue;
        }
        // A line that came once was written then, so its burst ends without a count.
        if (it->second.repeats > 0)
            lines.append(countLine(it->second));
        it = _bursts.erase(it);
    }
    return lines;
}

QString EngineLogBursts::countLine(const Burst& burst)
{
    return burst.last + QStringLiteral(" (repeated ") + QString::number(burst.repeats) +
           (burst.repeats == 1 ? QStringLiteral(" time)") : QStringLiteral(" times)"));
}

}  // namespace korvid::host
