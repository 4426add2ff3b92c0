#include "app/foundation/globals.h"
#include "app/web_server/access_code.h"
#include "app/web_server/api_routes.h"
#include "glaze/clock.h"
#include "app/web_server/sign_in_guard.h"

namespace korvid::web {

// Wrong codes slow and then ban the address that sent them; the code itself never reaches the log.
ApiReply signIn(ApiContext& context, const ApiRequest& request, const QStringList&)
{
    const std::int64_t nowMs = context.globals.clock().monotonicMs();
    if (const std::optional<std::int64_t> wait = context.guard.waitFor(request.peerAddress, nowMs)) {
        return {429, Json{{"success", false},
                          {"error", "Too many failed attempts"},
                          {"retryAfterSeconds", (*wait + 999) / 1000}}};
    }
    QString code;
    try {
        const Json body = readJsonObject(request.body);
        const auto found = body.find("code");
        if (found != body.end() && !found->is_string())
            throw TypeError("\"code\" is not a text");
        if (found != body.end())
            code = qs(found->get<std::string>());
    } catch (const std::exception& error) {
        return errorReply(400, "Invalid request", QString::fromUtf8(error.what()));
    }
    if (sameCode(code, context.accessCode)) {
        context.guard.recordSuccess(request.peerAddress);
        return {200, Json{{"success", true},
                          {"token", context.accessCode.toStdString()},
                          {"message", "Authentication successful"}}};
    }
    const int left = context.guard.recordFailure(request.peerAddress, nowMs);
    context.globals.logger().logW(
        QStringLiteral("LocalWebServer: Failed sign-in from %1 (%2 tries left)").arg(request.peerAddress).arg(left));
    if (left == 0)
        return {429, Json{{"success", false},
                          {"error", "Too many failed attempts"},
                          {"retryAfterSeconds", SignInGuard::kBanMs / 1000}}};
    return {401, Json{{"success", false}, {"error", "Invalid authentication code"}, {"attemptsRemaining", left}}};
}

}  // namespace korvid::web
