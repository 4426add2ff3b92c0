/*
 * Fills the catalogue at start from reply bodies already in the HTTP cache, then hands sources
 * with missing or unreadable bodies to a network load. For each source the parsing runs off the
 * window's thread, the parts are gathered in a CatalogueRecord, and keep decodes that record and
 * merges it into the globals. A source can be removed during a wait, so holds is asked again
 * before results are used. _inProgress and _completed keep the sequence from running twice, and
 * names in _fetching are left out of a background refresh.
 */
#include "app/catalogue/fast_startup.h"

#include "app/caches/cache_directories.h"
#include "app/caches/gzip.h"
#include "app/caches/http_cache.h"
#include "app/caches/key_lock.h"
#include "app/catalogue/catalogue_merge.h"
#include "app/catalogue/catalogue_pipeline.h"
#include "app/catalogue/compute_moved.h"
#include "app/catalogue/xtream_list_reading.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/sources/m3u_content_parser.h"
#include "app/sources/m3u_playlist_file.h"
#include "app/sources/xstream_utils.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"

#include <QDir>
#include <QFile>

namespace korvid {

namespace {

// The order decides: an Xtream source that also has a playlist address is still "XStream", and hls
// alone is enough for "M3U". The result is more than log text, as loadMissingProvidersFromNetwork
// passes over sources that come out as "Unknown".
QString kindOf(const ProviderDetails& details)
{
    if (details.isXtream())
        return QStringLiteral("XStream");
    if (!details.m3uUrl.isEmpty() || details.hls)
        return QStringLiteral("M3U");
    if (details.isHdHomeRun() || details.isTunerAwaitingDevice())
        return QStringLiteral("HDHomeRun");
    return QStringLiteral("Unknown");
}

QString describe(const std::exception_ptr& error)
{
    return glaze::describeException(error);
}

}  // namespace

namespace {

// The entry's body file in the HTTP cache; none when the cache directory cannot be made.
std::optional<QString> storedBodyPath(const QString& address)
{
    const std::optional<QString> directory = ccacheSubdirectory(QStringLiteral("http_cache"));
    if (!directory)
        return std::nullopt;
    return QDir(*directory).filePath(simple_http_cache::HttpCache::cacheKey(address) + QStringLiteral(".bin"));
}

// The cache writes the sidecar last: a body without one is a half-replaced entry.
bool hasSidecar(const QString& binPath)
{
    // Cuts the four characters of ".bin", so "abc.bin" is looked up as "abc.meta.json". The path
    // must therefore end in ".bin", as storedBodyPath makes it.
    return QFile::exists(binPath.chopped(4) + QStringLiteral(".meta.json"));
}

// Without a cache directory there is no entry to drop and the call does nothing.
void forgetStoredReply(const QString& address)
{
    if (const std::optional<QString> path = storedBodyPath(address))
        simple_http_cache::HttpCache::forget(simple_http_cache::CachedFileInfo{*path});
}

}  // namespace

// The optional tells whether a complete entry was found, not whether its text is usable: the body
// is returned unparsed, and judging it is left to the reader that gets it.
std::optional<QByteArray> readStoredReply(const QString& address)
{
    const std::optional<QString> path = storedBodyPath(address);
    if (!path)
        return std::nullopt;
    const QString& binPath = *path;
    // Held from the sidecar check to the end of the read, so that whoever takes the same lock to
    // replace the entry cannot do so between the two steps.
    KeyLock lock(binPath);
    if (!hasSidecar(binPath))
        return std::nullopt;
    QFile file(binPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray body = file.readAll();
    // A body may be stored compressed or plain, so its own bytes decide whether it is inflated
    // before a reader sees it.
    return isGzip(body) ? gunzipOrRaw(std::move(body)) : body;
}

// The two callbacks lead out of this class: startInWindow receives the network load as a task that
// is not awaited here, and triggerEpgLoad may be empty, as it is tested before it is called.
FastStartup::FastStartup(Globals& globals, std::shared_ptr<const glaze::Scope> scope, CataloguePipeline& catalogue,
                         StartInWindow startInWindow, std::function<void()> triggerEpgLoad)
    : _globals(globals),
      _scope(std::move(scope)),
      _catalogue(catalogue),
      _startInWindow(std::move(startInWindow)),
      _triggerEpgLoad(std::move(triggerEpgLoad))
{
}

// A wait wrapped here ends with WaitAbandoned once the window has closed. Callers with a catch-all
// must catch that exception first and rethrow it, else they would go on to use the window's
// objects.
template <typename T>
QCoro::Task<T> FastStartup::inWindow(QCoro::Task<T> task)
{
    return glaze::withinScope(_scope, std::move(task));
}

FastStartup::~FastStartup() = default;

namespace {

// The stored reply of `address` read by the worker's reader `parse`: none when there is none, and none, the entry
// forgotten, when it could not be read (else the worker would serve the same unreadable body as fresh instead of
// asking the server). Pool thread.
template <typename Result>
std::optional<Result> readStored(XtreamParseContext& context, const QString& address,
                                 const std::function<Result(XtreamParseContext&, const QByteArray&)>& parse)
{
    const std::optional<QByteArray> body = readStoredReply(address);
    if (!body)
        return std::nullopt;
    // The reader reports failure through context.replyUnreadable and not through its result, so an
    // empty list from a readable reply counts as a result and its entry stays in the cache.
    Result result = parse(context, *body);
    if (!context.replyUnreadable)
        return result;
    context.replyUnreadable = false;  // this reply only: the next one of the same computation may be fine
    forgetStoredReply(address);
    return std::nullopt;
}

template <typename T>
using ListReader = std::function<CategoryLists<T>(XtreamParseContext&, const QByteArray&)>;

// Binds the source and kind that parseCategories needs, by copy, because the reader runs later on
// another thread.
std::function<CategoryTable(XtreamParseContext&, const QByteArray&)> categoryReader(const QString& source,
                                                                                    CategoryKind kind)
{
    return [source, kind](XtreamParseContext& context, const QByteArray& reply) {
        return XStreamUtils::parseCategories(context, reply, source, kind);
    };
}

// One kind's categories and items of a source, settled as the worker settles them.
template <typename T>
struct StoredPart {
    std::optional<CategoryTable> cats;
    std::optional<CategoryLists<T>> lists;
};

}  // namespace

// The optional comes from parseOffThread. A Result that is itself optional thus arrives wrapped
// twice, which readCategories has to undo.
template <typename Result>
QCoro::Task<std::optional<Result>> FastStartup::readOnPool(std::function<Result(XtreamParseContext&)> read)
{
    // The inner task gets a name before it is awaited, in line with the compiler note in
    // computeMoved; keep to this when adding waits.
    auto task = parseOffThread<Result>(_globals.logger(), _globals.clock(), std::move(read));
    co_return co_await inWindow(std::move(task));
}

// Reads one kind's items and settles them together with its categories. cats goes in as the table
// read just before and comes back as settled. It is a reference held across the wait, so the
// caller's variable must live until the task ends; the callers here await it in the same function.
template <typename T>
QCoro::Task<std::optional<CategoryLists<T>>> FastStartup::readItems(QString name, ProviderDetails details,
                                                                    QString action, ListReader<T> read,
                                                                    CategoryKind kind, XtreamPartLabels labels,
                                                                    std::optional<CategoryTable>& cats)
{
    const QString address = XStreamUtils::getBaseURL(details, action);
    const bool adultFilter = details.adultFilter;
    // Captures by value and leaves this object out, so the job itself touches no member while it
    // runs on its thread. known is a copy, so the caller's table is not changed from there.
    std::function<StoredPart<T>(XtreamParseContext&)> job = [address, read = std::move(read), name, adultFilter, kind,
                                                             labels = std::move(labels),
                                                             known = cats](XtreamParseContext& context) {
        StoredPart<T> part{known, readStored<CategoryLists<T>>(context, address, read)};
        // Runs whether or not both halves were read. It takes categories and items together, which
        // is why readItems has to come after readCategories for the same kind.
        settleXtreamPart(context.logger, context.categoryNames, name, adultFilter, kind, labels, part.cats, part.lists);
        return part;
    };
    auto reading = readOnPool<StoredPart<T>>(std::move(job));
    std::optional<StoredPart<T>> part = co_await std::move(reading);
    // Without a result from the pool, cats stays as the caller passed it.
    if (!part)
        co_return std::nullopt;
    cats = std::move(part->cats);
    co_return std::move(part->lists);
}

// Gives the table as parsed, not yet settled: that happens in readItems, once the items of the
// same kind are there.
QCoro::Task<std::optional<CategoryTable>> FastStartup::readCategories(QString name, ProviderDetails details,
                                                                      QString action, CategoryKind kind)
{
    const QString address = XStreamUtils::getBaseURL(details, action);
    std::function<std::optional<CategoryTable>(XtreamParseContext&)> job =
        [address, read = categoryReader(name, kind)](XtreamParseContext& context) {
            return readStored<CategoryTable>(context, address, read);
        };
    auto reading = readOnPool<std::optional<CategoryTable>>(std::move(job));
    // The outer none means the pool gave no result, the inner one that no usable reply was stored.
    // Callers treat both alike, so they fold into a single none.
    std::optional<std::optional<CategoryTable>> table = co_await std::move(reading);
    co_return table ? std::move(*table) : std::nullopt;
}

// Decodes a record off the window's thread and merges it after the wait. Fast startup calls this
// for the live part before it reads any movie or series reply, so channels are merged without
// waiting for those.
QCoro::Task<> FastStartup::keep(QString name, CatalogueRecord record)
{
    Globals& globals = _globals;
    // The clock's address, the elapsed time and the mask are fetched before the job starts, so
    // that the job does not reach into the globals from another thread.
    const glaze::Clock* clock = &_globals.clock();
    const qint64 micros = _globals.logger().elapsedMicros();
    // Behind a shared pointer the lambda can be copied or moved without copying the record. The
    // job moves the contents out, so it can run only once and shared must not be read afterwards.
    auto shared = std::make_shared<CatalogueRecord>(std::move(record));
    // Decoded as the worker's records are: the same category-name rules and the same part flags.
    auto job = [shared, name, clock, micros, secrets = globals.credentialMask()] {
        return processHandedRecord(name, std::move(*shared), micros, *clock, secrets);
    };
    auto decoding = computeMoved(std::move(job));
    DecodedCatalogue decoded = co_await inWindow(std::move(decoding));
    // The source may have been removed while its record was decoded; merging now would put data
    // back under a name the registry no longer has.
    if (!holds(name))
        co_return;
    CatalogueUpdates& updates = _catalogue.updates;
    auto merging =
        mergeProcessedDataIntoGlobals({globals, updates, &updates}, std::move(decoded), MergeMode::cachedStart, name);
    co_await inWindow(std::move(merging));
}

// Takes the sources one after another, live part before movies and series. The registry is a copy,
// so the loop is not disturbed when sources are added or removed during a wait; holds compares
// each name with the current registry.
QCoro::Task<> FastStartup::performFastStartup(ProviderRegistry providers)
{
    const Logger& log = _globals.logger();
    // A second caller returns at once and does not wait for the first, so its return does not mean
    // that the cached data is there.
    if (_inProgress) {
        log.logI(
            QStringLiteral("FastStartup: performFastStartup called while already in progress - ignoring "
                           "duplicate call"));
        co_return;
    }
    if (_completed) {
        log.logI(QStringLiteral("FastStartup: performFastStartup called but already completed - ignoring call"));
        co_return;
    }
    _inProgress = true;
    const std::int64_t startUs = _globals.clock().monotonicUs();
    try {
        log.logI(QStringLiteral("🚀 FastStartup: Beginning fast startup sequence"));
        const std::vector<QString> names = providers.keys();
        log.logI(QStringLiteral("FastStartup: Starting with %1 providers: %2")
                     .arg(providers.size())
                     .arg(QStringList(names.begin(), names.end()).join(QStringLiteral(", "))));
        QStringList missing;
        for (const auto& [name, provider] : providers) {
            const ProviderDetails& details = provider.details;
            log.logI(QStringLiteral("FastStartup: Loading cached data for provider %1 (type: %2)")
                         .arg(name, kindOf(details)));
            // Such a source is not put in missing either, so no network load is started for it
            // from here.
            if (details.isXtream() && details.username.isEmpty()) {
                log.logI(
                    QStringLiteral("⚠️ FastStartup: Skipping Xtream provider %1 due to incomplete details (URL "
                                   "or username is missing).")
                        .arg(name));
                continue;
            }
            if (!holds(name))
                continue;
            try {
                auto live = loadCachedCategoriesAndChannels(name, details);
                const bool liveLoaded = co_await std::move(live);
                // A source removed meanwhile also makes liveLoaded false. Leaving the loop body
                // here keeps it out of missing.
                if (!holds(name))
                    continue;
                // Starts as true so that a source without movies and series is judged by its live
                // part alone.
                bool vodLoaded = true;
                if (details.isXtream() && details.vodEnabled) {
                    auto vod = loadCachedVodAndSeries(name, details);
                    vodLoaded = co_await std::move(vod);
                    if (!holds(name))
                        continue;
                }
                // Both parts must be complete. With liveLoaded true and vodLoaded false the source
                // is listed as missing although its channels have been merged by then.
                if (liveLoaded && vodLoaded) {
                    log.logI(QStringLiteral("✅ FastStartup: Successfully loaded all cached data for %1").arg(name));
                } else {
                    log.logI(QStringLiteral("⚠️ FastStartup: Partially loaded cached data for %1. Will load from "
                                            "network.")
                                 .arg(name));
                    missing << name;
                }
            } catch (const glaze::WaitAbandoned&) {
                throw;  // the window closed: nothing of it is touched again
            } catch (...) {
                // An error ends with its own source: the name goes to missing and the loop carries
                // on with the next one.
                log.logI(QStringLiteral("❌ FastStartup: Error loading cached data for provider %1: %2")
                             .arg(name, describe(std::current_exception())));
                missing << name;
            }
        }
        // Set when the cached part is done, before any network work. An ordinary error before this
        // point leaves it false, and as the catch-all below resets _inProgress, a later call can
        // start over.
        _completed = true;
        // The times are microseconds and the division drops the rest: 1,999 is written as 1ms.
        log.logI(
            QStringLiteral("✅ FastStartup: Completed in %1ms").arg((_globals.clock().monotonicUs() - startUs) / 1000));
        if (!missing.isEmpty()) {
            log.logI(QStringLiteral("📡 FastStartup: %1 providers need network loading: %2")
                         .arg(missing.size())
                         .arg(missing.join(QStringLiteral(", "))));
            // Not awaited, so the guide trigger below and the end of the fast start do not depend
            // on how long the downloads take.
            _startInWindow(loadMissingProvidersFromNetwork(providers, missing));
        }
        triggerEpgLoadingInBackground(providers);
    } catch (const glaze::WaitAbandoned&) {
        throw;  // the window closed: nothing of it is touched again
    } catch (...) {
        log.logI(QStringLiteral("❌ FastStartup: Error during fast startup: ") + describe(std::current_exception()));
        _inProgress = false;
        throw;
    }
    _inProgress = false;
}

// True only when both the category table and the channel list were read. Errors other than an
// abandoned wait turn into false, which makes the caller list the source as missing.
QCoro::Task<bool> FastStartup::loadCachedCategoriesAndChannels(QString name, ProviderDetails details)
{
    try {
        // Sources of other types all take the playlist path. One without a playlist address, such
        // as a tuner, gets false from there at once and so ends up with the network load.
        if (!details.isXtream()) {
            auto playlist = loadCachedPlaylist(name, details);
            co_return co_await std::move(playlist);
        }
        auto readCats = readCategories(name, details, QStringLiteral("get_live_categories"), CategoryKind::live);
        std::optional<CategoryTable> categories = co_await std::move(readCats);
        if (!holds(name))
            co_return false;
        // Noted before readItems, which writes the settled table back into categories: the return
        // value has to tell what the cache held.
        const bool categoriesRead = categories.has_value();
        if (categories)
            _globals.logger().logI(
                QStringLiteral("FastStartup: Loaded %1 categories for %2").arg(categories->size()).arg(name));
        auto readChans = readItems<XChannel>(name, details, QStringLiteral("get_live_streams"),
                                             &XStreamUtils::parseLiveChannels, CategoryKind::live,
                                             {QStringLiteral("Live Channels"), QStringLiteral("adult live categories"),
                                              QStringLiteral("adult live channels")},
                                             categories);
        std::optional<CategoryLists<XChannel>> channels = co_await std::move(readChans);
        if (!holds(name))
            co_return false;
        const bool channelsRead = channels.has_value();
        if (channels)
            _globals.logger().logI(QStringLiteral("FastStartup: Loaded %1 channels in %2 categories for %3")
                                       .arg(countItems(*channels))
                                       .arg(channels->size())
                                       .arg(name));
        CatalogueRecord record;
        record.cats = std::move(categories);
        record.chans = std::move(channels);
        // Kept even when one half is none, so that whatever the cache had is used; the return
        // value alone tells the caller that something is lacking.
        auto keeping = keep(name, std::move(record));
        co_await std::move(keeping);
        co_return categoriesRead&& channelsRead;
    } catch (const glaze::WaitAbandoned&) {
        throw;  // the window closed: nothing of it is touched again
    } catch (...) {
        _globals.logger().logI(QStringLiteral("FastStartup: Error loading categories/channels for %1: %2")
                                   .arg(name, describe(std::current_exception())));
    }
    co_return false;
}

// One body yields both categories and channels, so the outcome is all or nothing. Exceptions are
// not caught here but in loadCachedCategoriesAndChannels.
QCoro::Task<bool> FastStartup::loadCachedPlaylist(QString name, ProviderDetails details)
{
    const Logger& log = _globals.logger();
    if (details.m3uUrl.isEmpty()) {
        log.logI(QStringLiteral("FastStartup: No cached channel data found for %1 - will load from network").arg(name));
        co_return false;
    }
    // The worker's own reader, so the channels keep the ids a network load gives them.
    const glaze::Clock* clock = &_globals.clock();
    // A copy of its own for the job, which builds a separate logger on its thread. Without a mask
    // on the window's logger an empty one is used.
    CredentialMask mask = log.credentialMask() ? *log.credentialMask() : CredentialMask();
    auto job = [clock, mask = std::move(mask), address = details.m3uUrl,
                name]() -> std::optional<m3u::PlaylistRecords> {
        // Read from the body file a chunk at a time, never held whole; the cache replaces a body by renaming a new
        // file over it, so the file opened is whole whatever happens to the entry meanwhile.
        const std::optional<QString> path = storedBodyPath(address);
        if (!path || !hasSidecar(*path))
            return std::nullopt;
        Logger logger(*clock);
        // The logger gets only a pointer. The mask belongs to the job and so outlives the logger,
        // which is local to this call.
        logger.setCredentialMask(&mask);
        bool refused = false;
        m3u::PlaylistRecords records;
        try {
            records = isolates::_parseM3uFile(logger, *path, name, &refused);
        } catch (const m3u::PlaylistFileError&) {
            refused = true;  // gone or not text: the worker asks the server
        }
        // A playlist without channels is treated like a refused one. Its entry is dropped, else
        // the same body could be served to the network load as well.
        if (refused || records.chans.empty()) {
            forgetStoredReply(address);
            return std::nullopt;
        }
        return records;
    };
    auto task = computeMoved(std::move(job));
    std::optional<m3u::PlaylistRecords> records = co_await inWindow(std::move(task));
    if (!holds(name))
        co_return false;
    if (!records) {
        log.logI(QStringLiteral("FastStartup: No cached channel data found for %1 - will load from network").arg(name));
        co_return false;
    }
    // Counted before the channels are moved into the record, as the log line after keep still
    // needs the number.
    const qsizetype count = countItems(records->chans);
    CatalogueRecord record;
    record.cats = std::move(records->cats);
    record.chans = std::move(records->chans);
    auto keeping = keep(name, std::move(record));
    co_await std::move(keeping);
    log.logI(QStringLiteral("FastStartup: Loaded %1 channels from cache for %2").arg(count).arg(name));
    co_return true;
}

// Reads four replies in turn, each category table before the items settled against it. Nothing is
// merged until all four have been tried, so a source removed halfway leaves no movies or series
// behind.
QCoro::Task<bool> FastStartup::loadCachedVodAndSeries(QString name, ProviderDetails details)
{
    try {
        VodRecord vod;
        auto movieCats = readCategories(name, details, QStringLiteral("get_vod_categories"), CategoryKind::movie);
        vod.cats = co_await std::move(movieCats);
        if (!holds(name))
            co_return false;
        auto movies = readItems<XStream>(name, details, QStringLiteral("get_vod_streams"),
                                         &XStreamUtils::parseVodStreams, CategoryKind::movie,
                                         {QStringLiteral("VOD Streams"), QStringLiteral("adult VOD categories"),
                                          QStringLiteral("adult VOD streams")},
                                         vod.cats);
        vod.streams = co_await std::move(movies);
        if (!holds(name))
            co_return false;
        auto seriesCats = readCategories(name, details, QStringLiteral("get_series_categories"), CategoryKind::series);
        vod.seriesCats = co_await std::move(seriesCats);
        if (!holds(name))
            co_return false;
        // parseSeriesStreams also wants the source's name, for which ListReader has no parameter,
        // so the lambda carries it.
        ListReader<XSeriesInfo> readSeries = [name](XtreamParseContext& context, const QByteArray& reply) {
            return XStreamUtils::parseSeriesStreams(context, reply, name);
        };
        auto series = readItems<XSeriesInfo>(
            name, details, QStringLiteral("get_series"), std::move(readSeries), CategoryKind::series,
            {QStringLiteral("Series Streams"), QStringLiteral("adult Series categories"),
             QStringLiteral("adult Series streams")},
            vod.seriesCats);
        vod.seriesStreams = co_await std::move(series);
        if (!holds(name))
            co_return false;
        // Asks whether each part is present, not whether it has entries: an empty list still
        // counts. If one is none the other parts are kept all the same, and only the result turns
        // false.
        const bool whole = vod.cats && vod.streams && vod.seriesCats && vod.seriesStreams;
        CatalogueRecord record;
        record.vod = std::move(vod);
        auto keeping = keep(name, std::move(record));
        co_await std::move(keeping);
        co_return whole;
    } catch (const glaze::WaitAbandoned&) {
        throw;  // the window closed: nothing of it is touched again
    } catch (...) {
        _globals.logger().logI(QStringLiteral("FastStartup: Error loading VOD/Series for %1: %2")
                                   .arg(name, describe(std::current_exception())));
    }
    co_return false;
}

// Loads the sources one at a time, each in a registry of its own, so that an error in one does not
// stop the others. The parameters are copies because this task can outlive the locals of
// performFastStartup.
QCoro::Task<> FastStartup::loadMissingProvidersFromNetwork(ProviderRegistry providers, QStringList missing)
{
    const Logger& log = _globals.logger();
    log.logI(QStringLiteral("📡 FastStartup: Starting network load for %1 providers").arg(missing.size()));
    // All names go in before the first download, so a refresh that starts during it also leaves
    // out the sources still waiting their turn.
    for (const QString& name : missing)
        _fetching.insert(name);
    for (const QString& name : missing) {
        const Provider* provider = providers.find(name);
        // providers is the registry as it was when the fast start began; holds asks the current
        // one, since a waiting source may have been removed during earlier downloads.
        if (!provider || !holds(name))
            continue;
        // Sources whose channels came from the cache but whose movies or series did not are in
        // missing too, and are passed over here.
        if (hasNonEmptyList(_globals.p.chans, name)) {
            log.logI(
                QStringLiteral("FastStartup: Provider %1 already has channel data, skipping network load").arg(name));
            continue;
        }
        const ProviderDetails& details = provider->details;
        const QString kind = kindOf(details);
        if (kind == u"Unknown")
            continue;
        try {
            // The catalogue worker reads playlists, Xtream accounts and tuners alike, with the same readers as
            // the cached replies above.
            ProviderRegistry one;
            one.insertOrAssign(name, *provider);
            auto task = _catalogue.processor.processCategories(std::move(one));
            co_await inWindow(std::move(task));
            log.logI(QStringLiteral("✅ FastStartup: Completed %1 load for %2").arg(kind, name));
        } catch (const glaze::WaitAbandoned&) {
            throw;  // the window closed: nothing of it is touched again
        } catch (...) {
            log.logI(QStringLiteral("❌ FastStartup: Error loading %1 from network: %2")
                         .arg(name, describe(std::current_exception())));
        }
        // Reached after a success and after a caught error alike; from here on a refresh may fetch
        // this source again.
        _fetching.remove(name);
    }
    // Names passed over with continue are still in the set and are dropped here.
    _fetching.clear();
    log.logI(QStringLiteral("✅ FastStartup: Completed network loading for all missing providers"));
}

// Asks the current registry, not the copies the coroutines carry. The answer is good only until
// the next wait, so ask again after one before touching the source's data.
bool FastStartup::holds(const QString& name) const
{
    return _globals.pds.contains(name);
}

// Errors from the callback stop here. Let through, they would reach the catch-all of
// performFastStartup and make a finished start look failed.
void FastStartup::triggerEpgLoadingInBackground(const ProviderRegistry& providers)
{
    const Logger& log = _globals.logger();
    try {
        log.logI(QStringLiteral("➡️ FastStartup: Triggering EPG loading in background for %1 providers")
                     .arg(providers.size()));
        if (_triggerEpgLoad)
            _triggerEpgLoad();
        log.logI(QStringLiteral("✅ FastStartup: EPG loading triggered successfully"));
    } catch (...) {
        log.logI(QStringLiteral("❌ FastStartup: Error triggering EPG loading: ") + describe(std::current_exception()));
    }
}

QCoro::Task<> FastStartup::performBackgroundRefresh(ProviderRegistry providers)
{
    // A source the network load of sources without a cache is fetching now is not downloaded a second time.
    for (const QString& name : _fetching) {
        // remove tells whether the name was there, so the log mentions only sources that this
        // refresh would have fetched.
        if (providers.remove(name))
            _globals.logger().logI(QStringLiteral("FastStartup: %1 is loading from the network already").arg(name));
    }
    if (providers.empty())
        co_return;
    _globals.logger().logI(
        QStringLiteral("🔄 FastStartup: Performing background refresh for %1 providers").arg(providers.size()));
    // The remaining sources go to the processor in one call, and an exception from it reaches the
    // caller. No member is used after the wait; code added there that needs one should wait
    // through inWindow, as the other methods do.
    auto task = _catalogue.processor.processCategories(std::move(providers));
    co_await std::move(task);
}

// Completes movies and series for Xtream sources that have them enabled: the stored replies are
// merged first, then the processor loads the source. Sources are taken in turn, and an error is
// logged without stopping the rest.
QCoro::Task<> FastStartup::ensureVodSeries(ProviderRegistry providers)
{
    const Logger& log = _globals.logger();
    log.logI(QStringLiteral("FastStartup: Ensuring VOD/Series data for %1 providers").arg(providers.size()));
    for (const auto& [name, provider] : providers) {
        const ProviderDetails& details = provider.details;
        if (!details.isXtream() || !details.vodEnabled)
            continue;
        const Globals& globals = _globals;
        // Passed over only when both lists have entries: a source with 500 movies and no series is
        // loaded again.
        if (!holds(name) ||
            (hasNonEmptyList(globals.p.vodStreams, name) && hasNonEmptyList(globals.p.seriesStreams, name)))
            continue;
        try {
            auto cached = loadCachedVodAndSeries(name, details);
            // The result is left unread: cached data fills the lists sooner, but the processor is
            // asked in either case.
            co_await std::move(cached);
            if (!holds(name))
                continue;
            ProviderRegistry one;
            one.insertOrAssign(name, Provider{details});
            auto task = _catalogue.processor.processCategories(std::move(one));
            co_await inWindow(std::move(task));
        } catch (const glaze::WaitAbandoned&) {
            throw;  // the window closed: nothing of it is touched again
        } catch (...) {
            log.logI(QStringLiteral("FastStartup: Error ensuring VOD/Series for %1: %2")
                         .arg(name, describe(std::current_exception())));
        }
    }
}

}  // namespace korvid
