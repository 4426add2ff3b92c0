#pragma once

#include <QUrl>

namespace korvid::plex {

// The server's HLS transcode of a live stream: the same address with the path
// "/video/:/transcode/universal/start.m3u8" and "protocol" set to "hls", every other query pair kept. Playback
// control switches to it once when it retries a Plex live stream.
QUrl hlsFallbackAddress(const QUrl& streamUri);

}  // namespace korvid::plex
