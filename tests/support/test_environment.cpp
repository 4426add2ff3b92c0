#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace korvid::test {

namespace {
constexpr int kLookAgainMs = 2;
}  // namespace

namespace detail {
QCoro::Task<> finish(QCoro::Task<> task, std::exception_ptr& error, bool& done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
}  // namespace detail

QString sandboxRoot()
{
    return qEnvironmentVariable("KORVID_TEST_SANDBOX");
}

QString uniquePreferencesPath()
{
    return sandboxRoot() + QStringLiteral("/prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".json");
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The wait sleeps in the event loop instead of spinning: a test waiting must leave the cores to the work it
    // waits for (players, encoders, korvid itself), most of all on a small machine. The timer wakes it to look
    // again at what changes without an event (another thread's flag, a file).
    // Only the application's thread surely has an event loop to sleep in; another thread sleeps between looks.
    const bool appThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    QTimer wake;
    if (appThread)
        wake.start(kLookAgainMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        if (appThread) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(kLookAgainMs);
        }
    }
    return true;
}

void runTask(QCoro::Task<> task, int timeoutMs)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::finish(std::move(task), error, done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
}

}  // namespace korvid::test
