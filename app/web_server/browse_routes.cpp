/*
 * Answers browse requests for the live channels, movies and series of one source. A handler first
 * settles the replies that need no browsing, then hands a browse object to pieces(), whose reply
 * yields its text through repeated nextPiece calls. Movies and series share browseVod(), and a
 * VodKind tells it which catalogue members, category kind and item function to use.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/catalogue_items.h"
#include "app/web_server/live_browse.h"
#include "app/web_server/vod_browse.h"
#include "glaze/clock.h"

namespace korvid::web {
namespace {

const VodKind<XStream> kMovies{&ProviderData::vodCats, &ProviderData::vodStreams, CategoryKind::movie, "movies",
                               &movieItem};
const VodKind<XSeriesInfo> kSeries{&ProviderData::seriesCats, &ProviderData::seriesStreams, CategoryKind::series,
                                   "series", &seriesItem};

// A long answer over a browse held by a shared pointer.
template <typename Browse>
ApiReply pieces(std::shared_ptr<Browse> browse)
{
    ApiReply reply;
    // The lambda holds a share of the browse, so the object outlives the handler. Copies of the
    // callable stay possible and all advance the same browse.
    reply.nextPiece = [browse = std::move(browse)](const WindowHop& hop) {
        return browse->nextPiece(hop);
    };
    return reply;
}

// Movies and series of an Xtream source; other sources have none to browse.
template <typename Item>
ApiReply browseVod(Globals& globals, const QString& source, const VodKind<Item>& kind, const char* unsupported)
{
    const Provider* provider = globals.pds.find(source);
    if (!provider)
        return errorReply(404, "Provider not found");
    // A known source of another type is no error: it gets status 200, an empty category array and
    // the message.
    if (!provider->details.isXtream()) {
        return {200, Json{{"success", true},
                          {"provider", source.toStdString()},
                          {"categories", Json::array()},
                          {"message", unsupported}}};
    }
    return pieces(std::make_shared<VodBrowse<Item>>(globals, source, kind));
}

}  // namespace

ApiReply browseLive(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    Globals& globals = context.globals;
    const QString& source = captures.at(0);
    if (!globals.pds.contains(source))
        return errorReply(404, "Provider not found");
    // The clock is read once, so the browse is given a single moment in whole seconds:
    // 1700000000999 ms becomes 1700000000.
    return pieces(std::make_shared<LiveBrowse>(globals, source, globals.clock().nowMs() / 1000));
}

ApiReply browseMovies(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    return browseVod(context.globals, captures.at(0), kMovies, "This provider type does not support movies");
}

ApiReply browseSeries(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    return browseVod(context.globals, captures.at(0), kSeries, "This provider type does not support series");
}

}  // namespace korvid::web
