/*
 * Fetches a provider's replies through the HTTP cache and hands back the cached file's details,
 * not the content. Each public method picks an action or a detail address and a log text; all of
 * them end in fetchAddress(), which logs the masked address and starts the download. List replies
 * and single-item details are marked with different download kinds. The context is held by
 * reference, so it must outlive the returned task.
 */
#include "app/sources/xstream_utils.h"

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"

namespace korvid {

namespace {

using simple_http_cache::CachedFileInfo;

// One member of the download family: log the masked address, then fetch it through the HTTP cache.
QCoro::Task<CachedFileInfo> fetchAddress(XtreamFetchContext& ctx, QString url, DownloadKind kind, QString logText)
{
    // Callers pass a text that ends in "(URL: ", and the bracket is closed here. The address holds
    // the user name and password, so it is masked for the log while the real one goes to the
    // download.
    ctx.logger.logI(logText + maskCredentials(url) + u')');
    co_return co_await ctx.httpCache.downloadWithCachePath(url, ctx.headers, simple_http_cache::AddressShown::masked,
                                                           kind);
}

// A list reply of the action.
QCoro::Task<CachedFileInfo> fetchReply(XtreamFetchContext& ctx, const ProviderDetails& source, const QString& action,
                                       QString logText)
{
    // Not a coroutine: the address is built before this returns, and fetchAddress() takes it by
    // value. The reference to the source therefore need not outlive the call.
    return fetchAddress(ctx, XStreamUtils::getBaseURL(source, action), DownloadKind::list, std::move(logText));
}

}  // namespace

// The source copy ends when this returns, which is fine because the task holds only the finished
// address. The other list methods work the same way.
QCoro::Task<CachedFileInfo> XStreamUtils::getLiveCategoriesFile(XtreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, source, QStringLiteral("get_live_categories"),
                      QStringLiteral("Fetching XStream live categories (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getLiveChannelsFile(XtreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, source, QStringLiteral("get_live_streams"),
                      QStringLiteral("Fetching XStream live streams (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getVodCategoriesFile(XtreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, source, QStringLiteral("get_vod_categories"),
                      QStringLiteral("Fetching XStream VOD categories (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getVodStreamsFile(XtreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, source, QStringLiteral("get_vod_streams"),
                      QStringLiteral("Fetching XStream VOD streams (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getSeriesCategoriesFile(XtreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, source, QStringLiteral("get_series_categories"),
                      QStringLiteral("Fetching XStream series categories (URL: "));
}

// The action is "get_series", without "streams" in its name, and has to agree with the one in
// getListURLs().
QCoro::Task<CachedFileInfo> XStreamUtils::getSeriesStreamsFile(XtreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, source, QStringLiteral("get_series"),
                      QStringLiteral("Fetching XStream series streams (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getSeriesInfoFile(XtreamFetchContext& ctx, ProviderDetails source,
                                                            QString seriesId)
{
    // One series, not a list, hence the small-reply kind; the id is part of the address, so each
    // series has an address of its own.
    return fetchAddress(ctx, XStreamUtils::getSeriesInfoURL(source, seriesId), DownloadKind::smallReply,
                        QStringLiteral("Fetching XStream series info (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getVodInfoFile(XtreamFetchContext& ctx, ProviderDetails source, QString vodId)
{
    // As for a series, with the movie's id in the address.
    return fetchAddress(ctx, XStreamUtils::getVodInfoURL(source, vodId), DownloadKind::smallReply,
                        QStringLiteral("Fetching XStream VOD info (URL: "));
}

}  // namespace korvid
