/*
 * Words a start time by its distance from now, trying the nearest range first: already started,
 * under an hour, under a day, tomorrow, within a week, then a full date. Each test relies on the
 * earlier ones having failed.
 */
#include "app/search/air_time.h"

#include <QDateTime>

#include <array>

namespace korvid::search {

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// "9:05 AM": the hour on a 12-hour dial without a leading zero (0 is 12 AM, 12 is 12 PM).
QString clockTime(const QTime& time)
{
    // Hour 0 gives 12, 12 gives 12 and 13 gives 1.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

}  // namespace

QString formatFutureAirTime(qint64 start, qint64 now)
{
    // Fixed English names, so the text does not change with the system's locale.
    static constexpr std::array<const char*, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const qint64 ahead = start - now;
    if (ahead < 0)
        return QStringLiteral("On now");
    // Whole units, rounded down: 59 seconds give "In 0 min", 5400 seconds give "In 1 hr".
    if (ahead < kHour)
        return QStringLiteral("In %1 min").arg(ahead / kMinute);
    if (ahead < kDay)
        return QStringLiteral("In %1 hr").arg(ahead / kHour);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(start);
    // Local midnights bound the calendar day. On Monday at 10:00, Tuesday 11:30 is "Tomorrow at
    // 11:30 AM", but Tuesday 9:00 was already "In 23 hr".
    const QDateTime tomorrow(QDateTime::fromSecsSinceEpoch(now).date().addDays(1), QTime(0, 0));
    const QDateTime dayAfter(tomorrow.date().addDays(1), QTime(0, 0));
    if (at > tomorrow && at < dayAfter)
        return QStringLiteral("Tomorrow at ") + clockTime(at.time());
    // dayOfWeek() counts from 1 for Monday, the array from 0.
    if (ahead < 7 * kDay)
        return QString::fromLatin1(kDays[at.date().dayOfWeek() - 1]) + QStringLiteral(" at ") + clockTime(at.time());
    return QStringLiteral("%1 %2 at %3")
        .arg(QString::fromLatin1(kMonths[at.date().month() - 1]))
        .arg(at.date().day())
        .arg(clockTime(at.time()));
}

}  // namespace korvid::search
