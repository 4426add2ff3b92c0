/*
 * Creates players on the shared engine and supplies the option list and cache time for media.
 * Making a player also changes engine-wide settings: the user agent each time, the log sinks only
 * when there are some to install.
 */
#include "host/player/native_vlc_factory.h"

#include "host/player/video_frame_buffer.h"

#include <algorithm>

namespace korvid::host::NativeVLCFactory {

std::unique_ptr<VlcPlayer> makeMediaPlayer(const QString& userAgent, bool addConsoleLogger,
                                           const VlcEngine::SinkList& additionalLoggers,
                                           const std::function<void(VlcEngine&)>& configureLibrary)
{
    VlcEngine& engine = VlcEngine::instance();
    engine.setUserAgent(QStringLiteral("Korvid"), userAgent);
    // Runs after the user agent is set, so the callback can still override it, and before the
    // player is constructed.
    if (configureLibrary)
        configureLibrary(engine);
    auto player = std::make_unique<VlcPlayer>(std::make_shared<VideoFrameBuffer>());
    VlcEngine::SinkList sinks;
    if (addConsoleLogger)
        sinks.push_back(std::make_shared<VlcConsoleLogSink>(VlcLogLevel::Information));
    sinks.insert(sinks.end(), additionalLoggers.begin(), additionalLoggers.end());
    // An empty list would replace the sinks an earlier call installed, so it is not passed on.
    if (!sinks.empty())
        engine.setLogSinks(std::move(sinks));
    return player;
}

MediaOptions getOptimalMediaOptions(const QString& userAgent, int networkCacheMs)
{
    // The cache time is written as given, in milliseconds; callers limit it with
    // networkCacheMsFor() first. Late frames are dropped or skipped, which favours keeping up with
    // the stream over showing every picture.
    return {
        {QStringLiteral("http-reconnect"), {}},
        {QStringLiteral("network-caching"), QString::number(networkCacheMs)},
        {QStringLiteral("no-http-continuous"), {}},
        // libVLC 3's HTTP access reads its agent from this name.
        {QStringLiteral("http-user-agent"), userAgent},
        // Credentials libVLC is asked for stay in memory, never in a file.
        {QStringLiteral("keystore"), QStringLiteral("memory")},
        {QStringLiteral("avcodec-hw"), QStringLiteral("none")},
        {QStringLiteral("threads"), QStringLiteral("0")},
        {QStringLiteral("avcodec-fast"), {}},
        {QStringLiteral("drop-late-frames"), {}},
        {QStringLiteral("skip-frames"), {}},
        {QStringLiteral("no-video-title-show"), {}},
        {QStringLiteral("intf"), QStringLiteral("dummy")},
        {QStringLiteral("no-osd"), {}},
        // Frames go to memory callbacks and from there to the video view.
        {QStringLiteral("vout"), QStringLiteral("vmem")},
        {QStringLiteral("avcodec-threads"), QStringLiteral("0")},
        {QStringLiteral("input-timeshift-granularity"), QStringLiteral("1000")},
        {QStringLiteral("no-input-fast-seek"), {}},
    };
}

int networkCacheMsFor(std::optional<std::int64_t> requested)
{
    if (!requested)
        return kDefaultNetworkCacheMs;
    // Limited while still 64 bits wide, so the narrowing cannot overflow: 5,000,000,000 becomes
    // 60,000, and 0 or a negative request becomes 100.
    return static_cast<int>(std::clamp<std::int64_t>(*requested, kMinNetworkCacheMs, kMaxNetworkCacheMs));
}

}  // namespace korvid::host::NativeVLCFactory
