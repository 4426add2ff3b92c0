#include "app/sources/xstream_utils.h"

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/sources/uri_component.h"

namespace korvid {

namespace {

using simple_http_cache::CachedFileInfo;

// One member of the download family: log the masked address, then fetch it through the HTTP cache. A reply about
// one item (with `extra`) is a small one; the others are lists.
QCoro::Task<CachedFileInfo> fetchReply(XStreamFetchContext& ctx, ProviderDetails source, QString action, QString extra,
                                       QString logText)
{
    const QString url = XStreamUtils::getBaseURL(source, action) + extra;
    ctx.logger.logI(logText + maskCredentials(url) + u')');
    const DownloadKind kind = extra.isEmpty() ? DownloadKind::list : DownloadKind::smallReply;
    co_return co_await ctx.httpCache.downloadWithCachePath(url, ctx.headers, simple_http_cache::AddressShown::masked,
                                                           kind);
}

QString idParameter(const QString& name, const QString& id)
{
    return u'&' + name + u'=' + encodeUriComponent(id);
}

}  // namespace

QCoro::Task<CachedFileInfo> XStreamUtils::getLiveCategoriesFile(XStreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_live_categories"), {},
                      QStringLiteral("Fetching XStream live categories (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getLiveChannelsFile(XStreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_live_streams"), {},
                      QStringLiteral("Fetching XStream live streams (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getVodCategoriesFile(XStreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_vod_categories"), {},
                      QStringLiteral("Fetching XStream VOD categories (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getVodStreamsFile(XStreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_vod_streams"), {},
                      QStringLiteral("Fetching XStream VOD streams (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getSeriesCategoriesFile(XStreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_series_categories"), {},
                      QStringLiteral("Fetching XStream series categories (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getSeriesStreamsFile(XStreamFetchContext& ctx, ProviderDetails source)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_series"), {},
                      QStringLiteral("Fetching XStream series streams (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getSeriesInfoFile(XStreamFetchContext& ctx, ProviderDetails source,
                                                            QString seriesId)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_series_info"),
                      idParameter(QStringLiteral("series_id"), seriesId),
                      QStringLiteral("Fetching XStream series info (URL: "));
}

QCoro::Task<CachedFileInfo> XStreamUtils::getVodInfoFile(XStreamFetchContext& ctx, ProviderDetails source,
                                                         QString vodId)
{
    return fetchReply(ctx, std::move(source), QStringLiteral("get_vod_info"),
                      idParameter(QStringLiteral("vod_id"), vodId), QStringLiteral("Fetching XStream VOD info (URL: "));
}

}  // namespace korvid
