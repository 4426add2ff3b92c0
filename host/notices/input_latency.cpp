/*
 * Answers a latency probe with one reading of the given clock and, when the caller sent its own
 * start time, the difference between the two.
 */
#include "host/notices/input_latency.h"

#include "host/native_shared/native_logger.h"

#include "glaze/clock.h"

namespace korvid::host {

glaze::Value handleDebugInputLatency(const glaze::Value& arguments, const glaze::Clock& clock)
{
    const auto timestamp = static_cast<double>(clock.nowMs());
    glaze::ValueMap reply{
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("platform"), QStringLiteral("Linux")},
        {QStringLiteral("success"), true},
    };
    if (arguments.isMap()) {
        reply.insert(QStringLiteral("received"), arguments);
        if (const glaze::Value& start = arguments[QStringLiteral("startTime")]; start.isNumber()) {
            // A start of 1000 at clock time 1012 gives 12; a start later than the clock gives a
            // negative latency, passed on as it is.
            const double latency = timestamp - start.toDouble();
            reply.insert(QStringLiteral("latency"), latency);
            NativeLogger::debug(QStringLiteral("Input latency: %1ms").arg(latency), QStringLiteral("MacPlayerBridge"));
        }
    }
    return reply;
}

}  // namespace korvid::host
