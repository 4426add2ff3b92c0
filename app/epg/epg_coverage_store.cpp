/*
 * Writes the lasting part of the coverage figures to the preferences and reads it back. Baselines
 * travel as one JSON object in a string and times as milliseconds since the epoch, so saveCoverage
 * and loadCoverage must agree on both forms. Unreadable baselines cost only the baselines: the
 * other figures still load.
 */
#include "app/epg/epg_coverage_store.h"

#include "app/foundation/log/logger.h"

#include "glaze/preferences.h"

namespace korvid {

namespace {

const QString kCurrentCoverage = QStringLiteral("epg_current_coverage");
const QString kTotalChannels = QStringLiteral("epg_total_channels");
const QString kChannelsWithData = QStringLiteral("epg_channels_with_data");
const QString kBaselines = QStringLiteral("epg_provider_baselines");
const QString kLastCheck = QStringLiteral("epg_last_check");
const QString kLastUpdate = QStringLiteral("epg_last_update");
// Written by earlier versions; never read.
const QString kInitialCoverage = QStringLiteral("epg_initial_coverage");

// Throws on malformed text, on JSON that is not an object and on any value that is not a number.
// One bad entry therefore rejects the whole set, and loadCoverage goes on without baselines.
OrderedMap<QString, double> parseBaselines(const QString& text)
{
    const Json json = Json::parse(utf8(text));
    if (!json.is_object())
        throw std::runtime_error("not a JSON object");
    OrderedMap<QString, double> baselines;
    for (const auto& [source, value] : json.items()) {
        if (!value.is_number())
            throw std::runtime_error("the baseline of " + source + " is not a number");
        baselines.insertOrAssign(qs(source), value.get<double>());
    }
    return baselines;
}

std::optional<QDateTime> timeOf(const glaze::Preferences& prefs, const QString& key)
{
    // Absence is told by the key and not by the value, since 0 would be a valid time in 1970.
    if (!prefs.contains(key))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(prefs.getInt(key));
}

}  // namespace

void saveCoverage(glaze::Preferences& prefs, const CoverageFigures& figures)
{
    prefs.setDouble(kCurrentCoverage, figures.coverage);
    prefs.setInt(kTotalChannels, figures.total);
    prefs.setInt(kChannelsWithData, figures.withEpg);
    Json baselines = Json::object();
    for (const auto& [source, baseline] : figures.baselines)
        baselines[utf8(source)] = baseline;
    prefs.setString(kBaselines, qs(baselines.dump()));
    // A time that is not set is skipped, not removed, so one stored earlier stays in the
    // preferences.
    if (figures.lastCheck)
        prefs.setInt(kLastCheck, figures.lastCheck->toMSecsSinceEpoch());
    if (figures.lastUpdate)
        prefs.setInt(kLastUpdate, figures.lastUpdate->toMSecsSinceEpoch());
    prefs.remove(kInitialCoverage);
}

CoverageFigures loadCoverage(const glaze::Preferences& prefs, const Logger& logger)
{
    CoverageFigures figures;
    figures.coverage = prefs.getDouble(kCurrentCoverage, 0);
    figures.total = prefs.getInt(kTotalChannels, 0);
    figures.withEpg = prefs.getInt(kChannelsWithData, 0);
    if (const QString text = prefs.getString(kBaselines); !text.isEmpty()) {
        try {
            // The assignment happens only after the whole text has parsed, so a failure leaves the
            // map empty and never half filled.
            figures.baselines = parseBaselines(text);
        } catch (const std::exception& error) {
            logger.logI(QStringLiteral("[EpgCoverageTracker] Error parsing provider baselines: ") +
                        QString::fromUtf8(error.what()));
        }
    }
    figures.lastCheck = timeOf(prefs, kLastCheck);
    figures.lastUpdate = timeOf(prefs, kLastUpdate);
    logger.logI(QStringLiteral("[EpgCoverageTracker] Loaded saved coverage data - Overall: %1%, Providers with "
                               "baselines: %2")
                    .arg(oneDecimal(figures.coverage))
                    .arg(figures.baselines.size()));
    // These lines show which baselines the next check will be compared with.
    for (const auto& [source, baseline] : figures.baselines)
        logger.logI(QStringLiteral("    → %1: baseline %2%").arg(source, oneDecimal(baseline)));
    return figures;
}

}  // namespace korvid
