#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace korvid::web {

// The web servers' work for the GUI thread, one task per turn of its event loop: each task goes to the back of the
// loop's queue only once the one before it ran, so a key pressed on the TV waits for at most one task however many
// clients are being answered. One for the process, as there is one GUI thread. Post from any thread.
class GuiLane {
public:
    static GuiLane& instance();

    void post(std::function<void()> task);

private:
    std::mutex _mutex;
    std::deque<std::function<void()>> _tasks;
    bool _queued = false;  // a turn is waiting in the event loop's queue

    void queueTurn();
    void runOne();
};

}  // namespace korvid::web
