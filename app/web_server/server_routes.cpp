#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "glaze/clock.h"

namespace korvid::web {
namespace {

// "H:MM:SS.ffffff", as a duration reads.
QString durationText(std::int64_t ms)
{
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
    const std::int64_t upMs = context.globals.clock().monotonicMs() - context.startedAtMs;
    return {200, Json{{"success", true},
                      {"running", true},
                      {"localIp", context.lanAddress.toStdString()},
                      {"port", context.port},
                      {"token", context.accessCode.toStdString()},
                      {"uptime", durationText(upMs).toStdString()},
                      {"providersCount", context.globals.pds.size()}}};
}

ApiReply shutdownServer(ApiContext& context, const ApiRequest&, const QStringList&)
{
    context.globals.logger().logI(QStringLiteral("LocalWebServer: Shutdown request received"));
    context.shutdownSoon();
    return {200, Json{{"success", true}, {"message", "Server shutting down"}}};
}

}  // namespace korvid::web
