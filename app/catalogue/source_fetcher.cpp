/*
 * Fetches one source's catalogue and returns it as a CatalogueRecord, turning failures into
 * failure records or parts left out. The details are decoded into a ProviderDetails, whose type
 * picks one of three paths: Xtream lists, an M3U playlist or an HDHomeRun lineup. Xtream and
 * playlist downloads pass through the HTTP cache under the retry wrapper. Xtream replies are then
 * parsed off this thread, overlapping the next download. A part that is unset in the record
 * differs from one that is empty: unset keeps what is stored.
 */
#include "app/catalogue/source_fetcher.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_error.h"
#include "app/caches/file_cache_manager.h"
#include "app/caches/gzip.h"
#include "app/caches/http_fetch.h"
#include "app/caches/http_headers.h"
#include "app/catalogue/compute_moved.h"
#include "glaze/guarded_task.h"
#include "app/catalogue/retry.h"
#include "app/catalogue/uncategorized_items.h"
#include "app/catalogue/worker_protocol.h"
#include "app/catalogue/xtream_list_reading.h"
#include "app/foundation/classified_error.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/util/adult_filter.h"
#include "app/sources/m3u_content_parser.h"
#include "app/sources/m3u_playlist_file.h"
#include "app/sources/tuner_lineup.h"
#include "app/sources/xstream_utils.h"

#include "glaze/clock.h"
#include "glaze/value_json.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace korvid {

namespace {

using simple_http_cache::CachedFileInfo;
using FileTask = QCoro::Task<CachedFileInfo>;
using Download = FileTask (*)(XtreamFetchContext&, ProviderDetails);

// The record of a source whose fetch failed with the exception in flight: `prefix` + its text, and its kind.
CatalogueRecord failedRecord(const QString& prefix)
{
    // Works only inside a catch block, since elsewhere there is no exception in flight to describe
    // or classify.
    const std::exception_ptr error = std::current_exception();
    return CatalogueRecord::failure(classifyError(prefix + glaze::describeException(error), error));
}

// What one item list is called in the logs.
struct ItemStep {
    Download what;
    QString action;       // the player_api action
    QString label;        // "Live Channels", ...
    QString filterLabel;  // "adult live channels", ...
    QString errorLabel;   // "Error getting/parsing Live Channels", ...
};

// A std::function rather than a plain pointer, because the series parser also needs the source's
// name and so is passed as a lambda.
template <typename T>
using ItemParser = std::function<CategoryLists<T>(XtreamParseContext&, const QByteArray&)>;

// The state of one source's fetch. It keeps references to the context and the request, so both
// must stay alive until run() has finished; the name is its own copy. The coroutines below also
// use `this` after they resume, so the object itself must outlive their tasks.
class SourceTask {
public:
    SourceTask(SourceFetchContext& ctx, const SourceFetchRequest& request, QString name)
        : _ctx(ctx), _request(request), _name(std::move(name))
    {
    }

    QCoro::Task<CatalogueRecord> run(glaze::ValueMap value);

private:
    QCoro::Task<CatalogueRecord> xtream(ProviderDetails source);
    QCoro::Task<CatalogueRecord> m3u(ProviderDetails source);
    QCoro::Task<CatalogueRecord> hdhomerun(ProviderDetails source);
    // Gives the address to load the lineup from, or "" when the device counts as unknown. The
    // request's device map is asked first, then the discovery service.
    QCoro::Task<QString> resolveTunerAddress(QString deviceId);
    // The device's address when the tuner address rule accepts it, else "" (logged).
    QString checkedTunerAddress(const QString& deviceId, const QString& localIp) const;

    // Downloads a list under the retry wrapper and returns its cached file.
    QCoro::Task<CachedFileInfo> download(Download what, ProviderDetails source, QString action);
    // Parses the reply at `path` off this thread. A reply that could not be read at all fails the step like a
    // failed download, so that the parser's stand-in (the default category, or nothing) replaces nothing stored,
    // and leaves the HTTP cache, so that the next refresh downloads it again instead of serving it as fresh.
    template <typename Result>
    QCoro::Task<Result> parseReply(QString path, QString action, std::function<Result(XtreamParseContext&)> parser);
    // One category list: download and parse, every category kept (the adult filter runs in settlePart).
    QCoro::Task<CategoryTable> categories(Download what, CategoryKind kind, ProviderDetails source, QString action,
                                          QString label);
    // Movie or series categories, whose failure leaves only them out: it is logged as "Error <failure>" and
    // gives none.
    QCoro::Task<std::optional<CategoryTable>> categoriesIfAny(Download what, CategoryKind kind, ProviderDetails source,
                                                              QString action, QString label, QString failure);
    // One list of items, in two steps so that its parse can run while the next list downloads: fetchItems
    // downloads it, readItems parses it off this thread. None when a step failed (logged): a part left out keeps
    // what is stored for it.
    QCoro::Task<std::optional<CachedFileInfo>> fetchItems(ItemStep step, ProviderDetails source);
    template <typename T>
    QCoro::Task<std::optional<CategoryLists<T>>> readItems(ItemStep step, std::optional<CachedFileInfo> file,
                                                           ItemParser<T> parse);
    // One kind's categories and items as the catalogue keeps them (settleXtreamPart).
    template <typename T>
    void settlePart(const ProviderDetails& source, CategoryKind kind, const QString& categoryFilterLabel,
                    const ItemStep& step, std::optional<CategoryTable>& cats, std::optional<CategoryLists<T>>& lists)
    {
        settleXtreamPart(_ctx.logger, _ctx.categoryNames, _name, source.adultFilter, kind,
                         {step.label, categoryFilterLabel, step.filterLabel}, cats, lists);
    }
    // For use in a catch block only: the text comes from the exception in flight.
    void logStepError(const ItemStep& step) const
    {
        logI(QStringLiteral("IsolateLogic [%1]: %2: %3")
                 .arg(_name, step.errorLabel, glaze::describeException(std::current_exception())));
    }
    void logI(const QString& text) const { _ctx.logger.logI(text); }

    SourceFetchContext& _ctx;
    const SourceFetchRequest& _request;
    QString _name;
};

// Coroutines here take their arguments by value and await named tasks only: GCC 12 may destroy a temporary
// of a co_await expression twice.
QCoro::Task<CachedFileInfo> SourceTask::download(Download what, ProviderDetails source, QString action)
{
    // Lives in this coroutine's frame and is shared by up to three attempts. The lambda may hold
    // it by reference because the retry task is awaited before the frame ends.
    XtreamFetchContext fetch{_ctx.logger, _ctx.httpCache, {}};
    std::function<FileTask()> attempt = [&fetch, what, source]() {
        return what(fetch, source);
    };
    auto task = retryWithBackoff<CachedFileInfo>(
        _ctx.logger, _ctx.clock, QStringLiteral("xtream %1 for %2").arg(action, _name), std::move(attempt));
    co_return co_await std::move(task);
}

template <typename Result>
QCoro::Task<Result> SourceTask::parseReply(QString path, QString action,
                                           std::function<Result(XtreamParseContext&)> parser)
{
    // An empty optional means that the parser could not read the reply; a list that was read but
    // holds nothing still counts as a result.
    auto parsing = parseOffThread<Result>(_ctx.logger, _ctx.clock, std::move(parser));
    std::optional<Result> parsed = co_await std::move(parsing);
    if (!parsed) {
        // Forgetting comes before the throw, which leaves this coroutine. The retry wrapper covers
        // just the download, so an unreadable reply is not fetched again in this run.
        _ctx.httpCache.forget(simple_http_cache::CachedFileInfo{path});
        throw ClassifiedError(ErrorKind::badReply, QStringLiteral("%1: the reply could not be read").arg(action));
    }
    co_return std::move(*parsed);
}

QCoro::Task<CategoryTable> SourceTask::categories(Download what, CategoryKind kind, ProviderDetails source,
                                                  QString action, QString label)
{
    auto downloading = download(what, source, action);
    const CachedFileInfo file = co_await std::move(downloading);
    const QString providerName = _name;
    // The stored file is read inside the job, so disk reading as well as parsing stays off this
    // thread. The job captures copies and does not touch `this`.
    std::function<CategoryTable(XtreamParseContext&)> parser = [file, providerName, kind](XtreamParseContext& context) {
        return XStreamUtils::parseCategories(context, storedReplyText(file.path), providerName, kind);
    };
    auto parsing = parseReply<CategoryTable>(file.path, action, std::move(parser));
    CategoryTable cats = co_await std::move(parsing);
    logI(QStringLiteral("IsolateLogic [%1]: Parsed %2 successfully (%3).").arg(_name, label).arg(cats.size()));
    co_return cats;
}

QCoro::Task<std::optional<CategoryTable>> SourceTask::categoriesIfAny(Download what, CategoryKind kind,
                                                                      ProviderDetails source, QString action,
                                                                      QString label, QString failure)
{
    // Both steps run inside the try, so a failed download and an unreadable reply end the same
    // way: one log line and no categories, while the rest of the source goes on.
    try {
        auto task = categories(what, kind, std::move(source), std::move(action), std::move(label));
        co_return co_await std::move(task);
    } catch (...) {
        logI(QStringLiteral("IsolateLogic [%1]: Error %2: %3")
                 .arg(_name, failure, glaze::describeException(std::current_exception())));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<CachedFileInfo>> SourceTask::fetchItems(ItemStep step, ProviderDetails source)
{
    // The exception stops here, after the retries are used up. The caller sees an empty optional
    // and can carry on with the other lists.
    try {
        auto downloading = download(step.what, source, step.action);
        CachedFileInfo file = co_await std::move(downloading);
        co_return file;
    } catch (...) {
        logStepError(step);
    }
    co_return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<CategoryLists<T>>> SourceTask::readItems(ItemStep step, std::optional<CachedFileInfo> file,
                                                                   ItemParser<T> parse)
{
    // The download failed and fetchItems has logged why, so nothing more is logged here.
    if (!file)
        co_return std::nullopt;
    try {
        // Copied out before the next statement moves the file into the job; parseReply needs the
        // path to drop the cache entry if the reply is unreadable.
        const QString path = file->path;
        std::function<CategoryLists<T>(XtreamParseContext&)> job = [file = std::move(*file),
                                                                    parse](XtreamParseContext& context) {
            return parse(context, storedReplyText(file.path));
        };
        auto parsing = parseReply<CategoryLists<T>>(path, step.action, std::move(job));
        CategoryLists<T> lists = co_await std::move(parsing);
        logI(QStringLiteral("IsolateLogic [%1]: Parsed %2 successfully (%3 total).")
                 .arg(_name, step.label)
                 .arg(countItems(lists)));
        co_return lists;
    } catch (...) {
        // Swallowed like a failed download. An awaited readItems therefore yields none instead of
        // throwing, which lets xtream() await several parses in a row without one failure losing
        // the others.
        logStepError(step);
    }
    co_return std::nullopt;
}

// Decodes the details, picks the path for the source's type and hands over. Details that do not
// decode and types that fit no path give a failure record, not an exception.
QCoro::Task<CatalogueRecord> SourceTask::run(glaze::ValueMap value)
{
    ProviderDetails source;
    enum class Kind { xtream, m3u, hdhomerun, unknown } kind = Kind::unknown;
    try {
        source = ProviderDetails::fromJson(glaze::valueToJson(glaze::Value(std::move(value))));
        // The tests run in this order and the first match wins, so details that pass both isXtream
        // and isM3uProvider are treated as Xtream. A tuner that still awaits its device also goes
        // to hdhomerun(), which handles the empty device id.
        kind = source.isXtream()                                        ? Kind::xtream
               : source.isM3uProvider()                                 ? Kind::m3u
               : source.isHdHomeRun() || source.isTunerAwaitingDevice() ? Kind::hdhomerun
                                                                        : Kind::unknown;
    } catch (...) {
        co_return failedRecord(QStringLiteral("Provider setup/type error: "));
    }
    if (kind == Kind::unknown)
        co_return CatalogueRecord::failure(
            AppError{QStringLiteral("Unknown or misconfigured provider type"), ErrorKind::other});
    // Only the chosen branch of the conditional is evaluated, so `source` is moved from once.
    auto task = kind == Kind::xtream ? xtream(std::move(source))
                : kind == Kind::m3u  ? m3u(std::move(source))
                                     : hdhomerun(std::move(source));
    co_return co_await std::move(task);
}

// The live categories are required: if they fail, the whole source fails. Each later list may fail
// on its own and is then left out. The order is live categories, channels, movie categories,
// movies, series categories, series, with one download at a time and parses running in between.
QCoro::Task<CatalogueRecord> SourceTask::xtream(ProviderDetails source)
{
    const QString liveFilterLabel = QStringLiteral("adult live categories");
    CatalogueRecord record;
    try {
        auto task = categories(&XStreamUtils::getLiveCategoriesFile, CategoryKind::live, source,
                               QStringLiteral("get_live_categories"), QStringLiteral("Live Categories"));
        // Set from here on, which is why the categories-only branch may dereference record.cats
        // without a check.
        record.cats = co_await std::move(task);
    } catch (...) {
        co_return failedRecord(QStringLiteral("Get/Parse Live Cats error: "));
    }
    // Categories-only mode leaves the channels out (not empty), so that what is stored for them stays.
    if (_request.categoriesOnly) {
        // There are no items to settle in this mode, so the adult filter is applied to the
        // categories directly instead of through settlePart.
        if (source.adultFilter)
            filterAdultCategories(_ctx.logger, _ctx.categoryNames, _name, *record.cats, CategoryKind::live,
                                  liveFilterLabel);
        co_return record;
    }

    // Downloads go one at a time (panels count connections per account); each list's parse runs off this thread
    // while the next list downloads.
    const ItemStep channelsStep{&XStreamUtils::getLiveChannelsFile, QStringLiteral("get_live_streams"),
                                QStringLiteral("Live Channels"), QStringLiteral("adult live channels"),
                                QStringLiteral("Error getting/parsing Live Channels")};
    auto channelsDownload = fetchItems(channelsStep, source);
    // The download is awaited before anything else is requested; this is what keeps the downloads
    // one at a time.
    std::optional<CachedFileInfo> channelsFile = co_await std::move(channelsDownload);
    const bool channelsArrived = channelsFile.has_value();
    // A QCoro task starts running when it is called, not when it is awaited. The parse is
    // therefore under way from this line, and the await further down just collects its result.
    auto channelsParse = readItems<XChannel>(channelsStep, std::move(channelsFile), &XStreamUtils::parseLiveChannels);
    // Works on record.chans, so it must run after the parse result has been stored there. Both
    // exits below call it, each right after that await.
    const auto settleChannels = [&] {
        settlePart(source, CategoryKind::live, liveFilterLabel, channelsStep, record.cats, record.chans);
    };
    // Without a channels file there is no point in asking for movies and series. The parse task is
    // still awaited, and gives none at once when the file is missing. record.vod stays unset on
    // this path, so nothing stored for movies or series is replaced.
    if (!channelsArrived || !source.vodEnabled) {
        record.chans = co_await std::move(channelsParse);
        settleChannels();
        logI(QStringLiteral("IsolateLogic: Processed XStream data for %1").arg(_name));
        co_return record;
    }

    logI(QStringLiteral("IsolateLogic [%1]: Processing VOD/Series...").arg(_name));
    VodRecord vod;
    auto movieCategories = categoriesIfAny(&XStreamUtils::getVodCategoriesFile, CategoryKind::movie, source,
                                           QStringLiteral("get_vod_categories"), QStringLiteral("VOD Categories"),
                                           QStringLiteral("VOD Cats"));
    // Downloaded and parsed in full before the movie list is requested, while the channels may
    // still be parsing. None here does not stop the movies themselves.
    vod.cats = co_await std::move(movieCategories);
    const ItemStep moviesStep{&XStreamUtils::getVodStreamsFile, QStringLiteral("get_vod_streams"),
                              QStringLiteral("VOD Streams"), QStringLiteral("adult VOD streams"),
                              QStringLiteral("Error VOD Streams")};
    auto moviesDownload = fetchItems(moviesStep, source);
    // The movie file is fetched before it is known whether the channels could be read. If they
    // could not, the file is dropped unparsed and no series request is made.
    std::optional<CachedFileInfo> moviesFile = co_await std::move(moviesDownload);

    // Failed channels stay out of the record, and the movies with them: a failed step must not empty them.
    record.chans = co_await std::move(channelsParse);
    // Called even when the channels are none, so that the live categories are settled in that case
    // too.
    settleChannels();
    if (record.chans) {
        // Started now and awaited after the series downloads, so the movies are parsed while the
        // series categories and the series list come in.
        auto moviesParse = readItems<XStream>(moviesStep, std::move(moviesFile), &XStreamUtils::parseVodStreams);
        auto seriesCategories = categoriesIfAny(&XStreamUtils::getSeriesCategoriesFile, CategoryKind::series, source,
                                                QStringLiteral("get_series_categories"),
                                                QStringLiteral("Series Categories"), QStringLiteral("Series Cats"));
        vod.seriesCats = co_await std::move(seriesCategories);
        const ItemStep seriesStep{&XStreamUtils::getSeriesStreamsFile, QStringLiteral("get_series"),
                                  QStringLiteral("Series Streams"), QStringLiteral("adult Series streams"),
                                  QStringLiteral("Error Series Streams")};
        auto seriesDownload = fetchItems(seriesStep, source);
        std::optional<CachedFileInfo> seriesFile = co_await std::move(seriesDownload);
        const QString providerName = _name;
        // Holds the name by value, since the parser runs off this thread and should not reach back
        // into this object.
        ItemParser<XSeriesInfo> parseSeries = [providerName](XtreamParseContext& context, const QByteArray& reply) {
            return XStreamUtils::parseSeriesStreams(context, reply, providerName);
        };
        auto seriesParse = readItems<XSeriesInfo>(seriesStep, std::move(seriesFile), std::move(parseSeries));
        // Both parses must be collected before the two settlePart calls below, which take each
        // kind's categories together with its items.
        vod.streams = co_await std::move(moviesParse);
        vod.seriesStreams = co_await std::move(seriesParse);
        settlePart(source, CategoryKind::movie, QStringLiteral("adult VOD categories"), moviesStep, vod.cats,
                   vod.streams);
        settlePart(source, CategoryKind::series, QStringLiteral("adult Series categories"), seriesStep, vod.seriesCats,
                   vod.seriesStreams);
        // Moved in once both kinds are settled. record.vod is set even if some of its four parts
        // are none; those parts stay unset inside it.
        record.vod = std::move(vod);
    }
    logI(QStringLiteral("IsolateLogic: Processed XStream data for %1").arg(_name));
    co_return record;
}

// Downloads the playlist through the HTTP cache, parses the cached file and takes over its
// categories and channels. Every failure, from the download to a refused playlist, reaches the one
// catch block at the end, which hides the address and returns a failure record.
QCoro::Task<CatalogueRecord> SourceTask::m3u(ProviderDetails source)
{
    logI(QStringLiteral("IsolateLogic [%1]: Processing M3U provider...").arg(_name));
    try {
        const QString url = source.m3uUrl;
        simple_http_cache::HttpCache& cache = _ctx.httpCache;
        // A playlist address often carries a token in its path: it is hidden whole in every line and error text.
        // The playlist is read from the cached file a chunk at a time: a large one is never held whole.
        std::function<QCoro::Task<simple_http_cache::CachedFileInfo>()> attempt = [&cache, url]() {
            // Called afresh for each attempt. The lambda holds the address by value and the cache
            // by reference, which the context keeps alive.
            return cache.downloadWithCachePath(url, {}, simple_http_cache::AddressShown::hidden);
        };
        auto task = retryWithBackoff<simple_http_cache::CachedFileInfo>(
            _ctx.logger, _ctx.clock, QStringLiteral("m3u download for %1").arg(_name), std::move(attempt));
        const QString path = (co_await std::move(task)).path;
        bool refused = false;
        m3u::PlaylistRecords parsed;
        try {
            // A plain call, not a job: the playlist is parsed on this thread and the coroutine
            // does not suspend meanwhile.
            parsed = isolates::_parseM3uFile(_ctx.logger, path, _name, &refused);
        } catch (const m3u::PlaylistFileError& error) {
            // A body that is not text must not be served as fresh for its lifetime.
            cache.forget(url);
            // Bad text is reported through the cache's own error, with the address hidden. Other
            // playlist errors go on unchanged; in both cases the cache entry is already forgotten.
            if (error.notUtf8())
                throw simple_http_cache::HttpCache::notUtf8Error(url, simple_http_cache::AddressShown::hidden);
            throw;
        }
        if (refused) {
            // Like an unreadable list reply: the stand-in category must not replace the stored lists.
            cache.forget(url);
            throw ClassifiedError(ErrorKind::badReply, QStringLiteral("the playlist could not be read"));
        }
        CatalogueRecord record;
        record.cats = std::move(parsed.cats);
        record.chans = std::move(parsed.chans);
        logI(QStringLiteral("IsolateLogic: Processed M3U data for %1").arg(_name));
        co_return record;
    } catch (...) {
        // Hidden first, because this text goes both to the log and into the record's error. The
        // kind is still worked out from the original exception.
        const QString error = hideAddress(glaze::describeException(std::current_exception()), source.m3uUrl);
        logI(QStringLiteral("IsolateLogic: Error processing M3U provider %1: %2").arg(_name, error));
        co_return CatalogueRecord::failure(
            classifyError(QStringLiteral("M3U Processing error: ") + error, std::current_exception()));
    }
}

QString SourceTask::checkedTunerAddress(const QString& deviceId, const QString& localIp) const
{
    QString reason;
    // `reason` is filled for the log line when the address is refused. What is returned is
    // QHostAddress's own spelling of the address, not the text that came in.
    const std::optional<QHostAddress> address = homerun::checkTunerAddress(localIp, _ctx.tunerEndpoints, &reason);
    if (!address) {
        logI(QStringLiteral("HDHomeRun device %1 counts as unknown: %2").arg(deviceId, reason));
        return {};
    }
    return address->toString();
}

// Finds the tuner's address without throwing for a failed lookup: a refused address, an unlisted
// device and a failed discovery all give "".
QCoro::Task<QString> SourceTask::resolveTunerAddress(QString deviceId)
{
    // A device in the map is settled here. If its entry is not a map or its address is refused,
    // the answer is "" and the discovery service is not asked.
    if (const glaze::Value* known = _request.hdhomerunMap.find(deviceId))
        co_return known->isMap() ? checkedTunerAddress(deviceId, (*known)[QStringLiteral("LocalIP")].toString())
                                 : QString();
    const QString url = _ctx.hdhomerunDiscoveryUrl;
    // Over plain HTTP anyone on the path could name any address as the tuner's.
    if (!QUrl(url).scheme().startsWith(u"https", Qt::CaseInsensitive)) {
        logI(QStringLiteral("HDHomeRun discovery service is not reached over HTTPS: device %1 counts as unknown")
                 .arg(deviceId));
        co_return QString();
    }
    try {
        FileCacheManager& fresh = _ctx.freshFiles;
        std::function<QCoro::Task<QString>()> attempt = [&fresh, url]() {
            return fresh.getFileAsString(url);
        };
        auto task = retryWithBackoff<QString>(_ctx.logger, _ctx.clock, QStringLiteral("hdhomerun discover api"),
                                              std::move(attempt));
        const QString body = co_await std::move(task);
        // Parsed outside the retry wrapper, so an answer that is not JSON goes straight to the
        // catch block instead of being downloaded again.
        const Json devices = parseOutsideJson(utf8(body));
        if (!devices.is_array())
            throw std::runtime_error("discovery answer is not a list");
        for (const Json& device : devices) {
            // The order of the tests matters: the key is looked up only on an object that is known
            // to contain it. Entries of another shape are passed over, so one odd entry does not
            // spoil the list.
            if (!device.is_object() || !device.contains("DeviceID") || device["DeviceID"] != utf8(deviceId))
                continue;
            // The conditional yields a temporary, which the const reference keeps alive. A missing
            // or non-text address becomes "" below and goes through the same check as a real one.
            const Json& ip = device.contains("LocalIP") ? device["LocalIP"] : Json();
            const QString address =
                checkedTunerAddress(deviceId, ip.is_string() ? qs(ip.get<std::string>()) : QString());
            // The first entry with this id decides. If its address is refused, later entries with
            // the same id are not tried.
            if (address.isEmpty())
                co_return QString();
            glaze::ValueMap update{{QStringLiteral("deviceId"), deviceId}};
            update.insert(QStringLiteral("deviceInfo"), glaze::valueFromJson(device));
            // Sent only after the address passed the check, so the device map is not updated with
            // a device that this fetch itself refused.
            _ctx.send(glaze::ValueMap{{catalogue_protocol::kUpdateHdhomerunMap, std::move(update)}});
            co_return address;
        }
    } catch (...) {
        logI(QStringLiteral("HDHomeRun discovery fallback failed in isolate for %1: %2")
                 .arg(_name, glaze::describeException(std::current_exception())));
    }
    co_return QString();
}

// Builds a record with the one tuner category and, when a lineup was read, its channels under that
// category's id. chans stays unset in every other successful case, so the stored channels are
// kept.
QCoro::Task<CatalogueRecord> SourceTask::hdhomerun(ProviderDetails source)
{
    logI(QStringLiteral("IsolateLogic [%1]: Processing HDHomerun provider...").arg(_name));
    try {
        CatalogueRecord record;
        record.cats.emplace();
        const XCategory category = homerun::tunerCategory();
        record.cats->insertOrAssign(category.categoryId, category);
        // A source without a device is not an error: the record succeeds with its category alone,
        // and no network request is made.
        if (source.hdhomerunId.isEmpty()) {
            logI(QStringLiteral("IsolateLogic [%1]: no HDHomeRun device found for this source yet; saving it again "
                                "under Edit looks for it on the network.")
                     .arg(_name));
            co_return record;
        }
        auto resolving = resolveTunerAddress(source.hdhomerunId);
        const QString address = co_await std::move(resolving);
        // An unresolved address is logged and skipped, not raised, so the record still succeeds
        // without channels.
        if (address.isEmpty()) {
            logI(QStringLiteral(
                     "⚠️  Unable to resolve IP for HDHomeRun device %1. Skipping channel load in isolate.")
                     .arg(source.hdhomerunId));
        } else {
            // Asked once, without the retry wrapper and not through the HTTP cache, under the
            // ceiling for small replies.
            auto fetching =
                fetchReply(_ctx.network,
                           makeCacheRequest(
                               _ctx.tunerEndpoints.httpUrl(QHostAddress(address), QStringLiteral("/lineup.json")), {}),
                           _ctx.ceilings.smallReply);
            const FetchedReply reply = co_await std::move(fetching);
            // No answer at all fails the source. An answer with another status, such as 404, skips
            // the block below instead: the record succeeds, chans stays unset and the log shows 0
            // channels.
            if (!reply.reachedServer())
                throw ClassifiedError(ErrorKind::network, reply.networkError);
            if (reply.status == 200) {
                // The text is checked before the JSON, so bad encoding and a wrong shape get
                // separate messages. Both are raised as badReply and end in the catch block below.
                const std::optional<QString> text = decodeUtf8Strict(reply.body);
                if (!text)
                    throw ClassifiedError(ErrorKind::badReply, QStringLiteral("lineup is not valid UTF-8"));
                const std::optional<Json> lineup = tryParseOutsideJson(utf8(*text));
                if (!lineup || !lineup->is_array())
                    throw ClassifiedError(ErrorKind::badReply, QStringLiteral("lineup is not a list"));
                std::vector<XChannel> channels = homerun::tunerLineupChannels(
                    *lineup, homerun::TunerReach{source.hdhomerunId, QHostAddress(address), _ctx.tunerEndpoints});
                // Only a lineup that was read replaces the stored channels; an unreachable tuner leaves them out.
                record.chans.emplace();
                record.chans->insertOrAssign(category.categoryId, std::move(channels));
            }
        }
        // Zero stands both for a lineup that was read and is empty and for one that was not
        // loaded; the record keeps them apart by whether chans is set.
        const qsizetype count = record.chans ? countItems(*record.chans) : 0;
        logI(QStringLiteral("IsolateLogic: Processed HDHomerun data for %1 (channels: %2)").arg(_name).arg(count));
        co_return record;
    } catch (...) {
        const QString error = glaze::describeException(std::current_exception());
        logI(QStringLiteral("IsolateLogic: Error processing HDHomerun provider %1: %2").arg(_name, error));
        co_return CatalogueRecord::failure(
            classifyError(QStringLiteral("HDHomerun processing error: ") + error, std::current_exception()));
    }
}

}  // namespace

// A coroutine itself, so that the SourceTask lives in its frame until run() is done; returning
// run()'s task directly would destroy the object while the task still uses it. The caller keeps
// `ctx` and `request` alive until the returned task has finished.
QCoro::Task<CatalogueRecord> fetchSource(SourceFetchContext& ctx, const SourceFetchRequest& request, QString name,
                                         glaze::ValueMap details)
{
    SourceTask source(ctx, request, std::move(name));
    auto task = source.run(std::move(details));
    co_return co_await std::move(task);
}

}  // namespace korvid
