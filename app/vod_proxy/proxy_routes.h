#pragma once

#include <QString>

#include <array>

namespace korvid::vod_proxy {

// The proxy's routes and what each answers when it has nothing for the request. The player only ever opens the
// addresses the proxy handed out; everything else gets these texts.
struct ProxyRoute {
    const char* prefix;
    const char* notFoundText;
};

inline constexpr std::array<ProxyRoute, 7> kProxyRoutes{{
    {"/hls/", "No HLS ctx"},
    {"/mp4hls/", "No MP4 ctx for HLS view"},
    {"/seg/", "No HLS ctx"},
    {"/key/", "No HLS ctx"},
    {"/sub/", "No ctx"},
    {"/mp4/", "No MP4 ctx"},
    {"/thumbnail/", "No ctx for thumbnail"},
}};

// The 404 text for a path no handler serves: its route's, else "Unknown path".
[[nodiscard]] QString notFoundTextFor(const QString& path);

// The body of an error reply: the upstream texts for an origin's refusal, the proxy's own for 416 and 504.
[[nodiscard]] QString errorReplyText(int status);
// The status that tells the player an origin fetch failed: the origin's own 4xx/5xx, else 502.
[[nodiscard]] int upstreamFailureStatus(int originStatus);

// Whether a request may be served at all: only GET and HEAD, only with the proxy's own Host (a page in a browser
// cannot reach it under another name). 0 when allowed, else the status to answer.
[[nodiscard]] int refusalStatusFor(const QString& method, const QString& host, int port);

}  // namespace korvid::vod_proxy
