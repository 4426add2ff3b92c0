/*
 * Handles a sign-in: reads "code" from the JSON body, has the guard judge it for the sender's
 * address, and turns the verdict into a reply. An admitted client gets the code back as its token.
 * All counting and waiting is kept in the guard.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/sign_in_guard.h"

namespace korvid::web {

// Wrong codes slow and then ban the address that sent them; the code itself never reaches the log.
ApiReply signIn(ApiContext& context, const ApiRequest& request, const QStringList&)
{
    QString code;
    try {
        const Json body = readJsonObject(request.body);
        const auto found = body.find("code");
        // A malformed body or a "code" that is not text ends in a 400 before the guard is asked,
        // so it costs no try. A missing "code" goes on to the guard as an empty text.
        if (found != body.end() && !found->is_string())
            throw TypeError("\"code\" is not a text");
        if (found != body.end())
            code = qs(found->get<std::string>());
    } catch (const std::exception& error) {
        return errorReply(400, "Invalid request", QString::fromUtf8(error.what()));
    }
    const SignInGuard::Verdict verdict = context.guard.check(request.peerAddress, code);
    switch (verdict.kind) {
        case SignInGuard::Verdict::Admitted:
            return {200,
                    Json{{"success", true}, {"token", code.toStdString()}, {"message", "Authentication successful"}}};
        case SignInGuard::Verdict::Closed:
            return windowGoneReply();
        case SignInGuard::Verdict::Waiting:
            return waitReply(verdict.waitMs);
        case SignInGuard::Verdict::Wrong:
            break;
    }
    context.globals.logger().logW(QStringLiteral("LocalWebServer: Failed sign-in from %1 (%2 tries left)")
                                      .arg(request.peerAddress)
                                      .arg(verdict.triesLeft));
    // The tenth wrong code is answered like a waiting address, with the full ban as its wait,
    // instead of a 401.
    if (verdict.triesLeft == 0)
        return waitReply(verdict.waitMs);
    return {
        401,
        Json{{"success", false}, {"error", "Invalid authentication code"}, {"attemptsRemaining", verdict.triesLeft}}};
}

}  // namespace korvid::web
