#include "app/web_server/api_routes.h"

#include "app/web_server/access_code.h"
#include "app/foundation/globals.h"

#include <QLatin1StringView>

#include <exception>

namespace korvid::web {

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

bool hasValidToken(const QString& authorization, const QString& accessCode)
{
    const QString scheme = QStringLiteral("Bearer ");
    if (accessCode.isEmpty() || !authorization.startsWith(scheme))
        return false;
    return sameCode(authorization.mid(scheme.size()), accessCode);
}

QCoro::Task<ApiReply> dispatchApi(ApiContext& context, ApiRequest request)
{
    const ApiRoute* found = nullptr;
    QStringList captures;
    for (const ApiRoute& route : apiRoutes()) {
        if (route.method == request.method && matches(route, request.segments, captures)) {
            found = &route;
            break;
        }
    }
    if (!(found && found->open) && !hasValidToken(request.authorization, context.accessCode))
        co_return errorReply(401, "Unauthorized", QStringLiteral("Invalid or missing authentication token"));
    if (!found)
        co_return errorReply(404, "Endpoint not found");
    QString failure;
    try {
        if (!found->handleAsync)
            co_return found->handle(context, request, captures);
        ApiReply reply = co_await found->handleAsync(context, std::move(request));
        co_return reply;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (context.windowGone())
        co_return windowGoneReply();
    context.globals.logger().logE(QStringLiteral("LocalWebServer: Error handling request: ") + failure);
    co_return errorReply(500, "Internal server error", failure);
}

}  // namespace korvid::web
