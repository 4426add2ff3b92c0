#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

namespace korvid::test {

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
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
