/*
 * Picks, orders and labels the programmes of an archive from plain values; the caller passes the
 * current time in milliseconds, while programme times are in seconds.
 */
#include "app/details/programme_history.h"

#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace korvid::details {

namespace {

constexpr qint64 kDaySeconds = 86'400;

}  // namespace

std::vector<EpgProg> availableProgrammes(const std::vector<EpgProg>& candidates, qint64 nowMs, qint64 archiveDays)
{
    const qint64 now = nowMs / 1000;
    const qint64 windowStart = now - archiveDays * kDaySeconds;
    std::vector<EpgProg> kept;
    // Both bounds are strict: a programme ending exactly at windowStart is dropped, one still on
    // air is kept.
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept),
                 [&](const EpgProg& p) { return p.end > windowStart && p.start < now; });
    // Sorting comes before the cut, so the oldest programmes are the ones lost.
    std::stable_sort(kept.begin(), kept.end(), [](const EpgProg& a, const EpgProg& b) { return a.start > b.start; });
    if (kept.size() > static_cast<size_t>(kMostProgrammes))
        kept.resize(kMostProgrammes);
    return kept;
}

QString formatProgramTime(const EpgProg& programme, qint64 nowMs)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(programme.start);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(programme.end);
    // Whole hours: an end 86,399 s ago gives 23 and keeps the range, 86,400 s gives 24 and
    // switches to the date.
    if ((nowMs / 1000 - programme.end) / 3600 >= 24)
        return start.toString(QStringLiteral("M/d HH:mm"));
    return start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ") + end.toString(QStringLiteral("HH:mm"));
}

QString timeAgo(const EpgProg& programme, qint64 nowMs)
{
    // Each step rounds down: 5,400 s is 90 minutes and reads "1h ago".
    const qint64 elapsed = std::max<qint64>(0, nowMs / 1000 - programme.end);
    const qint64 minutes = elapsed / 60;
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    return QStringLiteral("%1d ago").arg(hours / 24);
}

}  // namespace korvid::details
