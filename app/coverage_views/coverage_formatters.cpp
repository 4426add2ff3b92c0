/*
 * Turns durations, times and report values into short display texts. formatReportValue picks a
 * form by JSON type and sends date texts through formatRelativeTime, which chooses one unit with
 * relativeUnit and adds the absolute time. The current time is passed in, so the results do not
 * depend on reading a clock here. Divisions are whole-number ones, so units are cut off, not
 * rounded.
 */
#include "app/coverage_views/coverage_formatters.h"

#include <cmath>
#include <cstdlib>

namespace korvid::coverage_views {

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// The largest unit that fits: days turn into weeks above 6, weeks into months above 3, months into years above 11.
QString relativeUnit(qint64 seconds, bool future)
{
    if (seconds < kMinute)
        return QStringLiteral("Just now");
    if (seconds < kHour)
        return formatUnit(seconds / kMinute, QStringLiteral("minute"), future);
    if (seconds < kDay)
        return formatUnit(seconds / kHour, QStringLiteral("hour"), future);
    const qint64 days = seconds / kDay;
    if (days <= 6)
        return formatUnit(days, QStringLiteral("day"), future);
    // 27 days are 3 weeks, but 28 days go on to the months, where 28 / 30 is 0. formatUnit shows
    // that as 1 month; likewise 360 to 364 days become 1 year.
    if (days / 7 <= 3)
        return formatUnit(days / 7, QStringLiteral("week"), future);
    if (days / 30 <= 11)
        return formatUnit(days / 30, QStringLiteral("month"), future);
    return formatUnit(days / 365, QStringLiteral("year"), future);
}

}  // namespace

QString formatDuration(qint64 seconds)
{
    const qint64 hours = seconds / kHour;
    // This is the total, not the rest after the hours: 3660 s gives 1 hour and 61 minutes, shown
    // as "1h 1m".
    const qint64 minutes = seconds / kMinute;
    if (hours == 0 && minutes == 0)
        return QStringLiteral("%1s").arg(seconds);
    if (hours == 0)
        return QStringLiteral("%1m").arg(minutes);
    if (minutes - 60 * hours == 0)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes - 60 * hours);
}

QString formatUnit(qint64 count, const QString& unit, bool future)
{
    const qint64 shown = count == 0 ? 1 : count;
    const QString word = shown == 1 ? unit : unit + QLatin1Char('s');
    if (future)
        return QStringLiteral("in %1 %2").arg(shown).arg(word);
    return QStringLiteral("%1 %2 ago").arg(shown).arg(word);
}

QString formatAbsoluteTimestamp(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString formatRelativeTime(const QDateTime& time, const QDateTime& now)
{
    // Positive when the time lies ahead of now; the sign picks the wording and the absolute value
    // the unit.
    const qint64 difference = now.secsTo(time);
    return relativeUnit(std::abs(difference), difference >= 0) + QStringLiteral(" (") + formatAbsoluteTimestamp(time) +
           QLatin1Char(')');
}

QString formatReportValue(const Json& value, const QDateTime& now)
{
    if (value.is_null())
        return QStringLiteral("—");
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (!std::isfinite(real))
            return QString::number(real);
        // The decimals are chosen before rounding: 12.34 gives "12.3" and 3.14159 gives "3.14",
        // but 9.996 gives "10.00".
        return QString::number(real, 'f', std::abs(real) >= 10 ? 1 : 2);
    }
    if (value.is_string()) {
        const QString text = qs(value.get<std::string>());
        // A text that does not parse as an ISO date is shown unchanged.
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        return time.isValid() ? formatRelativeTime(time, now) : text;
    }
    // Integers, booleans, lists and objects appear in their JSON form.
    return qs(value.dump());
}

QString formatDateTime(const QDateTime& time, const QDateTime& now)
{
    // Counted from the time to now, so a time in the future is negative and reads "Just now".
    const qint64 seconds = time.secsTo(now);
    if (seconds < kMinute)
        return QStringLiteral("Just now");
    if (seconds < kHour)
        return QStringLiteral("%1m ago").arg(seconds / kMinute);
    // Days are the largest unit here: 90000 s gives "1d ago", and 400 days stay "400d ago".
    if (seconds >= kDay)
        return QStringLiteral("%1d ago").arg(seconds / kDay);
    return QStringLiteral("%1h ago").arg(seconds / kHour);
}

}  // namespace korvid::coverage_views
