#include "app/shell/app_exit.h"

#include "app/foundation/log/logger.h"
#include "glaze/guarded_task.h"

#include <QMetaObject>

namespace korvid::shell {

namespace {

const QString kExitContext = QStringLiteral("EXIT");

}  // namespace

QCoro::Task<> closeWindowOf(QPointer<QWidget> view)
{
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
    *_alive = false;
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
    const std::weak_ptr<bool> alive = _alive;

    std::exception_ptr failure;
    try {
        co_await _services.pause();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (failure) {
        _logger.logE(QStringLiteral("AppExit: Error while pausing before exit: ") + glaze::describeException(failure),
                     kExitContext);
        failure = nullptr;
    }

    try {
        co_await _services.releaseUiWakelock();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (failure) {
        _logger.logI(QStringLiteral("AppExit: Glaze wakelock disable failed (likely already inactive): ") +
                     glaze::describeException(failure));
        failure = nullptr;
    }

    if (_services.hasNativeAppCommunication()) {
        try {
            co_await _services.disableNativeWakelock();
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        if (failure) {
            _logger.logE(
                QStringLiteral("AppExit: Failed to disable native wakelock: ") + glaze::describeException(failure),
                kExitContext);
            failure = nullptr;
        }
    }

    _logger.logVLC(
        QStringLiteral("AppExit: Requesting the engine's end-of-app; the native side does not handle the "
                       "exit itself (nativeHandled=false)"));
    try {
        co_await _services.requestEngineExit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (failure) {
        _logger.logE(
            QStringLiteral("AppExit: The engine's end-of-app request failed: ") + glaze::describeException(failure),
            kExitContext);
    }

    _completed = true;
    _services.setHostState(QStringLiteral("shutdown"));
    _logger.logI(QStringLiteral("AppExit: Shutdown sequence completed."));
    _inProgress = false;
}

}  // namespace korvid::shell
