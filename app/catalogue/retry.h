#pragma once

#include "app/caches/cache_error.h"
#include "glaze/guarded_task.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"

#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>

namespace korvid {

// Runs a download up to three times: 250 ms after the first failure, 500 ms after the second; the third
// failure is raised unchanged, and so is at once a body past its ceiling, which would only come back as large.
// Only downloads are retried, never a parse. Runs on the caller's thread and
// waits through `clock`.
template <typename T>
QCoro::Task<T> retryWithBackoff(const Logger& logger, const glaze::Clock& clock, QString operationName,
                                std::function<QCoro::Task<T>()> operation)
{
    constexpr int kAttempts = 3;
    for (int i = 0;; ++i) {
        if (i == 0)
            logger.logI(QStringLiteral("🔍 DEBUG RETRY: Starting %1 (attempt 1/%2)").arg(operationName).arg(kAttempts));
        else
            logger.logI(QStringLiteral("Retrying %1 (attempt %2/%3)...").arg(operationName).arg(i + 1).arg(kAttempts));
        std::exception_ptr failure;
        try {
            auto attempt = operation();
            T result = co_await std::move(attempt);
            logger.logI(QStringLiteral("🔍 DEBUG RETRY: Completed %1 successfully").arg(operationName));
            co_return result;
        } catch (const CacheError& error) {
            if (error.kind() == CacheError::Kind::tooLarge)
                throw;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (i + 1 >= kAttempts)
            std::rethrow_exception(failure);
        const int pauseMs = 200 * (1 << i) + 50 * (i + 1);
        logger.logI(QStringLiteral("%1 failed on attempt %2: %3. Backing off %4ms")
                        .arg(operationName)
                        .arg(i + 1)
                        .arg(glaze::describeException(failure))
                        .arg(pauseMs));
        auto pause = clock.sleep(pauseMs);
        co_await std::move(pause);
    }
}

}  // namespace korvid
