/*
 * Turns a duration or a guide time into display text, without keeping state; the clock is passed
 * in and serves only to decide whether the weekday is shown.
 */
#include "app/foundation/util/time_format.h"

#include "glaze/clock.h"

#include <QLocale>

namespace korvid::util {

QString formatDuration(std::chrono::microseconds duration)
{
    // Fractions of a second are cut, not rounded: 1,999,999 microseconds count as 1 s.
    qint64 seconds = duration.count() / 1'000'000;
    const qint64 days = seconds / 86'400;
    seconds %= 86'400;
    const qint64 hours = seconds / 3600;
    seconds %= 3600;
    const qint64 minutes = seconds / 60;
    seconds %= 60;
    auto two = [](qint64 v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    QStringList fields;
    if (days != 0)
        fields << QString::number(days);
    if (days != 0 || hours != 0)
        fields << two(hours);
    fields << two(minutes) << two(seconds);
    return fields.join(u':');
}

QString timeTo(qint64 unixSeconds, const glaze::Clock& clock)
{
    // fromMSecsSinceEpoch gives local time, so the date compared below is the local one.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(unixSeconds * 1000);
    const QString pattern = isSameDate(when, clock.now()) ? QStringLiteral("HH:mm AP") : QStringLiteral("ddd HH:mm AP");
    return QLocale().toString(when, pattern);
}

bool isSameDate(const QDateTime& a, const QDateTime& b)
{
    return a.date() == b.date();
}

}  // namespace korvid::util
