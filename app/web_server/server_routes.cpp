/*
 * Answers three requests to the local web server: its status, its shutdown, and whether the
 * instructions show on the TV. Each handler works through the shared ApiContext and returns an
 * ApiReply made of an HTTP status and a JSON body. Only the last handler reads its request, so
 * only that one can refuse with a 400.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/sign_in_guard.h"
#include "glaze/clock.h"

namespace korvid::web {
namespace {

// "H:MM:SS.ffffff", as a duration reads.
QString durationText(std::int64_t ms)
{
    // Hours are neither padded nor wrapped into days, and the fraction is whole milliseconds
    // widened to six digits. For 3725042 ms, 3725 s gives 1 h, 2 min and 5 s, and the remaining 42
    // * 1000 = 42000 fills the fraction: "1:02:05.042000".
    const std::int64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 * 1000, 6, 10, QLatin1Char('0'));
}

}  // namespace

ApiReply serverStatus(ApiContext& context, const ApiRequest&, const QStringList&)
{
    // startedAtMs has to be a reading of this same monotonic clock, or the difference means
    // nothing.
    const std::int64_t upMs = context.globals.clock().monotonicMs() - context.startedAtMs;
    return {200, Json{{"success", true},
                      {"running", true},
                      {"localIp", context.lanAddress.toStdString()},
                      {"port", context.port},
                      {"token", context.guard.code().toStdString()},
                      {"uptime", durationText(upMs).toStdString()},
                      {"providersCount", context.globals.pds.size()}}};
}

ApiReply shutdownServer(ApiContext& context, const ApiRequest&, const QStringList&)
{
    context.globals.logger().logI(QStringLiteral("LocalWebServer: Shutdown request received"));
    // The reply is built after this call, so shutdownSoon() has to return for the client to get
    // its answer.
    context.shutdownSoon();
    return {200, Json{{"success", true}, {"message", "Server shutting down"}}};
}

// A missing "hide" means hide; turning the instructions off closes the panel on the TV.
ApiReply hideInstructions(ApiContext& context, const ApiRequest& request, const QStringList&)
{
    bool hide = true;
    try {
        const Json body = readJsonObject(request.body);
        if (const auto found = body.find("hide"); found != body.end()) {
            // A null "hide" is refused here too; only a missing key keeps the default.
            if (!found->is_boolean())
                throw TypeError("\"hide\" is not a boolean");
            hide = found->get<bool>();
        }
    } catch (const std::exception& error) {
        context.globals.logger().logE(QStringLiteral("LocalWebServer: Error handling hide instructions: %1")
                                          .arg(QString::fromUtf8(error.what())));
        return errorReply(400, "Invalid request", QString::fromUtf8(error.what()));
    }
    context.globals.logger().logI(QStringLiteral("LocalWebServer: Hide instructions request (hide: %1)")
                                      .arg(hide ? QStringLiteral("true") : QStringLiteral("false")));
    context.setInstructionsShown(!hide);
    return {200, Json{{"success", true}, {"message", hide ? "Instructions hidden" : "Instructions shown"}}};
}

}  // namespace korvid::web
