#pragma once

#include "app/caches/file_cache_manager.h"
#include "app/caches/http_cache.h"
#include "app/caches/http_headers.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/records/x_vod_info.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {

class CategoryNameCache;
class Logger;
struct ProviderDetails;

// What the downloads of one thread use: its logger, its HTTP cache and the request headers of source requests
// (the window's default headers: the user agent). Touched only by the thread that owns them.
struct XtreamFetchContext {
    const Logger& logger;
    simple_http_cache::HttpCache& httpCache;
    HttpHeaders headers;
};

// What the account test uses: the thread's always-fresh store (the account request is never served from a
// cache) with the default request headers, and the clock that says whether the account has expired.
struct XtreamAccountContext {
    const Logger& logger;
    NoCachePlainManager& noCache;
    HttpHeaders headers;
    const glaze::Clock& clock;
};

// What the parsers use of the thread they run on: its logger, its category-name cache, and the catalogue's
// lookup of a category id by display name (globals' getCategoryIdByName on the GUI thread; a worker, whose
// catalogue is empty, passes nothing).
struct XtreamParseContext {
    const Logger& logger;
    CategoryNameCache& categoryNames;
    std::function<QString(const QString& providerName, const QString& categoryName)> categoryIdByName = {};
    // Set by the list parsers when the reply as a whole could not be read (not JSON, nested too deep, not the
    // expected shape): their result is then only a stand-in (the default category, or nothing), which must not
    // replace what is stored.
    bool replyUnreadable = false;
};

// The argument of the category and series file wrappers: a path alone, or a path with its source name.
struct XtreamReplyFile {
    QString path;
    QString providerName;
};

// A stream address, or why none can be given.
struct StreamUrl {
    QString url;    // empty when refused
    QString error;  // the reason, for the user

    bool ok() const { return error.isEmpty(); }
    bool operator==(const StreamUrl&) const = default;
};

template <typename T>
using XCategoryLists = OrderedMap<QString, std::vector<T>>;  // category id -> items, in reply order

// The client of one Xtream Codes server: its addresses, its downloads, the account test and the parsers of its
// replies. Stateless: every function may run on any thread with that thread's contexts.
class XStreamUtils {
public:
    // --- addresses (pure; the same source always gives byte-identical addresses: they key the caches) ---
    static QString _normalizeBaseUrl(const QString& url);
    static QString getBaseURL(const ProviderDetails& source, const QString& action);
    static QString getXMLTVURL(const ProviderDetails& source);
    // The addresses of one movie's and one series' detail reply.
    static QString getVodInfoURL(const ProviderDetails& source, const QString& vodId);
    static QString getSeriesInfoURL(const ProviderDetails& source, const QString& seriesId);
    // The addresses of the account and of every list the catalogue reads, whose replies the HTTP cache keeps.
    static QStringList getListURLs(const ProviderDetails& source);
    // kind: "live", "movie" or "series".
    static QString getStreamURLBase(const ProviderDetails& source, const QString& kind);
    // The playable address of a movie or episode: its own link, else the stream base with the id and extension
    // (both percent-encoded). Refused when the address's scheme is not one the player may open.
    static StreamUrl buildStreamUrl(const ProviderDetails& source, const XStream& item);

    // --- downloads through the HTTP cache (throw CacheError; log the masked address first) ---
    static QCoro::Task<simple_http_cache::CachedFileInfo> getLiveCategoriesFile(XtreamFetchContext& ctx,
                                                                                ProviderDetails source);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getLiveChannelsFile(XtreamFetchContext& ctx,
                                                                              ProviderDetails source);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getVodCategoriesFile(XtreamFetchContext& ctx,
                                                                               ProviderDetails source);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getVodStreamsFile(XtreamFetchContext& ctx,
                                                                            ProviderDetails source);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getSeriesCategoriesFile(XtreamFetchContext& ctx,
                                                                                  ProviderDetails source);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getSeriesStreamsFile(XtreamFetchContext& ctx,
                                                                               ProviderDetails source);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getSeriesInfoFile(XtreamFetchContext& ctx,
                                                                            ProviderDetails source, QString seriesId);
    static QCoro::Task<simple_http_cache::CachedFileInfo> getVodInfoFile(XtreamFetchContext& ctx,
                                                                         ProviderDetails source, QString vodId);

    // --- account test ---
    // The decoded account reply, or {"caught_error": <masked failure text>}. Never throws.
    static QCoro::Task<Json> getProviderBasics(XtreamAccountContext& ctx, ProviderDetails source);
    // The empty text when the account works (signed in, active, not expired), else a message for the user.
    static QCoro::Task<QString> testProviderWorking(XtreamAccountContext& ctx, ProviderDetails source);

    // --- parsers (synchronous: callers run them in a background computation). A reply is the body's UTF-8 bytes.
    // They never throw for bad data: broken elements are logged and skipped. The file wrappers read a cached body
    // (gunzipped when it carries the gzip mark) and throw only when the file cannot be read. ---
    // A category list is of one kind: its names are read from and fed to that kind's names in the name cache.
    static OrderedMap<QString, XCategory> parseCategoriesFromFile(XtreamParseContext& ctx, const XtreamReplyFile& file,
                                                                  CategoryKind kind = CategoryKind::live);
    static OrderedMap<QString, XCategory> parseCategories(XtreamParseContext& ctx, const QByteArray& reply,
                                                          const QString& providerName = {},
                                                          CategoryKind kind = CategoryKind::live);
    static XCategoryLists<XChannel> parseLiveChannelsFromFile(XtreamParseContext& ctx, const QString& path);
    static XCategoryLists<XChannel> parseLiveChannels(XtreamParseContext& ctx, const QByteArray& reply);
    static XCategoryLists<XStream> parseVodStreamsFromFile(XtreamParseContext& ctx, const QString& path);
    static XCategoryLists<XStream> parseVodStreams(XtreamParseContext& ctx, const QByteArray& reply);
    static XCategoryLists<XSeriesInfo> parseSeriesStreamsFromFile(XtreamParseContext& ctx, const XtreamReplyFile& file);
    static XCategoryLists<XSeriesInfo> parseSeriesStreams(XtreamParseContext& ctx, const QByteArray& reply,
                                                          const QString& providerName = {});
    static std::optional<XSeries> parseSeriesInfoFromFile(XtreamParseContext& ctx, const QString& path);
    static std::optional<XSeries> parseSeriesInfo(XtreamParseContext& ctx, const QByteArray& reply);
    static std::optional<XVodInfo> parseVodInfoFromFile(XtreamParseContext& ctx, const QString& path);
    static std::optional<XVodInfo> parseVodInfo(XtreamParseContext& ctx, const QByteArray& reply);
};

}  // namespace korvid
