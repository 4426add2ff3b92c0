#pragma once

#include <QtGlobal>

namespace korvid::vod_proxy {

// How the proxy treats an origin's answers. Only 2xx is ever a body to use or to cache; an error page must never
// become a chunk, and a lasting refusal must not turn into a storm of requests.
inline constexpr int kMaxAttempts = 4;         // one fetch: the first try and three retries
inline constexpr int kMaxOriginRefreshes = 2;  // 401/403/410 ask for a fresh address at most this often per fetch

[[nodiscard]] bool isSuccessStatus(int status);
// Worth another attempt after a back-off: a timed-out or throttled request and server-side failures.
[[nodiscard]] bool isRetryableStatus(int status);
// The address or its token has expired: ask the origin provider again before repeating.
[[nodiscard]] bool needsOriginRefresh(int status);

// The wait before retry n (from 0): 300, 600, 1200 ms ... each scaled by jitter, a factor in [0.5, 1.5).
[[nodiscard]] int backoffMs(int retry, double jitter);

}  // namespace korvid::vod_proxy
