/*
 * Turns the loosely typed values of live-TV replies into flags, whole numbers, UTC times and
 * texts. The readers keep no state and lean on plex_json for the common shapes, adding only what
 * live TV needs on top. Numeric times all pass through utcFromMs, which checks their range, while
 * textual times are parsed separately.
 */
#include "app/plex_client/live_tv_values.h"

#include "app/plex_client/plex_json.h"

#include <cmath>

namespace korvid::plex::live_values {

namespace {

// The times QDateTime holds without loss, well inside its range.
constexpr double kMaxTimestampMs = 8.0e15;

QDateTime utcFromMs(double ms)
{
    // Must come before the cast below: converting NaN, an infinity or a double too large for
    // qint64 is undefined behaviour.
    if (!std::isfinite(ms) || std::abs(ms) > kMaxTimestampMs)
        throw FormatError(QStringLiteral("time %1 is out of range").arg(ms, 0, 'g', 17).toStdString());
    // Cuts toward zero: 1500.7 becomes 1500 and -1.5 becomes -1.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::trunc(ms)), Qt::UTC);
}

}  // namespace

bool parseBool(const Json* value)
{
    // plex_json::flag settles the other shapes; only "yes" is added here.
    return plex_json::flag(value) ||
           (value && value->is_string() && plex_json::text(value).compare(u"yes", Qt::CaseInsensitive) == 0);
}

std::optional<qint64> parseInt(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return plex_json::integer(value);
    bool ok = false;
    // Text must be a whole number: "12.5" gives none, although the JSON number 12.5 gives 12.
    // Overflow also gives none.
    const qint64 parsed = plex_json::text(value).toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> parseSecondsDuration(const Json* value)
{
    return parseInt(value);
}

std::optional<QDateTime> parseTimestamp(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        constexpr qint64 kMillisecondsFrom = 1'000'000'000'000;
        // Unsigned values are read as such, because one above the qint64 maximum would turn
        // negative.
        const double number = value->is_number_unsigned() ? static_cast<double>(value->get<quint64>())
                                                          : static_cast<double>(value->get<qint64>());
        // 1,700,000,000 counts as seconds and becomes 1,700,000,000,000 ms; that larger number
        // given directly is kept as it is, so both mean the same instant.
        return utcFromMs(number > kMillisecondsFrom ? number : number * 1000.0);
    }
    if (value->is_number())
        return utcFromMs(value->get<double>() * 1000.0);
    const QString text = plex_json::text(value);
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        // Midnight is local, so the UTC date can differ: 2024-05-10 read at UTC+2 becomes
        // 2024-05-09 22:00 UTC.
        parsed = day.startOfDay();
    }
    return parsed.toUTC();
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QString> firstText(const Json& object, std::initializer_list<const char*> names)
{
    if (const Json* found = plex_json::firstMember(object, names))
        return plex_json::text(found);
    return std::nullopt;
}

std::optional<QString> firstStrictText(const Json& object, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // The first present name settles the result; if its value is not a text, the error goes
        // out and later names are not tried.
        if (plex_json::member(object, name))
            return plex_json::textOrAbsent(object, name);
    }
    return std::nullopt;
}

}  // namespace korvid::plex::live_values
