#include "app/web_server/api_routes.h"

#include "app/web_server/access_code.h"

#include <QLatin1StringView>

#include <exception>

namespace korvid::web {

const std::vector<ApiRoute>& apiRoutes()
{
    static const std::vector<ApiRoute> routes{
        {Method::Post, {"auth"}, true, &signIn},
        {Method::Get, {"providers"}, false, &listProviders},
        {Method::Get, {"providers", "*"}, false, &getProvider},
        {Method::Get, {"providers", "*", "filters"}, false, &getFilters},
        {Method::Put, {"providers", "*", "filters"}, false, &updateFilters},
        {Method::Get, {"browse", "*", "live"}, false, &browseLive},
        {Method::Get, {"browse", "*", "movies"}, false, &browseMovies},
        {Method::Get, {"browse", "*", "series"}, false, &browseSeries},
        {Method::Post, {"search"}, false, &search},
        {Method::Get, {"status"}, false, &serverStatus},
        {Method::Post, {"shutdown"}, false, &shutdownServer},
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

ApiReply dispatchApi(ApiContext& context, const ApiRequest& request)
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
        return errorReply(401, "Unauthorized", QStringLiteral("Invalid or missing authentication token"));
    if (!found)
        return errorReply(404, "Endpoint not found");
    try {
        return found->handle(context, request, captures);
    } catch (const std::exception& error) {
        return errorReply(500, "Internal server error", QString::fromUtf8(error.what()));
    }
}

}  // namespace korvid::web
