/*
 * Callers append jobs under the mutex and wake the worker, which takes them from the front one by
 * one; _finishing stops the intake, but the worker still empties the deque before it ends.
 */
#include "host/player/serial_queue.h"

#include <pthread.h>

namespace korvid::host {

SerialQueue::SerialQueue(QString label) : _label(std::move(label)), _worker([this] { run(); })
{
    // Linux limits thread names to 15 bytes; the label names the thread in debuggers and profilers.
    pthread_setname_np(_worker.native_handle(), _label.left(15).toUtf8().constData());
}

SerialQueue::~SerialQueue()
{
    finish();
}

bool SerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        if (_finishing)
            return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

bool SerialQueue::close(std::function<void()> lastJob)
{
    {
        std::lock_guard lock(_mutex);
        if (_finishing)
            return false;
        _jobs.push_back(std::move(lastJob));
        _finishing = true;
    }
    _wake.notify_one();
    return true;
}

void SerialQueue::finish()
{
    {
        std::lock_guard lock(_mutex);
        _finishing = true;
    }
    _wake.notify_one();
    // A job that calls finish() skips the join, since a thread cannot join itself.
    if (_worker.joinable() && !isCurrentThread())
        _worker.join();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _finishing || !_jobs.empty(); });
            // After the wait, an empty deque means _finishing is set, so the thread ends only when
            // nothing is left to run.
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Runs without the mutex, so a job may itself queue another.
        job();
    }
}

}  // namespace korvid::host
