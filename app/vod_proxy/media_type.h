#pragma once

#include <QString>

namespace korvid::vod_proxy {

// "hls" for addresses of HLS playlists, DASH manifests and Plex transcodes (which answer with a playlist),
// "mp4" for everything else: the lower-cased address or its path holds ".m3u8", ".mpd", "/dash/",
// "/transcode/universal/", "protocol=hls" or "protocol%3dhls". An address that does not parse is judged on its text.
[[nodiscard]] QString inferMediaType(const QString& url);

// True for a DASH manifest's address (".mpd" or "/dash/" in the lower-cased address or its path). The proxy rewrites
// HLS playlists only; such a manifest plays from its origin.
[[nodiscard]] bool isDashManifest(const QString& url);

}  // namespace korvid::vod_proxy
