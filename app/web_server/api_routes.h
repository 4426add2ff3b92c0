#pragma once

#include "app/web_server/api_context.h"
#include "app/web_server/api_exchange.h"

#include <QCoroTask>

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

// Answers one request: an open route as it is; otherwise 401 without the right bearer token, then the matching
// route, else 404. A handler's escaping error is answered 500. GUI thread.
QCoro::Task<ApiReply> dispatchApi(ApiContext& context, ApiRequest request);

// "Bearer <code>" exactly, the code compared in constant time; false while there is no code.
bool hasValidToken(const QString& authorization, const QString& accessCode);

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
