/*
 * Sorts HTTP statuses by how a fetch should react and computes the wait between tries.
 */
#include "app/vod_proxy/upstream_policy.h"

#include <algorithm>
#include <cmath>

namespace korvid::vod_proxy {

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

bool isRetryableStatus(int status)
{
    return status == 408 || status == 429 || (status >= 500 && status < 600);
}

bool needsOriginRefresh(int status)
{
    return status == 401 || status == 403 || status == 410;
}

int backoffMs(int retry, double jitter)
{
    // The clamp bounds the shift, so base stays within 300 to 307200 ms; retry 2 with jitter 0.5
    // waits 600 ms.
    const int base = 300 << std::clamp(retry, 0, 10);
    return static_cast<int>(std::lround(base * std::clamp(jitter, 0.5, 1.5)));
}

}  // namespace korvid::vod_proxy
