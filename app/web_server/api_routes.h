#pragma once

#include "app/web_server/api_context.h"
#include "app/web_server/api_exchange.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvid::web {

// One route of the JSON interface: its method and its path segments after "api", where "*" takes any one
// segment and hands it to the handler. Segments match whole, so a source named "live" is a name like any other.
struct ApiRoute {
    Method method = Method::Get;
    std::vector<std::string_view> pattern;
    bool open = false;  // answered without the bearer token (the sign-in only)
    ApiReply (*handle)(ApiContext& context, const ApiRequest& request, const QStringList& captures) = nullptr;
    // In place of handle, for a route that waits on the window (the player's position or volume).
    QCoro::Task<ApiReply> (*handleAsync)(ApiContext& context, ApiRequest request) = nullptr;
};

// Every route, in one table. GUI thread.
const std::vector<ApiRoute>& apiRoutes();

// The route a request names, its "*" segments in `captures`; none when no route matches.
const ApiRoute* findRoute(Method method, const QStringList& segments, QStringList& captures);

// Server thread, before a request waits on the window: 429 for an address that waits out a back-off or a ban, on
// every route; for any route but the sign-in, 401 without "Bearer <code>" exactly, a token sent wrong counted as a
// wrong code (a request without one is not counted); 503 once the server stopped. None: the request goes on.
std::optional<ApiReply> screenAccess(SignInGuard& guard, const ApiRequest& request);

// Answers a request that passed screenAccess: the matching route, else 404. A handler's escaping error is answered
// 500. GUI thread.
QCoro::Task<ApiReply> dispatchApi(ApiContext& context, ApiRequest request);

// What an address waiting out its back-off or ban is answered.
ApiReply waitReply(std::int64_t waitMs);

// The handlers, grouped by what they serve (one file each).
ApiReply signIn(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply listProviders(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply getProvider(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply createProvider(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply updateProvider(ApiContext& context, const ApiRequest& request, const QStringList& captures);
QCoro::Task<ApiReply> deleteProviderRoute(ApiContext& context, ApiRequest request);
ApiReply refreshProvider(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply debugProviders(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply debugFiltersInfo(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply filterCategories(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply filterChannels(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply getFilters(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply updateFilters(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply browseLive(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply browseMovies(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply browseSeries(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply search(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply serverStatus(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply hideInstructions(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply shutdownServer(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply playbackStatus(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply playPause(ApiContext& context, const ApiRequest& request, const QStringList& captures);
ApiReply stopPlayback(ApiContext& context, const ApiRequest& request, const QStringList& captures);
QCoro::Task<ApiReply> play(ApiContext& context, ApiRequest request);
QCoro::Task<ApiReply> playEpisode(ApiContext& context, ApiRequest request);
QCoro::Task<ApiReply> seriesDetails(ApiContext& context, ApiRequest request);
QCoro::Task<ApiReply> exportData(ApiContext& context, ApiRequest request);
QCoro::Task<ApiReply> importData(ApiContext& context, ApiRequest request);
QCoro::Task<ApiReply> seek(ApiContext& context, ApiRequest request);
QCoro::Task<ApiReply> remotePress(ApiContext& context, ApiRequest request);

}  // namespace korvid::web
