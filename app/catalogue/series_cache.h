#pragma once

#include "app/foundation/records/x_series.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace glaze {
class Clock;
class Scope;
}  // namespace glaze

namespace korvid {

class Logger;
namespace json_metadata_cache {
class JsonMetadataCache;
}

// The JSON metadata cache key of a parsed series: "parsed-series-info-<source name>-<series id>", both as they are.
// The series page writes the entry; the next-episode flow reads it.
QString parsedSeriesCacheKey(const QString& providerName, const QString& seriesId);

// What to do with an entry that cannot be decoded.
enum class BrokenEntry { Remove, Keep };

// The parsed series stored under key, decoded on the shared pool; none when absent or unreadable (an empty episode
// map is returned as it is). Its waits go through `scope`, the caller's window's: once that has ended, the reader
// logs nothing through `logger` (which may have gone with the window) and throws WaitAbandoned. GUI thread.
QCoro::Task<std::optional<XSeries>> readCachedSeries(json_metadata_cache::JsonMetadataCache& metadata,
                                                     const Logger& logger, QString key, BrokenEntry broken,
                                                     std::shared_ptr<const glaze::Scope> scope);

// A series-info reply file parsed on the shared pool, with its own log and category names. Throws when it holds no
// series.
QCoro::Task<XSeries> parseSeriesFile(const Logger& origin, const glaze::Clock& clock, QString path);

}  // namespace korvid
