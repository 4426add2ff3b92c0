/*
 * Hands out slots from a counter and a queue; a task's first release call frees its slot and
 * starts the next.
 */
#include "app/vod_proxy/concurrency_limiter.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace korvid::vod_proxy {

ConcurrencyLimiter::ConcurrencyLimiter(int size) : _size(std::max(size, 1)) {}

void ConcurrencyLimiter::run(Task task)
{
    _queue.push_back(std::move(task));
    startNext();
}

void ConcurrencyLimiter::startNext()
{
    while (_running < _size && !_queue.empty()) {
        Task task = std::move(_queue.front());
        _queue.pop_front();
        ++_running;
        // Copies of the release function share this flag, so a second call cannot free another
        // task's slot.
        auto released = std::make_shared<bool>(false);
        task([this, released] {
            if (std::exchange(*released, true))
                return;
            --_running;
            startNext();
        });
    }
}

}  // namespace korvid::vod_proxy
