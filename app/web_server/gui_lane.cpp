/*
 * Runs posted tasks one at a time on the application object's thread, each through a queued call.
 * _mutex guards the list and the flag, and the end of each task decides whether another turn is
 * queued.
 */
#include "app/web_server/gui_lane.h"

#include <QCoreApplication>

namespace korvid::web {

GuiLane& GuiLane::instance()
{
    static GuiLane lane;
    return lane;
}

void GuiLane::post(std::function<void()> task)
{
    const std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
    if (!_queued) {
        _queued = true;
        queueTurn();
    }
}

void GuiLane::queueTurn()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { runOne(); }, Qt::QueuedConnection);
}

void GuiLane::runOne()
{
    std::function<void()> task;
    {
        const std::lock_guard lock(_mutex);
        // The list is not empty here: a turn is queued only after a push or while tasks remain,
        // and only a turn removes one.
        task = std::move(_tasks.front());
        _tasks.pop_front();
    }
    // The next turn is queued however the task ends, so one that throws never stops the lane.
    struct NextTurn {
        GuiLane& lane;
        ~NextTurn()
        {
            const std::lock_guard lock(lane._mutex);
            lane._queued = !lane._tasks.empty();
            if (lane._queued)
                lane.queueTurn();
        }
    } next{*this};
    // Runs without the lock, so the task may itself call post().
    task();
}

}  // namespace korvid::web
