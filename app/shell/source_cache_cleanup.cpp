#include "app/shell/source_cache_cleanup.h"

#include "app/caches/cache_directories.h"
#include "app/caches/http_cache.h"
#include "app/caches/source_cache_removal.h"
#include "app/epg/epg_background_download.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/guide_download.h"
#include "app/playback/series_cache.h"
#include "app/sources/xstream_utils.h"

#include "glaze/compute.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>

namespace korvid::shell {

namespace {

const QString kSeriesDetailsPrefix = QStringLiteral("parsed-series-info-");
const QString kProcessedPrefix = QStringLiteral("processed-");
// The endings of the JSON metadata cache's files: compressed, and the plain form of older entries.
const QStringList kMetadataEndings = {QStringLiteral(".json.gz"), QStringLiteral(".json")};

// The addresses whose replies the HTTP cache keeps for a source: its playlist, or its account and lists and the
// detail replies of its movies and series.
QStringList replyAddresses(const ProviderDetails& details, const QStringList& movieIds, const QStringList& seriesIds)
{
    QStringList addresses;
    if (details.isM3uProvider())
        addresses << details.m3uUrl;
    if (!details.isXtream())
        return addresses;
    addresses << XStreamUtils::getListURLs(details);
    for (const QString& id : movieIds)
        addresses << XStreamUtils::getVodInfoURL(details, id);
    for (const QString& id : seriesIds)
        addresses << XStreamUtils::getSeriesInfoURL(details, id);
    return addresses;
}

// What the sources of `registry` fetch from: their list addresses (a detail reply's address holds its source's
// account address, so sharing one means sharing the other) and their guide addresses.
struct SharedAddresses {
    QSet<QString> replies;
    QSet<QString> guides;

    explicit SharedAddresses(const ProviderRegistry& registry)
    {
        for (const auto& [name, provider] : registry) {
            for (const QString& address : replyAddresses(provider.details, {}, {}))
                replies.insert(address);
            const QString guide = EpgBackgroundDownload::guideAddress(provider.details);
            if (!guide.isEmpty())
                guides.insert(guide);
        }
    }
};

// Every key a registered source's processed entries and series details may be stored under. A series detail key is
// "<prefix><source>-<id>", so a key is kept when any registered name fits it.
bool belongsToRegistered(const QString& key, const ProviderRegistry& registry)
{
    for (const auto& [name, provider] : registry) {
        if (key == getEpgStagingKey(name) || processedCacheKeys(name).contains(key))
            return true;
        if (key.startsWith(playback::parsedSeriesCacheKey(name, {})))
            return true;
    }
    return false;
}

bool isSourceKey(const QString& key)
{
    return key.startsWith(kProcessedPrefix) || key.startsWith(kSeriesDetailsPrefix);
}

// The keys of the chunk cache's data sets, read from their metadata (a directory name is a sanitised form). Pool
// thread.
QStringList chunkKeys(const QString& baseDirectory)
{
    QStringList keys;
    QDirIterator entries(baseDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        QFile file(QDir(entries.next()).filePath(QStringLiteral("metadata.json")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        if (!json.is_object())
            continue;
        if (const std::optional<ChunkMetadata> metadata = ChunkMetadata::fromJson(json))
            keys << metadata->cacheKey;
    }
    return keys;
}

// The keys of the JSON metadata cache whose file names are the keys themselves (a key with control characters or
// too long for a name has a digest in its name and is left to the key's owner). Pool thread.
QStringList metadataKeys(const QString& directory)
{
    QStringList keys;
    for (const QString& ending : kMetadataEndings) {
        for (const QString& name : QDir(directory).entryList({QStringLiteral("*") + ending}, QDir::Files)) {
            const QString key = name.chopped(ending.size());
            if (json_metadata_cache::fileStemForKey(key) == key && !keys.contains(key))
                keys << key;
        }
    }
    return keys;
}

// Those of `keys` that have an entry in the JSON metadata cache's folder. Pool thread.
QStringList storedKeys(const QString& directory, const QStringList& keys)
{
    QSet<QString> names;
    for (const QString& name : QDir(directory).entryList(QDir::Files))
        names.insert(name);
    QStringList stored;
    for (const QString& key : keys) {
        const std::optional<QString> stem = json_metadata_cache::fileStemForKey(key);
        if (stem && std::any_of(kMetadataEndings.begin(), kMetadataEndings.end(),
                                [&](const QString& ending) { return names.contains(*stem + ending); }))
            stored << key;
    }
    return stored;
}

// The downloaded guides (by the digest in their names) that no address of `keep` gave. Pool thread.
QStringList unclaimedGuideDigests(const QSet<QString>& keep)
{
    QSet<QString> claimed;
    for (const QString& address : keep)
        claimed.insert(simple_http_cache::HttpCache::cacheKey(address));
    QStringList digests;
    const std::optional<QString> directory = ccacheSubdirectory(QStringLiteral("epg_downloads"));
    if (!directory)
        return digests;
    for (const QString& name : QDir(*directory).entryList(QDir::Files)) {
        const QString digest = name.section(u'.', 0, 0);
        if (!claimed.contains(digest) && !digests.contains(digest))
            digests << digest;
    }
    return digests;
}

}  // namespace

CleanupStores::CleanupStores(const glaze::Clock& clock)
    : log(clock), files(log, clock, network), metadata(log), chunks(log, clock)
{
}

QCoro::Task<void> removeSourceCaches(std::shared_ptr<const glaze::Scope> scope, const Logger& log,
                                     ProviderRegistry remaining, RemovedSource removed)
{
    try {
        CleanupStores stores(scope->clock());
        const QString name = removed.name;
        auto processed = removeProcessedSourceData(scope, stores.files, stores.chunks, stores.metadata, log, name);
        co_await std::move(processed);
        auto staged = glaze::withinScope(scope, stores.chunks.deleteChunkedData(getEpgStagingKey(name)));
        co_await std::move(staged);
        QStringList seriesKeys;
        for (const QString& id : std::as_const(removed.seriesIds))
            seriesKeys << playback::parsedSeriesCacheKey(name, id);
        // Only the series a user opened have details stored: the folder is listed once rather than asked per series.
        auto finding = glaze::withinScope(scope, glaze::compute([directory = stores.metadata.directory(), seriesKeys] {
                                              return directory ? storedKeys(*directory, seriesKeys) : QStringList();
                                          }));
        const QStringList storedSeries = co_await std::move(finding);
        for (const QString& key : storedSeries) {
            auto details = glaze::withinScope(scope, stores.metadata.removeJsonMetadata(key));
            co_await std::move(details);
        }
        if (!removed.details)
            co_return;
        const SharedAddresses shared(remaining);
        QStringList replies;
        for (const QString& address : replyAddresses(*removed.details, removed.movieIds, removed.seriesIds))
            if (!shared.replies.contains(address))
                replies << address;
        const QString guide = EpgBackgroundDownload::guideAddress(*removed.details);
        const bool guideShared = guide.isEmpty() || shared.guides.contains(guide);
        auto forgetting = glaze::withinScope(scope, glaze::compute([replies = std::move(replies), guide, guideShared] {
                                                 simple_http_cache::HttpCache::forgetAddresses(replies);
                                                 if (!guideShared)
                                                     GuideDownload::forget(guide);
                                             }));
        co_await std::move(forgetting);
        log.logI(QStringLiteral("deleteProvider: Removed stored replies and guide of ") + name);
    } catch (const glaze::WaitAbandoned&) {
        throw;
    } catch (...) {
        log.logI(QStringLiteral("deleteProvider: Error clearing cache files: ") +
                 glaze::describeException(std::current_exception()));
    }
}

QCoro::Task<QStringList> removeUnregisteredSourceCaches(const glaze::Clock& clock, const Logger& log,
                                                        ProviderRegistry registered)
{
    QStringList removedKeys;
    try {
        CleanupStores stores(clock);
        const std::optional<QString> chunkBase = stores.chunks.baseDirectory();
        const std::optional<QString> metadataBase = stores.metadata.directory();
        const SharedAddresses shared(registered);
        struct Found {
            QStringList chunks;
            QStringList metadata;
            QStringList guides;
        };
        auto finding = glaze::compute([chunkBase, metadataBase, guides = shared.guides] {
            Found found;
            if (chunkBase)
                found.chunks = chunkKeys(*chunkBase);
            if (metadataBase)
                found.metadata = metadataKeys(*metadataBase);
            found.guides = unclaimedGuideDigests(guides);
            return found;
        });
        const Found found = co_await std::move(finding);
        for (const QString& key : found.chunks) {
            if (!isSourceKey(key) || belongsToRegistered(key, registered))
                continue;
            auto deleting = stores.chunks.deleteChunkedData(key);
            co_await std::move(deleting);
            removedKeys << key;
        }
        for (const QString& key : found.metadata) {
            if (!isSourceKey(key) || belongsToRegistered(key, registered))
                continue;
            auto deleting = stores.metadata.removeJsonMetadata(key);
            co_await std::move(deleting);
            removedKeys << key;
        }
        if (!found.guides.isEmpty()) {
            auto forgetting = glaze::compute([digests = found.guides] {
                const std::optional<QString> directory = ccacheSubdirectory(QStringLiteral("epg_downloads"));
                if (!directory)
                    return;
                for (const QString& name : QDir(*directory).entryList(QDir::Files))
                    if (digests.contains(name.section(u'.', 0, 0)))
                        QFile::remove(QDir(*directory).filePath(name));
            });
            co_await std::move(forgetting);
            for (const QString& digest : found.guides)
                removedKeys << QStringLiteral("epg_downloads/") + digest;
        }
    } catch (...) {
        log.logI(QStringLiteral("Error during cache cleanup: ") + glaze::describeException(std::current_exception()));
    }
    co_return removedKeys;
}

}  // namespace korvid::shell
