/*
 * Turns the counts of a coverage check into a weighted baseline, a drop in points, an update
 * decision, a status line and a JSON report. coverageDrop and dropCallsForUpdate both build on
 * overallBaseline, and the two free functions read those results along with the caller's checking
 * and updating flags. Nothing here changes the figures, so every result is computed afresh from
 * the maps as they stand.
 */
#include "app/epg/epg_coverage_figures.h"

namespace korvid {

namespace {

template <typename Value>
Json objectOf(const OrderedMap<QString, Value>& map)
{
    Json object = Json::object();
    for (const auto& [key, value] : map)
        object[utf8(key)] = value;
    return object;
}

Json timeOrNull(const std::optional<QDateTime>& time)
{
    return time ? Json(utf8(time->toString(Qt::ISODateWithMs))) : Json();
}

}  // namespace

// Baselines of 80 and 40 with 300 and 100 entries give (80 * 300 + 40 * 100) / 400 = 70. A source
// without an entry in totalChannels weighs nothing.
double CoverageFigures::overallBaseline() const
{
    if (baselines.empty() || total == 0)
        return 0;
    double weighted = 0;
    double weights = 0;
    for (const auto& [source, baseline] : baselines) {
        const qint64* entries = totalChannels.find(source);
        const double weight = entries ? static_cast<double>(*entries) : 0;
        weighted += baseline * weight;
        weights += weight;
    }
    // The weights can be 0 while total is not: figures loaded from the preferences have a total
    // but no entries per source.
    return weights == 0 ? 0 : weighted / weights;
}

double CoverageFigures::coverageDrop() const
{
    const double baseline = overallBaseline();
    // Negative when coverage has risen above the baseline: 70 against 75 gives -5.
    return baseline == 0 ? 0 : baseline - coverage;
}

bool CoverageFigures::dropCallsForUpdate() const
{
    // Sources are tested one by one first, because a small source's loss can vanish in the
    // weighted whole. A baseline of 80 triggers at 55 but not at 56.
    for (const auto& [source, baseline] : baselines) {
        const double* current = currentCoverage.find(source);
        if (baseline > 0 && baseline - (current ? *current : 0) >= kTriggeringDrop)
            return true;
    }
    const double baseline = overallBaseline();
    return baseline > 0 && baseline - coverage >= kTriggeringDrop;
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString coverageStatus(const CoverageFigures& figures, bool checking, bool updating)
{
    if (updating)
        return QStringLiteral("Updating EPG...");
    if (checking)
        return QStringLiteral("Checking EPG Coverage...");
    // Tested before the drop, so a complete loss reads as no coverage and not as a needed update.
    if (figures.coverage == 0)
        return QStringLiteral("No EPG Coverage");
    if (figures.dropCallsForUpdate())
        return QStringLiteral("EPG Update Needed (%1% drop)").arg(oneDecimal(figures.coverageDrop()));
    return QStringLiteral("EPG Coverage: %1% (%2 providers)")
        .arg(oneDecimal(figures.coverage))
        .arg(figures.currentCoverage.size());
}

Json coverageReport(const CoverageFigures& figures, bool checking, bool updating)
{
    Json report = Json::object();
    report["overallBaseline"] = figures.overallBaseline();
    report["currentCoverage"] = figures.coverage;
    report["coverageDrop"] = figures.coverageDrop();
    report["totalChannels"] = figures.total;
    report["channelsWithEpg"] = figures.withEpg;
    report["activeProviders"] = figures.currentCoverage.size();
    report["providerBaselines"] = objectOf(figures.baselines);
    report["providerCurrentCoverage"] = objectOf(figures.currentCoverage);
    report["providerTotalChannels"] = objectOf(figures.totalChannels);
    report["providerChannelsWithEpg"] = objectOf(figures.channelsWithEpg);
    Json ages = Json::object();
    // Sources without a known cache time have no entry in the map and so no key in the report.
    for (const auto& [source, time] : figures.cacheAge)
        ages[utf8(source)] = timeOrNull(time);
    report["providerEpgCacheAge"] = std::move(ages);
    report["lastCheck"] = timeOrNull(figures.lastCheck);
    report["lastUpdate"] = timeOrNull(figures.lastUpdate);
    report["needsUpdate"] = !updating && figures.dropCallsForUpdate();
    report["isChecking"] = checking;
    report["isUpdating"] = updating;
    report["fastStartupMode"] = true;
    report["status"] = utf8(coverageStatus(figures, checking, updating));
    return report;
}

}  // namespace korvid
