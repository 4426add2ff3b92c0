#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
}

namespace korvid::settings {

struct ProviderCacheStores;

// What one processed-data cache of a source holds on disk.
struct CacheEntryStats {
    qint64 bytes = 0;
    QDateTime lastModified;
    bool operator==(const CacheEntryStats&) const = default;
};

// How much of a source's catalogue is in memory.
struct CatalogueCounts {
    qint64 liveCategories = 0;
    qint64 liveChannels = 0;
    qint64 vodCategories = 0;
    qint64 vodStreams = 0;
    qint64 seriesCategories = 0;
    qint64 seriesStreams = 0;
    bool operator==(const CatalogueCounts&) const = default;
};

// The extent of a source's cached guide.
struct GuideExtent {
    qint64 channels = 0;
    qint64 programmes = 0;
    std::optional<qint64> earliestStart;  // Unix seconds
    std::optional<qint64> latestStart;
    bool operator==(const GuideExtent&) const = default;
};

// One snapshot of a source's statistics page.
struct ProviderStats {
    std::vector<std::pair<QString, CacheEntryStats>> entries;  // label -> entry, in the order of the source's keys
    qint64 totalBytes = 0;
    GuideExtent guide;
    CatalogueCounts catalogue;
};

// The source's processed-data keys with their labels: "Categories", "Channels", "VOD", "Series", "EPG".
std::vector<std::pair<QString, QString>> providerCacheKeys(const QString& providerName);

// The counts of the source's catalogue in the window. GUI thread.
CatalogueCounts countCatalogue(const Globals& globals, const QString& providerName);

// The stores the statistics read and clear, with a log of their own, shared by the operations still running so
// that a page closing meanwhile leaves nothing they use behind. GUI thread.
std::shared_ptr<ProviderCacheStores> makeProviderCacheStores(const glaze::Clock& clock);

// Reads what the source's keys hold (a one-piece entry by its plain label, a chunked one as "<label> (chunked)";
// a key that cannot be read is left out) and the extent of its cached guide. File reads and the guide's parsing run
// off the GUI thread. Never throws. GUI thread.
QCoro::Task<ProviderStats> loadProviderStats(std::shared_ptr<ProviderCacheStores> stores, QString providerName,
                                             CatalogueCounts catalogue);
// Removes the source's keys from every store that keeps them; the labels of the keys still present afterwards.
// Never throws. GUI thread.
QCoro::Task<QStringList> clearProviderCaches(std::shared_ptr<ProviderCacheStores> stores, QString providerName);

// "0 B", "1023.00 B", "1.50 KB", "1024.00 KB", "1.00 MB", ... up to "TB".
QString formatStatsBytes(qint64 bytes);
// "59s ago", "3h 59m ago", "4h ago", "6d ago", then the date; a time after `now` in formatUntil's form.
QString formatAgo(const QDateTime& time, const QDateTime& now);
// "in 59s", "in 59m", "in 1h 30m", "in 1d"; a time before `now` in formatAgo's form.
QString formatUntil(const QDateTime& time, const QDateTime& now);
// A count with thousands grouped: "0", "1,234".
QString formatCount(qint64 count);

}  // namespace korvid::settings
