#include "app/caches/download_limiter.h"

#include <QMetaObject>

namespace korvid {

bool DownloadLimiter::tryTake()
{
    if (_active >= _limit)
        return false;
    ++_active;
    return true;
}

void DownloadLimiter::release()
{
    if (_waiters.empty()) {
        --_active;
        return;
    }
    // The place passes straight to the next waiter; it resumes from the event loop, not inside this call.
    const std::coroutine_handle<> next = _waiters.front();
    _waiters.pop_front();
    QMetaObject::invokeMethod(
        &_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace korvid
