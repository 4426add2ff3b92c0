#include "app/foundation/util/request_id.h"

#include <atomic>

namespace korvid {

namespace {
// Process-wide on purpose: uniqueness must hold across windows and workers.
std::atomic<std::int64_t> requestCounter{0};
}  // namespace

QString makeRequestId(std::int64_t nowMs)
{
    return QStringLiteral("request_%1_%2").arg(nowMs).arg(requestCounter.fetch_add(1));
}

}  // namespace korvid
