/*
 * Decides for each engine error whether it is reported, counted or summarised. add() closes a
 * finished interval before it counts the new text, so the error that triggers a summary belongs to
 * the next one.
 */
#include "host/player/repeated_engine_errors.h"

#include <QStringList>

namespace korvid::host {

std::vector<PlayerLogDelivery> RepeatedEngineErrors::add(const QString& text, std::int64_t nowMs)
{
    std::vector<PlayerLogDelivery> deliveries;
    if (nowMs - _lastSummaryMs >= kIntervalMs) {
        if (std::optional<PlayerLogDelivery> summary = summarise(nowMs))
            deliveries.push_back(std::move(*summary));
        // Moves on even when there was nothing to summarise, so the next interval is measured from
        // here.
        _lastSummaryMs = nowMs;
    }
    const auto [it, isNew] = _seen.try_emplace(text, Seen{nowMs, nowMs, 0});
    if (isNew) {
        deliveries.push_back({NativeLogLevel::error, QStringLiteral("VLC: ") + text, text});
        return deliveries;
    }
    Seen& seen = it->second;
    seen.lastSeenMs = nowMs;
    ++seen.repeats;
    // An error first seen at 0 and repeated each second is reported again at 10,000 ms. With an
    // interval that began at 0, that call first delivers a summary of 9 times, then this entry.
    if (nowMs - seen.lastReportedMs >= kIntervalMs) {
        seen.lastReportedMs = nowMs;
        // The error reaches the app again; its line is the next summary's count.
        deliveries.push_back({NativeLogLevel::error, QString(), text});
    }
    return deliveries;
}

void RepeatedEngineErrors::restart(std::int64_t nowMs)
{
    _seen.clear();
    _lastSummaryMs = nowMs;
}

std::optional<PlayerLogDelivery> RepeatedEngineErrors::summarise(std::int64_t nowMs)
{
    QStringList counts;
    for (auto it = _seen.begin(); it != _seen.end();) {
        Seen& seen = it->second;
        // Read before the count is zeroed below. A text that repeated in this interval therefore
        // stays known until at least the next summary.
        const bool quiet = seen.repeats == 0 && nowMs - seen.lastSeenMs >= kIntervalMs;
        if (seen.repeats > 0)
            counts.append(u'"' + it->first + QStringLiteral("\" ") + QString::number(seen.repeats) +
                          QStringLiteral(" times"));
        seen.repeats = 0;
        it = quiet ? _seen.erase(it) : std::next(it);
    }
    if (counts.isEmpty())
        return std::nullopt;
    return PlayerLogDelivery{NativeLogLevel::error,
                             QStringLiteral("VLC: repeated errors in last 10s: ") + counts.join(QStringLiteral("; ")),
                             std::nullopt};
}

}  // namespace korvid::host
