#pragma once

#include <deque>
#include <functional>

namespace korvid::vod_proxy {

// Runs at most `size` tasks at once (a size below 1 acts as 1), the rest in the order they came. A task receives
// the function that frees its slot; it must call it exactly once, when its work is over.
// Used on the proxy's thread only.
class ConcurrencyLimiter {
public:
    using Release = std::function<void()>;
    using Task = std::function<void(Release release)>;

    explicit ConcurrencyLimiter(int size);

    void run(Task task);
    [[nodiscard]] int running() const { return _running; }
    [[nodiscard]] int waiting() const { return static_cast<int>(_queue.size()); }
    [[nodiscard]] int size() const { return _size; }

private:
    void startNext();

    int _size;
    int _running = 0;
    std::deque<Task> _queue;
};

}  // namespace korvid::vod_proxy
