#pragma once

#include "app/plex_client/plex_errors.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/signal_wait.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace korvid::plex_ui {

// The meeting point of a request and its time limit: whichever comes first settles it.
class Settling : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    bool timedOut = false;
    std::exception_ptr error;

    void settle()
    {
        if (settled)
            return;
        settled = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

namespace detail {
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Settling> settling, std::shared_ptr<std::optional<T>> result)
{
    try {
        T value = co_await std::move(task);
        *result = std::move(value);
    } catch (...) {
        settling->error = std::current_exception();
    }
    settling->settle();
}
}  // namespace detail

// The task's result, or a PlexTransportError time-out with `message` when ms pass first on the window's clock. The
// request itself is not cancelled: its late result is dropped.
template <typename T>
QCoro::Task<T> withTimeLimit(const glaze::Clock& clock, QCoro::Task<T> task, int ms, QString message)
{
    auto settling = std::make_shared<Settling>();
    auto result = std::make_shared<std::optional<T>>();
    glaze::startGuarded(detail::runInto(std::move(task), settling, result), {});
    if (!settling->settled) {
        clock.singleShot(ms, settling.get(), [raw = settling.get()] {
            raw->timedOut = !raw->settled;
            raw->settle();
        });
        glaze::SignalWait wait(settling.get(), &Settling::done);
        co_await wait;
    }
    if (settling->timedOut)
        throw plex::PlexTransportError(plex::PlexTransportError::Kind::timeout, message);
    if (settling->error)
        std::rethrow_exception(settling->error);
    co_return std::move(**result);
}

// Whether the failure is a time-out of a request.
bool isTimeout(const std::exception_ptr& error);

}  // namespace korvid::plex_ui
