/*
 * Runs a window's exit as one coroutine: pause, release the UI wakelock, disable the native
 * wakelock if there is a native endpoint, then ask the engine to end the app. A step that throws
 * is logged and the next one still runs. Two flags turn away repeated requests, and a lifetime
 * watch stops the sequence once its AppExit is destroyed.
 */
#include "app/shell/app_exit.h"

#include "app/foundation/log/logger.h"
#include "glaze/guarded_task.h"

#include <QMetaObject>

namespace korvid::shell {

namespace {

const QString kExitContext = QStringLiteral("EXIT");

// What an exit step threw, or null when it ended normally (a task cannot carry an exception_ptr as its value).
struct StepFailure {
    std::exception_ptr error;
};

// Awaits one exit step. Each step's failure is only logged: the exit goes on whatever a step does.
template <typename Step>
QCoro::Task<StepFailure> failureOf(Step step)
{
    // The step is held by value, so its lambda and captures stay in this coroutine's frame until
    // the awaited work ends.
    try {
        co_await step();
    } catch (...) {
        co_return StepFailure{std::current_exception()};
    }
    co_return StepFailure{};
}

}  // namespace

QCoro::Task<> closeWindowOf(QPointer<QWidget> view)
{
    // Queued, so the close runs from the event loop after this coroutine has returned, not inside
    // its caller.
    QMetaObject::invokeMethod(
        view,
        [view] {
            if (view)
                view->window()->close();
        },
        Qt::QueuedConnection);
    co_return;
}

AppExit::AppExit(const Logger& logger, AppExitServices& services) : _logger(logger), _services(services) {}

AppExit::~AppExit()
{
    // A performAppExit still suspended sees this when it resumes and returns without touching
    // members.
    _lifetime.end();
}

QCoro::Task<> AppExit::performAppExit()
{
    if (_completed) {
        _logger.logI(QStringLiteral("AppExit: Exit already completed, ignoring duplicate request."));
        co_return;
    }
    if (_inProgress) {
        _logger.logI(QStringLiteral("AppExit: Exit already in progress, ignoring duplicate request."));
        co_return;
    }
    _inProgress = true;
    _services.setHostState(QStringLiteral("shutdown_requested"));
    // Taken before the first await. Any await may outlast this object, so the local watch is
    // checked before _logger or _services is used again.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();

    std::exception_ptr failure = (co_await failureOf([this] { return _services.pause(); })).error;
    if (lifetime.ended())
        co_return;
    if (failure)
        _logger.logE(QStringLiteral("AppExit: Error while pausing before exit: ") + glaze::describeException(failure),
                     kExitContext);

    failure = (co_await failureOf([this] { return _services.releaseUiWakelock(); })).error;
    if (lifetime.ended())
        co_return;
    if (failure)
        _logger.logI(QStringLiteral("AppExit: Glaze wakelock disable failed (likely already inactive): ") +
                     glaze::describeException(failure));

    if (_services.hasNativeAppCommunication()) {
        failure = (co_await failureOf([this] { return _services.disableNativeWakelock(); })).error;
        if (lifetime.ended())
            co_return;
        if (failure)
            _logger.logE(
                QStringLiteral("AppExit: Failed to disable native wakelock: ") + glaze::describeException(failure),
                kExitContext);
    }

    _logger.logVLC(
        QStringLiteral("AppExit: Requesting the engine's end-of-app; the native side does not handle the "
                       "exit itself (nativeHandled=false)"));
    failure = (co_await failureOf([this] { return _services.requestEngineExit(); })).error;
    if (lifetime.ended())
        co_return;
    if (failure)
        _logger.logE(
            QStringLiteral("AppExit: The engine's end-of-app request failed: ") + glaze::describeException(failure),
            kExitContext);

    // Reached even if every step failed: a pause that throws is logged, the other steps run, and
    // later requests are still ignored as completed.
    _completed = true;
    _services.setHostState(QStringLiteral("shutdown"));
    _logger.logI(QStringLiteral("AppExit: Shutdown sequence completed."));
    _inProgress = false;
}

}  // namespace korvid::shell
