/*
 * Gathers and clears what the caches hold for one source, and formats the sizes, ages and counts
 * shown for it. Both coroutines walk the labelled keys from providerCacheKeys and look at each key
 * in the one-file stores first, then in the chunk store. The guide is read separately: pool tasks
 * reduce each document to a GuidePart, and addGuidePart merges the parts. The stores travel as a
 * shared pointer taken by value, so a suspended coroutine keeps them alive without its caller.
 */
#include "app/settings/provider_stats.h"

#include "app/caches/file_cache_manager.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/caches/source_cache_removal.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "glaze/compute.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSet>

#include <array>
#include <cmath>

namespace korvid::settings {

struct ProviderCacheStores {
    explicit ProviderCacheStores(const glaze::Clock& clock)
        : log(clock), files(log, clock, network), metadata(log), chunks(log, clock)
    {
    }

    // The order of the members matters: `log` and `network` are handed to the stores'
    // constructors, so they must be declared, and thus built, before them. They are also destroyed
    // after them.
    Logger log;
    QNetworkAccessManager network;
    CCacheManager files;
    json_metadata_cache::JsonMetadataCache metadata;
    UnifiedChunkCache chunks;
};

namespace {

// A store that keeps answering for a key is not asked forever.
constexpr int kMaxRemovalsPerKey = 20;

// One guide chunk or one-piece guide, read on a pool thread.
struct GuidePart {
    QStringList channelIds;
    GuideExtent extent;
};

// Reduces one guide document to its channel ids, its programme count and its range of start times.
// Sections that are missing or of the wrong type are skipped, so an unexpected document gives an
// empty or partial result instead of an exception.
GuidePart readGuidePart(const nlohmann::ordered_json& document)
{
    GuidePart part;
    const nlohmann::ordered_json* guide = &document;
    // The guide may be wrapped in an object under "_payload" or be the document itself; the rest
    // of the function reads through `guide` and handles both.
    if (const auto payload = document.find("_payload"); payload != document.end())
        guide = &*payload;
    if (!guide->is_object())
        return part;
    if (const auto channels = guide->find("epg_chans"); channels != guide->end() && channels->is_object()) {
        for (const auto& item : channels->items())
            part.channelIds.append(QString::fromStdString(item.key()));
    }
    const auto programmes = guide->find("epg_progs");
    if (programmes == guide->end() || !programmes->is_object())
        return part;
    GuideExtent& extent = part.extent;
    for (const auto& list : *programmes) {
        if (!list.is_array())
            continue;
        // The whole list is counted here, before the start times are looked at, so a programme
        // without a usable "s" still counts but does not affect the range.
        extent.programmes += static_cast<qint64>(list.size());
        for (const auto& programme : list) {
            // end() doubles as "no start" for an item that is not an object, so the next check
            // covers both cases.
            const auto start = programme.is_object() ? programme.find("s") : programme.end();
            if (start == programme.end() || !start->is_number_integer())
                continue;
            const qint64 seconds = start->get<qint64>();
            // value_or(seconds) seeds the range with the first start found. Starts 500, 300, 900
            // leave earliest 300 and latest 900.
            extent.earliestStart = std::min(extent.earliestStart.value_or(seconds), seconds);
            extent.latestStart = std::max(extent.latestStart.value_or(seconds), seconds);
        }
    }
    return part;
}

// Merges one part into the running extent. Programmes are summed, but channels go through the set,
// because the same channel may occur in several parts: parts with ids {a, b} and {b, c} give 3
// channels, not 4.
void addGuidePart(GuideExtent& extent, QSet<QString>& channelIds, const GuidePart& part)
{
    for (const QString& id : part.channelIds)
        channelIds.insert(id);
    extent.channels = channelIds.size();
    extent.programmes += part.extent.programmes;
    // Both ends of the part's range are tested against both ends of the total; a part without
    // starts leaves the range alone.
    for (const auto& start : {part.extent.earliestStart, part.extent.latestStart}) {
        if (!start)
            continue;
        extent.earliestStart = std::min(extent.earliestStart.value_or(*start), *start);
        extent.latestStart = std::max(extent.latestStart.value_or(*start), *start);
    }
}

// The guide in one piece when the metadata store has it, else from its chunks; each part parsed off the GUI thread.
QCoro::Task<GuideExtent> readGuideExtent(std::shared_ptr<ProviderCacheStores> stores, QString key)
{
    GuideExtent extent;
    QSet<QString> channelIds;
    if (auto whole = co_await stores->metadata.readJsonMetadata(key)) {
        // The document is moved into the task, so the pool thread works on its own data and
        // nothing is shared with this coroutine.
        auto task = glaze::compute([document = std::move(*whole)] { return readGuidePart(document); });
        addGuidePart(extent, channelIds, co_await std::move(task));
        co_return extent;
    }
    // The references stay valid because `extent` and `channelIds` live in this coroutine's frame,
    // which waits for the whole walk. The pool task must not touch them: it returns a part, which
    // is merged after the await.
    co_await stores->chunks.forEachChunkText(key, [&extent, &channelIds](QByteArray text, int) -> QCoro::Task<void> {
        auto task = glaze::compute([text = std::move(text)] {
            // Parsing with exceptions turned off yields a discarded value for malformed text, so a
            // broken chunk adds an empty part and the remaining chunks still count.
            const auto chunk =
                nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
            return chunk.is_discarded() ? GuidePart{} : readGuidePart(chunk);
        });
        addGuidePart(extent, channelIds, co_await std::move(task));
    });
    co_return extent;
}

// Finds the file that holds `key` in one piece, trying the file cache first and the metadata
// store's directory second. A file cache record counts only if its file exists on disk; otherwise
// the search goes on.
std::optional<QString> oneFileEntryPath(ProviderCacheStores& stores, const QString& key)
{
    if (const auto record = stores.files.getFileFromCache(key); record && QFileInfo::exists(record->filePath))
        return record->filePath;
    const auto stem = json_metadata_cache::fileStemForKey(key);
    const auto directory = stores.metadata.directory();
    if (!stem || !directory)
        return std::nullopt;
    // The compressed form wins when both files exist.
    for (const char* ending : {".json.gz", ".json"}) {
        const QString path = QDir(*directory).filePath(*stem + QLatin1String(ending));
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

// Gives the size and time of a key's entry, or none. A one-piece file takes precedence, so chunks
// under the same key are then not reported or added to the total.
QCoro::Task<std::optional<std::pair<QString, CacheEntryStats>>> readEntry(std::shared_ptr<ProviderCacheStores> stores,
                                                                          QString label, QString key)
{
    if (const auto path = oneFileEntryPath(*stores, key)) {
        const QFileInfo info(*path);
        co_return std::pair{label, CacheEntryStats{info.size(), info.lastModified()}};
    }
    const auto metadata = co_await stores->chunks.getMetadata(key);
    if (!metadata)
        co_return std::nullopt;
    const auto chunkStats = co_await stores->chunks.getCacheStats(key);
    // Chunk metadata without any bytes behind it counts as no entry.
    if (!chunkStats || chunkStats->totalBytes <= 0)
        co_return std::nullopt;
    // The time the metadata was updated stands in when the chunk statistics have no modification
    // time.
    co_return std::pair{
        label + QStringLiteral(" (chunked)"),
        CacheEntryStats{chunkStats->totalBytes, chunkStats->lastModified.value_or(metadata->lastUpdated)}};
}

QCoro::Task<bool> isStillCached(std::shared_ptr<ProviderCacheStores> stores, QString key)
{
    co_return oneFileEntryPath(*stores, key).has_value() || co_await stores->chunks.hasChunkedData(key);
}

template <typename Map>
qint64 countEntries(const Map& map, const QString& name)
{
    const auto* entry = map.find(name);
    return entry ? static_cast<qint64>(entry->size()) : 0;
}

// Sums the lengths of the lists under `name`, where countEntries gives the number of top-level
// entries: two categories with lists of 3 and 4 items give 7 here and 2 there. An unknown name
// gives 0 in both.
template <typename Map>
qint64 countListItems(const Map& map, const QString& name)
{
    qint64 total = 0;
    if (const auto* entry = map.find(name)) {
        for (const auto& [id, list] : *entry)
            total += static_cast<qint64>(list.size());
    }
    return total;
}

}  // namespace

// Pairs labels with keys by position, so the labels must stay in the order of processedCacheKeys;
// the shorter of the two sequences sets the length. loadProviderStats takes the last pair as the
// guide's key, so "EPG" has to remain last.
std::vector<std::pair<QString, QString>> providerCacheKeys(const QString& providerName)
{
    const QStringList keys = processedCacheKeys(providerName);
    const std::array<const char16_t*, 5> labels{u"Categories", u"Channels", u"VOD", u"Series", u"EPG"};
    std::vector<std::pair<QString, QString>> labelled;
    for (std::size_t i = 0; i < labels.size() && i < static_cast<std::size_t>(keys.size()); ++i)
        labelled.emplace_back(QString::fromUtf16(labels[i]), keys[static_cast<qsizetype>(i)]);
    return labelled;
}

CatalogueCounts countCatalogue(const Globals& globals, const QString& providerName)
{
    const ProviderData& p = globals.p;
    // The values are matched to the fields of CatalogueCounts by position, so a change in the
    // order of either must be made in both.
    return {countEntries(p.cats, providerName),       countListItems(p.chans, providerName),
            countEntries(p.vodCats, providerName),    countListItems(p.vodStreams, providerName),
            countEntries(p.seriesCats, providerName), countListItems(p.seriesStreams, providerName)};
}

std::shared_ptr<ProviderCacheStores> makeProviderCacheStores(const glaze::Clock& clock)
{
    return std::make_shared<ProviderCacheStores>(clock);
}

QCoro::Task<ProviderStats> loadProviderStats(std::shared_ptr<ProviderCacheStores> stores, QString providerName,
                                             CatalogueCounts catalogue)
{
    ProviderStats stats;
    stats.catalogue = catalogue;
    for (const auto& [label, key] : providerCacheKeys(providerName)) {
        // Each key has its own try block, so a failure to read one costs only its entry, and the
        // others and the guide are still read.
        try {
            if (auto entry = co_await readEntry(stores, label, key)) {
                stats.totalBytes += entry->second.bytes;
                stats.entries.push_back(std::move(*entry));
            }
        } catch (const std::exception& error) {
            stores->log.logI(QStringLiteral("Provider stats: skipping ") + key + QStringLiteral(": ") +
                             QString::fromUtf8(error.what()));
        }
    }
    try {
        // The result is assigned only when the whole read succeeds; after an exception the guide
        // keeps its zero counts and empty range.
        stats.guide = co_await readGuideExtent(stores, providerCacheKeys(providerName).back().second);
    } catch (const std::exception& error) {
        stores->log.logI(QStringLiteral("Provider stats: guide unreadable: ") + QString::fromUtf8(error.what()));
    }
    co_return stats;
}

QCoro::Task<QStringList> clearProviderCaches(std::shared_ptr<ProviderCacheStores> stores, QString providerName)
{
    QStringList failed;
    for (const auto& [label, key] : providerCacheKeys(providerName)) {
        try {
            // The lookup is repeated after each removal because the file cache may still answer
            // for the key; the cap ends the loop if it never stops.
            for (int removal = 0; removal < kMaxRemovalsPerKey && stores->files.getFileFromCache(key); ++removal)
                stores->files.removeFile(key);
            co_await stores->chunks.deleteChunkedData(key);
            co_await stores->metadata.removeJsonMetadata(key);
            // Success is judged by looking again, not by what the removals report. A key that
            // remains, or whose removal throws, has its label returned.
            if (co_await isStillCached(stores, key))
                failed.append(label);
        } catch (const std::exception& error) {
            stores->log.logI(QStringLiteral("Provider stats: could not clear ") + key + QStringLiteral(": ") +
                             QString::fromUtf8(error.what()));
            failed.append(label);
        }
    }
    co_return failed;
}

QString formatStatsBytes(qint64 bytes)
{
    // Zero and negative sizes must leave here, since their logarithm gives no usable unit index.
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static constexpr std::array<const char*, 5> kUnits{"B", "KB", "MB", "GB", "TB"};
    // The unit is the whole part of the base-1024 logarithm, capped at the last unit. For 1536
    // bytes it is 1, and 1536 / 1024 gives "1.50 KB"; 2^50 bytes stays in the last unit as
    // "1024.00 TB".
    const auto unit = std::min<std::size_t>(
        kUnits.size() - 1,
        static_cast<std::size_t>(std::floor(std::log(static_cast<double>(bytes)) / std::log(1024.0))));
    const double value = static_cast<double>(bytes) / std::pow(1024.0, static_cast<double>(unit));
    return QString::number(value, 'f', 2) + u' ' + QLatin1String(kUnits[unit]);
}

// Units are cut off, not rounded. 14,340 seconds are 239 minutes and 3 hours, leaving 239 - 180 =
// 59, so "3h 59m ago"; from 4 hours on the minutes are dropped.
QString formatAgo(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    // The two formatters hand over to each other only on a negative difference, which is positive
    // seen from the other side, so the call cannot bounce back.
    if (seconds < 0)
        return formatUntil(time, now);
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (seconds < 60)
        return QStringLiteral("%1s ago").arg(seconds);
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    if (hours < 4)
        return QStringLiteral("%1h %2m ago").arg(hours).arg(minutes - 60 * hours);
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    return time.toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatUntil(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = now.secsTo(time);
    if (seconds < 0)
        return formatAgo(time, now);
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    if (seconds < 60)
        return QStringLiteral("in %1s").arg(seconds);
    if (minutes < 60)
        return QStringLiteral("in %1m").arg(minutes);
    // Days are whole and carry no hours: 90,000 seconds are 25 hours and give "in 1d", while 9,000
    // seconds give "in 2h 30m".
    if (hours >= 24)
        return QStringLiteral("in %1d").arg(hours / 24);
    return QStringLiteral("in %1h %2m").arg(hours).arg(minutes - 60 * hours);
}

QString formatCount(qint64 count)
{
    QLocale locale;
    // Resetting the options keeps the grouping even when the default locale is set to omit group
    // separators.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(count);
}

}  // namespace korvid::settings
