#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvid {

// How many live channel entries of a window's catalogue had a programme on air at the last check, per source and
// overall, against a baseline per source (all in percent). A channel listed in two categories counts twice.
struct CoverageFigures {
    // A drop of this many points below a baseline calls for a guide update.
    static constexpr double kTriggeringDrop = 25.0;

    OrderedMap<QString, double> baselines;        // kept across runs
    OrderedMap<QString, double> currentCoverage;  // the others: of the last check only
    OrderedMap<QString, qint64> totalChannels;
    OrderedMap<QString, qint64> channelsWithEpg;
    OrderedMap<QString, QDateTime> cacheAge;  // when the source's processed guide was written
    double coverage = 0;
    qint64 total = 0;
    qint64 withEpg = 0;
    std::optional<QDateTime> lastCheck;
    std::optional<QDateTime> lastUpdate;

    // The source baselines weighted by each source's entries; 0 without baselines, channels or weight.
    [[nodiscard]] double overallBaseline() const;
    // The overall baseline minus the coverage; 0 without an overall baseline.
    [[nodiscard]] double coverageDrop() const;
    // Some source, or the whole, fell kTriggeringDrop points or more below its baseline (a source of the baselines
    // missing from the last check counts as 0 %).
    [[nodiscard]] bool dropCallsForUpdate() const;
    // Only snapshots with channels and channels with a programme count as taken.
    [[nodiscard]] bool hasSnapshot() const { return total >= 1 && withEpg >= 1; }
};

// The tracker's one-line state for the indicators.
QString coverageStatus(const CoverageFigures& figures, bool checking, bool updating);

// Every figure, in a fixed key order, for the debug page.
Json coverageReport(const CoverageFigures& figures, bool checking, bool updating);

// "12.3": one decimal, as the log lines and the status write percentages.
QString oneDecimal(double value);

}  // namespace korvid
