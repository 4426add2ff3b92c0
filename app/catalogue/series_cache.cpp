/*
 * Reads parsed series back from the JSON metadata cache and parses downloaded series replies,
 * leaving the heavy work to glaze::compute jobs. One path looks an entry up by key, decodes it in
 * a job and reports a broken entry as no series, removing it when the caller asks. The other turns
 * a reply file into an XSeries inside a job that has its own logger and name cache.
 */
#include "app/catalogue/series_cache.h"

#include "app/caches/json_metadata_cache.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/sources/xstream_utils.h"
#include "glaze/compute.h"
#include "glaze/scope.h"

#include <stdexcept>

namespace korvid {

QString parsedSeriesCacheKey(const QString& providerName, const QString& seriesId)
{
    return QStringLiteral("parsed-series-info-") + providerName + QStringLiteral("-") + seriesId;
}

QCoro::Task<std::optional<XSeries>> readCachedSeries(json_metadata_cache::JsonMetadataCache& metadata,
                                                     const Logger& logger, QString key, BrokenEntry broken,
                                                     std::shared_ptr<const glaze::Scope> scope)
{
    auto reading = glaze::withinScope(scope, metadata.readJsonMetadata(key));
    std::optional<Json> stored = co_await std::move(reading);
    if (!stored)
        co_return std::nullopt;
    // The job owns the JSON. A throw from fromJson becomes an empty result inside the job, so the
    // code after the await has one broken case to handle.
    auto decode = glaze::withinScope(scope, glaze::compute([json = std::move(*stored)]() -> std::optional<XSeries> {
                                         try {
                                             return XSeries::fromJson(json);
                                         } catch (const std::exception&) {
                                             return std::nullopt;
                                         }
                                     }));
    std::optional<XSeries> series = co_await std::move(decode);
    if (!series) {
        logger.logW(QStringLiteral("The cached series %1 is corrupt").arg(key));
        // With Keep the entry stays stored, so the next read of this key decodes it again and
        // warns again.
        if (broken == BrokenEntry::Remove) {
            auto removing = glaze::withinScope(scope, metadata.removeJsonMetadata(key));
            co_await std::move(removing);
        }
        co_return std::nullopt;
    }
    co_return series;
}

QCoro::Task<XSeries> parseSeriesFile(const Logger& origin, const glaze::Clock& clock, QString path)
{
    const glaze::Clock* clockPtr = &clock;
    // The mask is copied so that the job does not reach into origin's while it runs; the clock
    // goes by pointer and must outlive the job.
    CredentialMask mask = origin.credentialMask() ? *origin.credentialMask() : CredentialMask();
    auto job = [clockPtr, mask = std::move(mask), path = std::move(path)]() -> std::optional<XSeries> {
        Logger logger(*clockPtr);
        logger.setCredentialMask(&mask);
        CategoryNameCache names(&logger);
        XtreamParseContext context{logger, names};
        return XStreamUtils::parseSeriesInfoFromFile(context, path);
    };
    auto task = glaze::compute(std::move(job));
    std::optional<XSeries> series = co_await std::move(task);
    if (!series)
        throw std::runtime_error("the series-info reply holds no series");
    co_return std::move(*series);
}

}  // namespace korvid
