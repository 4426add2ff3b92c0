#pragma once

#include "host/player/vlc_engine.h"
#include "host/player/vlc_player.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvid::host {

// The one place where the host makes players and decides the options every media opens with. Stateless; the
// engine it configures is the process-wide one (the last caller's user agent and log sinks win).
namespace NativeVLCFactory {

inline constexpr int kDefaultNetworkCacheMs = 5000;
inline constexpr int kMinNetworkCacheMs = 100;
inline constexpr int kMaxNetworkCacheMs = 60000;

// A new player decoding into a new frame buffer. With addConsoleLogger, the engine's sinks become a console
// sink at information level followed by additionalLoggers; with no sink at all they are left as they are.
std::unique_ptr<VlcPlayer> makeMediaPlayer(const QString& userAgent, bool addConsoleLogger,
                                           const VlcEngine::SinkList& additionalLoggers = {},
                                           const std::function<void(VlcEngine&)>& configureLibrary = {});

// The options of every media: 17 entries. Decoding is in software because the frames are handed over in
// memory, which a GPU-surface decoder cannot do.
MediaOptions getOptimalMediaOptions(const QString& userAgent, int networkCacheMs);

// The network caching a media gets: the app's request limited to 100..60,000 ms, 5,000 ms when it sent none.
int networkCacheMsFor(std::optional<std::int64_t> requested);

}  // namespace NativeVLCFactory

}  // namespace korvid::host
