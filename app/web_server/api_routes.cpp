/*
 * Holds the route table and takes a request through it in two steps. On the server's thread
 * screenAccess() decides whether the caller may go on; dispatchApi() then looks the route up again
 * on the GUI thread and runs its handler, plain or waiting. Both go through findRoute(), so the
 * open flag and the handler come from the same row. Refusals and handler errors are turned into
 * replies here.
 */
#include "app/web_server/api_routes.h"

#include "app/foundation/globals.h"
#include "app/web_server/sign_in_guard.h"

#include <QLatin1StringView>

#include <exception>

namespace korvid::web {

// Built once on first use, which C++ makes thread-safe, and constant afterwards, so both threads
// may read it and pointers to its rows stay valid. A row names either a plain handler or, after a
// nullptr in its place, a waiting one.
const std::vector<ApiRoute>& apiRoutes()
{
    static const std::vector<ApiRoute> routes{
        {Method::Post, {"auth"}, true, &signIn},
        {Method::Get, {"providers"}, false, &listProviders},
        {Method::Get, {"providers", "*"}, false, &getProvider},
        {Method::Post, {"providers"}, false, &createProvider},
        {Method::Put, {"providers", "*"}, false, &updateProvider},
        {Method::Delete, {"providers", "*"}, false, nullptr, &deleteProviderRoute},
        {Method::Post, {"providers", "*", "refresh"}, false, &refreshProvider},
        {Method::Get, {"providers", "*", "filters"}, false, &getFilters},
        {Method::Get, {"debug", "providers"}, false, &debugProviders},
        {Method::Get, {"debug", "filters-info", "*"}, false, &debugFiltersInfo},
        {Method::Get, {"filters-info", "*"}, false, &filterCategories},
        {Method::Get, {"filters-info", "*", "channels", "*"}, false, &filterChannels},
        {Method::Put, {"providers", "*", "filters"}, false, &updateFilters},
        {Method::Get, {"browse", "*", "live"}, false, &browseLive},
        {Method::Get, {"browse", "*", "movies"}, false, &browseMovies},
        {Method::Get, {"browse", "*", "series"}, false, &browseSeries},
        {Method::Post, {"search"}, false, &search},
        {Method::Get, {"export"}, false, nullptr, &exportData},
        {Method::Post, {"import"}, false, nullptr, &importData},
        {Method::Get, {"status"}, false, &serverStatus},
        {Method::Post, {"shutdown"}, false, &shutdownServer},
        {Method::Post, {"hide-instructions"}, false, &hideInstructions},
        {Method::Post, {"play"}, false, nullptr, &play},
        {Method::Post, {"play-episode"}, false, nullptr, &playEpisode},
        {Method::Get, {"series", "*", "*"}, false, nullptr, &seriesDetails},
        {Method::Get, {"playback", "status"}, false, &playbackStatus},
        {Method::Post, {"playback", "play-pause"}, false, &playPause},
        {Method::Post, {"playback", "stop"}, false, &stopPlayback},
        {Method::Post, {"playback", "seek"}, false, nullptr, &seek},
        {Method::Post, {"remote", "press"}, false, nullptr, &remotePress},
    };
    return routes;
}

namespace {

const QString kBearer = QStringLiteral("Bearer ");

// For "providers", "7", "filters" the pattern {"providers", "*", "filters"} captures "7". A
// mismatch in a later segment can leave captures partly filled, so they count only when the result
// is true.
bool matches(const ApiRoute& route, const QStringList& segments, QStringList& captures)
{
    if (static_cast<qsizetype>(route.pattern.size()) != segments.size())
        return false;
    captures.clear();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const std::string_view part = route.pattern[static_cast<std::size_t>(i)];
        if (part == "*")
            captures.append(segments[i]);
        else if (segments[i] != QLatin1StringView(part.data(), static_cast<qsizetype>(part.size())))
            return false;
    }
    return true;
}

}  // namespace

// The first matching row wins, so a row with "*" must not stand before a fixed one it would cover.
// A known path with another method finds nothing and is answered like an unknown one.
const ApiRoute* findRoute(Method method, const QStringList& segments, QStringList& captures)
{
    for (const ApiRoute& route : apiRoutes()) {
        if (route.method == method && matches(route, segments, captures))
            return &route;
    }
    return nullptr;
}

// Rounds up to whole seconds: 1000 ms gives 1 and 1001 ms gives 2, so a wait still running is not
// reported as 0.
ApiReply waitReply(std::int64_t waitMs)
{
    return {
        429,
        Json{{"success", false}, {"error", "Too many failed attempts"}, {"retryAfterSeconds", (waitMs + 999) / 1000}}};
}

std::optional<ApiReply> screenAccess(SignInGuard& guard, const ApiRequest& request)
{
    const ApiReply unauthorized =
        errorReply(401, "Unauthorized", QStringLiteral("Invalid or missing authentication token"));
    // Asked before the route is looked at, so a waiting address is refused at the sign-in too, and
    // even with the right code.
    if (const std::optional<std::int64_t> wait = guard.waitFor(request.peerAddress))
        return waitReply(*wait);
    QStringList captures;
    const ApiRoute* route = findRoute(request.method, request.segments, captures);
    // An unknown path has no route and goes on to the token check, so without a valid code it is
    // answered 401 and not 404.
    if (route && route->open)
        return std::nullopt;
    // Answered before guard.check(), so a missing token uses up no try.
    if (request.authorization.isEmpty() || request.authorization == kBearer)
        return unauthorized;
    // A header of another form never matches, and counts as a wrong code.
    const QString given =
        request.authorization.startsWith(kBearer) ? request.authorization.mid(kBearer.size()) : QString();
    const SignInGuard::Verdict verdict = guard.check(request.peerAddress, given);
    switch (verdict.kind) {
        case SignInGuard::Verdict::Admitted:
            return std::nullopt;
        case SignInGuard::Verdict::Closed:
            return windowGoneReply();
        case SignInGuard::Verdict::Wrong:
            // The wrong code that uses up the last try is answered with the wait it has just
            // caused, not with 401.
            if (verdict.triesLeft > 0)
                return unauthorized;
            break;
        case SignInGuard::Verdict::Waiting:
            break;
    }
    return waitReply(verdict.waitMs);
}

// Takes the request by value because the coroutine may be suspended after its caller has moved on;
// the context is a reference and must outlive the wait.
QCoro::Task<ApiReply> dispatchApi(ApiContext& context, ApiRequest request)
{
    QStringList captures;
    const ApiRoute* found = findRoute(request.method, request.segments, captures);
    if (!found)
        co_return errorReply(404, "Endpoint not found");
    QString failure;
    try {
        // A plain handler gets the captures and answers at once. A waiting one gets only the
        // request, moved into it, and finds its segments there.
        if (!found->handleAsync)
            co_return found->handle(context, request, captures);
        // Whatever the route ends with after the window closed, the window is not told.
        ApiReply reply = co_await context.inWindow(found->handleAsync(context, std::move(request)));
        co_return reply;
    } catch (const glaze::WaitAbandoned&) {
        // Returns at once, so a closed window does not reach the error log below.
        co_return windowGoneReply();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Reached only after a handler threw; the other paths have returned by now.
    context.globals.logger().logE(QStringLiteral("LocalWebServer: Error handling request: ") + failure);
    co_return errorReply(500, "Internal server error", failure);
}

}  // namespace korvid::web
