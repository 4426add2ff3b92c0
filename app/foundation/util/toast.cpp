/*
 * Logs a message and then hands it to the logger's toast sink. The three public functions differ
 * only in the duration and in the name put before each log line. Logging comes first, so the
 * message is recorded even when no toast appears.
 */
#include "app/foundation/util/toast.h"

#include "app/foundation/log/logger.h"

#include <exception>

namespace korvid::util {

namespace {

void showToast(const Logger& logger, const QString& message, int durationMs, const QString& name)
{
    logger.logI(name + QStringLiteral(": ") + message);
    const auto& sink = logger.toastSink();
    if (!sink) {
        logger.logI(name + QStringLiteral(": toast suppressed: the toast layer is not ready"));
        return;
    }
    try {
        // The sink gets the message after the logger's mask, without the name that the log lines
        // carry.
        sink(logger.mask(message), durationMs);
    } catch (const std::exception& e) {
        logger.logI(name + QStringLiteral(": toast suppressed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logger.logI(name + QStringLiteral(": toast suppressed: unknown error"));
    }
}

}  // namespace

void showToastShort(const Logger& logger, const QString& message)
{
    showToast(logger, message, kShortToastMs, QStringLiteral("showToastShort"));
}

void showToastLong(const Logger& logger, const QString& message)
{
    showToast(logger, message, kLongToastMs, QStringLiteral("showToastLong"));
}

void showToastFor(const Logger& logger, const QString& message, int durationMs)
{
    showToast(logger, message, durationMs, QStringLiteral("showToast"));
}

}  // namespace korvid::util
