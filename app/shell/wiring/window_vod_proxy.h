#pragma once

#include "app/playback/local_vod_proxy.h"
#include "app/vod_proxy/vod_proxy_manager.h"

#include <memory>

namespace glaze {
class PluginRegistry;
}

namespace korvid {
class Logger;
}

namespace korvid::shell {

// The window's local VOD proxy as playback sees it: the proxy manager, its lines written to the window's log
// (masked, context "LOCAL_PROXY") and its failures also shown as a toast.
class WindowVodProxy final : public playback::LocalVodProxy {
public:
    WindowVodProxy(vod_proxy::ProxyConfig config, const Logger& logger);

    QCoro::Task<std::optional<playback::LocalProxyDescriptor>> prepareForPlayback(OrderedMap<QString, QString> headers,
                                                                                  QString mediaType, QString url,
                                                                                  qint64 resumePositionMs) override;
    void releaseMedia(const QString& mediaId) override;
    [[nodiscard]] std::optional<LocalProxyCacheSnapshot> cacheSnapshotFor(const QString& mediaId) const override;

private:
    std::unique_ptr<vod_proxy::VodProxyManager> _manager;
};

// The proxy settings of a window: the cache root under the app's cache folder, and its disk budget, which every
// window of the process shares.
[[nodiscard]] vod_proxy::ProxyConfig windowProxyConfig(glaze::PluginRegistry& plugins);

}  // namespace korvid::shell
