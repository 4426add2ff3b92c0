// Under ThreadSanitizer: tells it that a task handed to a QThreadPool is fully built before a pool thread runs it.
// Qt is not built with the sanitizer, so the lock that orders the pool's queue is invisible to it, and every
// capture of a QtConcurrent::run or QThreadPool::start task (written on the caller's thread, read on the pool's)
// was reported as a race. Both ways in are wrapped here; the task itself runs unchanged.
#include <QRunnable>
#include <QThreadPool>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

namespace {

class HandedOver final : public QRunnable {
public:
    explicit HandedOver(QRunnable* task) : _task(task) { __tsan_release(this); }
    ~HandedOver() override
    {
        if (_task->autoDelete())
            delete _task;
    }
    void run() override
    {
        __tsan_acquire(this);
        _task->run();
    }

private:
    QRunnable* _task;
};

using Start = void (*)(QThreadPool*, QRunnable*, int);

Start qtStart()
{
    static const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startEP9QRunnablei"));
    return start;
}

}  // namespace

void QThreadPool::start(QRunnable* runnable, int priority)
{
    if (runnable)
        qtStart()(this, new HandedOver(runnable), priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (functionToRun)
        start(QRunnable::create(std::move(functionToRun)), priority);
}
