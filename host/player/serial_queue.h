#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvid::host {

// A serial queue: one worker thread running jobs one at a time in arrival order. The bridge's player commands
// run here because libVLC 3 blocks in some of them (stop joins the input thread) and the GUI thread must not.
// async() may be called from any thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();  // finishes the jobs already queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const QString& label() const { return _label; }
    // Queues job; false (job dropped) once the queue has been closed or finished.
    bool async(std::function<void()> job);
    // Queues lastJob and refuses every job after it; returns at once. The worker runs what is queued, lastJob
    // last, and ends; finish() or the destructor joins it. False (lastJob dropped) when already closed.
    bool close(std::function<void()> lastJob);
    // Runs what is queued, then stops the worker and joins it. Idempotent.
    void finish();
    [[nodiscard]] bool isCurrentThread() const { return std::this_thread::get_id() == _worker.get_id(); }

private:
    void run();

    const QString _label;
    std::mutex _mutex;  // guards _jobs and _finishing
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _finishing = false;
    std::thread _worker;
};

}  // namespace korvid::host
