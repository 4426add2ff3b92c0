/*
 * Ties the VOD proxy manager to a window's folders, log and playback interface. The configuration
 * is worked out first from the plugin registry, then moved into the manager, which does the work
 * behind the forwarding methods.
 */
#include "app/shell/wiring/window_vod_proxy.h"

#include "app/foundation/log/logger.h"
#include "glaze/directories.h"
#include "glaze/plugins/plugin_registry.h"

namespace korvid::shell {

vod_proxy::ProxyConfig windowProxyConfig(glaze::PluginRegistry& plugins)
{
    const glaze::StandardDirectories& directories = plugins.directories();
    vod_proxy::ProxyConfig config;
    // The cache root has to be settled before the budget, which is asked for by that folder and by
    // the size limit the config starts with.
    config.cacheRoot = vod_proxy::defaultCacheRoot(directories.cache(), directories.temporary());
    config.budget = plugins.folderBudget(config.cacheRoot, config.maxCacheBytes);
    return config;
}

// The sinks keep a reference to the logger, so it must outlive the manager; the context string is
// local and therefore copied into both.
WindowVodProxy::WindowVodProxy(vod_proxy::ProxyConfig config, const Logger& logger)
{
    const QString context = QStringLiteral("LOCAL_PROXY");
    vod_proxy::VodProxyManager::Sinks sinks{[&logger, context](const QString& line) { logger.logI(line, context); },
                                            [&logger, context](const QString& line) {
                                                logger.logE(line, context);
                                            }};
    _manager = std::make_unique<vod_proxy::VodProxyManager>(std::move(config), std::move(sinks));
}

// The strings and headers are taken by value and moved on, so the caller's own may go while the
// task is suspended. No descriptor comes back when the manager prepared none.
QCoro::Task<std::optional<playback::LocalProxyDescriptor>> WindowVodProxy::prepareForPlayback(
    OrderedMap<QString, QString> headers, QString mediaType, QString url, qint64 resumePositionMs)
{
    const std::optional<vod_proxy::MediaDescriptor> prepared = co_await _manager->prepareForPlayback(
        std::move(headers), std::move(mediaType), std::move(url), resumePositionMs);
    if (!prepared)
        co_return std::nullopt;
    // The values are matched by position, so their order must follow the fields of
    // LocalProxyDescriptor.
    co_return playback::LocalProxyDescriptor{prepared->mediaId,   prepared->localUrl, prepared->originalUrl,
                                             prepared->mediaType, prepared->host,     prepared->port,
                                             prepared->headers};
}

void WindowVodProxy::releaseMedia(const QString& mediaId)
{
    _manager->releaseMedia(mediaId);
}

std::optional<LocalProxyCacheSnapshot> WindowVodProxy::cacheSnapshotFor(const QString& mediaId) const
{
    return _manager->cacheSnapshotFor(mediaId);
}

}  // namespace korvid::shell
