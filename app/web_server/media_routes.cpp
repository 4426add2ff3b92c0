/*
 * Answers the API calls that start a channel, movie or episode on the TV and the one that reads a
 * series' details. Each handler is a coroutine that checks its input first, then whether the TV
 * can do the work, and only then awaits it through context.inWindow. The two play handlers read
 * the whole JSON body before they start anything. The small readers and lookups report bad input
 * by throwing, and the handlers turn a caught std::exception into an error reply.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"

#include <algorithm>

namespace korvid::web {
namespace {

// A required field of the body; none when missing or null.
const Json* field(const Json& body, const char* key)
{
    // The pointer returned leads into the body, so it is good only while that body lives
    // unchanged.
    const auto found = body.find(key);
    return found == body.end() || found->is_null() ? nullptr : &*found;
}

// The field must be present: the pointer is used unchecked, so callers test field() first. Empty
// text is accepted; a number is refused with the key's name in the message.
QString requiredText(const Json& body, const char* key)
{
    const Json* value = field(body, key);
    if (!value->is_string())
        throw TypeError(std::string("\"") + key + "\" is not a text");
    return qs(value->get<std::string>());
}

// Has the same precondition as requiredText(). 3 passes, while 3.0 and "3" throw, as JSON keeps
// whole numbers, fractions and texts apart.
qint64 requiredInteger(const Json& body, const char* key)
{
    const Json* value = field(body, key);
    if (!value->is_number_integer())
        throw TypeError(std::string("\"") + key + "\" is not a whole number");
    return value->get<qint64>();
}

// A stream id as a page sends it: a number or its text.
QString idText(const Json& value)
{
    // 42 and "42" both give "42", so the lookup has one form to compare; true or 4.2 ends in the
    // throw.
    if (value.is_string())
        return qs(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    throw TypeError("\"streamId\" is neither a number nor a text");
}

// Goes from source to category to item and throws with the caller's words: missingList when the
// source or the category has no list, missingItem when the list lacks the id. The pointer returned
// leads into the catalogue itself, so a caller that suspends must copy the item first.
template <typename Item>
const Item* findInCategory(const OrderedMap<QString, CategoryMap<std::vector<Item>>>& lists, const QString& source,
                           const QString& categoryId, const QString& streamId, const char* missingList,
                           const char* missingItem)
{
    const CategoryMap<std::vector<Item>>* categories = lists.find(source);
    const std::vector<Item>* items = categories ? categories->find(categoryId) : nullptr;
    if (!items)
        throw FormatError(missingList);
    const auto found = std::find_if(items->begin(), items->end(), [&](const Item& item) {
        // Channels keep their id as a number and the other items as text, so only the branch that
        // fits the type is compiled. Channel 42 matches "42" but not "042", and an empty id
        // matches no channel.
        if constexpr (std::is_same_v<Item, XChannel>)
            return QString::number(item.streamId) == streamId;
        else
            return item.streamId == streamId;
    });
    if (found == items->end())
        throw FormatError(missingItem);
    return &*found;
}

// Both launchers must be set, even for a caller that uses one of them, so a TV counts as ready as
// a whole or not at all.
bool hasLauncher(const ApiContext& context)
{
    return context.remote && context.remote->launchChannel && context.remote->launchStream;
}

ApiReply noPlayer()
{
    return errorReply(503, "Player not available", QStringLiteral("The TV has no player yet"));
}

bool isDigits(const QString& text)
{
    // all_of is true for an empty text, hence the separate test. Only the ASCII digits count, so a
    // sign, a blank or a digit of another script fails.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

Json seriesInfoJson(const XSeriesInfo& info)
{
    return Json{{"name", info.name.toStdString()},
                {"plot", info.plot.toStdString()},
                {"cast", info.cast.toStdString()},
                {"director", info.director.toStdString()},
                {"genre", info.genre.toStdString()},
                {"rating", info.rating},
                {"releaseDate", info.releaseDate.toStdString()},
                {"cover", info.cover.toStdString()}};
}

Json episodeJson(const XSeriesEpisode& episode)
{
    // Stays JSON null when the episode carries no information, so the "info" key is there either
    // way.
    Json info;
    if (episode.info)
        info = Json{{"name", episode.info->name.toStdString()},
                    {"plot", episode.info->plot.toStdString()},
                    {"rating", episode.info->rating},
                    {"duration", episode.info->duration.toStdString()},
                    {"cover", episode.info->cover.toStdString()}};
    return Json{{"id", episode.id.toStdString()},
                {"episodeNum", episode.episodeNum},
                {"season", episode.season},
                {"title", episode.title.toStdString()},
                {"containerExtension", episode.containerExtension.toStdString()},
                {"added", episode.added.toStdString()},
                {"info", std::move(info)}};
}

Json seriesJson(const XSeries& series)
{
    Json seasons = Json::array();
    for (const XSeason& season : series.seasons)
        seasons.push_back(Json{{"seasonNumber", season.seasonNumber},
                               {"name", season.name.toStdString()},
                               {"episodeCount", season.episodeCount},
                               {"airDate", season.airDate.toStdString()},
                               {"overview", season.overview.toStdString()},
                               {"cover", season.cover.toStdString()}});
    Json episodes = Json::object();
    for (const auto& [seasonKey, list] : series.episodes) {
        // The key is made before the episodes are added, so a season with none still appears, as
        // an empty array.
        Json& season = episodes[seasonKey.toStdString()] = Json::array();
        for (const XSeriesEpisode& episode : list)
            season.push_back(episodeJson(episode));
    }
    return Json{{"success", true},
                {"seriesInfo", seriesInfoJson(series.info)},
                {"seasons", std::move(seasons)},
                {"episodes", std::move(episodes)}};
}

// Searches all the seasons and gives the first match, or null. The pointer leads into the series
// passed in, which the caller must keep alive.
const XSeriesEpisode* findEpisode(const XSeries& series, const QString& episodeId)
{
    for (const auto& [seasonKey, list] : series.episodes) {
        for (const XSeriesEpisode& episode : list) {
            if (episode.id == episodeId)
                return &episode;
        }
    }
    return nullptr;
}

// What a page asked to play, read whole before anything starts.
struct PlayRequest {
    QString type;
    QString source;
    QString categoryId;
    // Empty when the page sent no id.
    QString streamId;
};

struct EpisodeRequest {
    QString source;
    QString seriesId;
    QString episodeId;
    qint64 season = 0;
    qint64 episode = 0;
    // None when the page left the name out or sent null; each use below then picks its own
    // fallback.
    std::optional<QString> seriesName;
};

}  // namespace

// The context is taken by reference and used after a suspension, so it must outlive the task; the
// request is taken by value and lives in the coroutine itself.
QCoro::Task<ApiReply> play(ApiContext& context, ApiRequest request)
{
    Globals& globals = context.globals;
    PlayRequest asked;
    try {
        const Json body = readJsonObject(request.body);
        // The readers below need these fields to be present, so this test has to come first. A
        // missing streamId is let through and becomes an empty id.
        if (!field(body, "type") || !field(body, "provider") || !field(body, "categoryId"))
            co_return errorReply(400, "Missing required fields",
                                 QStringLiteral("type, provider, and categoryId are required"));
        asked = {requiredText(body, "type"), requiredText(body, "provider"), requiredText(body, "categoryId"),
                 field(body, "streamId") ? idText(*field(body, "streamId")) : QString()};
    } catch (const std::exception& error) {
        co_return errorReply(400, "Play error", QString::fromUtf8(error.what()));
    }
    // These two refusals go out with status 200, so a page must look at "success" and not at the
    // status alone. They come before the launcher test and so need no player.
    if (asked.type == u"series")
        co_return ApiReply{200, Json{{"success", false},
                                     {"message",
                                      "Series playback requires episode selection. Please use the TV "
                                      "app to browse and play series."}}};
    if (asked.type != u"live" && asked.type != u"movie")
        co_return ApiReply{200, Json{{"success", false}, {"message", ""}}};
    if (!hasLauncher(context))
        co_return noPlayer();
    QString failure;
    try {
        // Tested apart from the lists, so an unknown source gets its own message and not the one
        // for a missing category.
        if (!globals.pds.find(asked.source))
            throw FormatError("Provider not found");
        if (asked.type == u"live") {
            // A copy, not a reference: the catalogue may change while the launch is awaited, and
            // the name is still needed for the reply.
            const XChannel channel = *findInCategory(globals.p.chans, asked.source, asked.categoryId, asked.streamId,
                                                     "Channels not found for category", "Channel not found");
            co_await context.inWindow(context.remote->launchChannel(asked.source, channel, asked.categoryId));
            co_return ApiReply{200,
                               Json{{"success", true}, {"message", "Playing channel: " + channel.name.toStdString()}}};
        }
        const XStream movie = *findInCategory(globals.p.vodStreams, asked.source, asked.categoryId, asked.streamId,
                                              "Movies not found for category", "Movie not found");
        // The movie is copied into the launch and only the launch is moved, so its name can still
        // be read afterwards.
        StreamLaunch launch{movie, asked.source, asked.categoryId};
        co_await context.inWindow(context.remote->launchStream(std::move(launch)));
        co_return ApiReply{200, Json{{"success", true}, {"message", "Playing movie: " + movie.name.toStdString()}}};
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    globals.logger().logE(QStringLiteral("LocalWebServer: Error handling play: ") + failure);
    // Covers an item that was not found as well as a launch that threw; the reason goes both to
    // the log and to the page.
    co_return errorReply(400, "Play error", QStringLiteral("Exception: ") + failure);
}

// The episode plays with its own container extension, from the series information; the page gives only its id.
QCoro::Task<ApiReply> playEpisode(ApiContext& context, ApiRequest request)
{
    Globals& globals = context.globals;
    EpisodeRequest asked;
    try {
        const Json body = readJsonObject(request.body);
        // Looks only for missing or null fields: 0 and empty text get past this loop, and an empty
        // episodeId is stopped by the digits test below.
        for (const char* key : {"provider", "seriesId", "episodeId", "seasonNum", "episodeNum"}) {
            if (!field(body, key))
                co_return errorReply(400, "Missing required fields",
                                     QStringLiteral("provider, seriesId, episodeId, seasonNum, and episodeNum are "
                                                    "required"));
        }
        // The values are matched to the members by position, so this order must follow that of
        // EpisodeRequest.
        asked = {requiredText(body, "provider"),      requiredText(body, "seriesId"),
                 requiredText(body, "episodeId"),     requiredInteger(body, "seasonNum"),
                 requiredInteger(body, "episodeNum"), std::nullopt};
        if (field(body, "seriesName"))
            asked.seriesName = requiredText(body, "seriesName");
        if (!isDigits(asked.episodeId))
            throw FormatError("\"episodeId\" is not a number");
    } catch (const std::exception& error) {
        co_return errorReply(400, "Error playing episode", QString::fromUtf8(error.what()));
    }
    // Playing an episode takes the details source as well as the launchers, as the container
    // extension is read from the details.
    if (!hasLauncher(context) || !context.sources || !context.sources->seriesDetails)
        co_return noPlayer();
    QString failure;
    try {
        const Provider* provider = globals.pds.find(asked.source);
        if (!provider)
            throw FormatError("Provider not found");
        // The provider pointer is not used after this await. The series is a local copy, so the
        // episode found in it stays valid while the launch below is awaited.
        const XSeries series =
            co_await context.inWindow(context.sources->seriesDetails(provider->details, asked.seriesId));
        const XSeriesEpisode* episode = findEpisode(series, asked.episodeId);
        if (!episode)
            throw FormatError("Episode not found in the series information");
        // The episode is launched as a stream record whose stream id is the episode's id. The
        // extension comes from the details, the other fields set here from the request or fixed
        // text.
        XStream record;
        record.name = asked.seriesName.value_or(QStringLiteral("Episode"));
        record.streamId = asked.episodeId;
        record.streamType = QStringLiteral("series");
        record.containerExtension = episode->containerExtension;
        record.seriesId = asked.seriesId;
        record.seriesName = asked.seriesName.value_or(QString());
        // The category comes from the series details, since the page sends none. Without a series
        // name, episode 5 is titled "Episode 5" here, while the record above is named "Episode"
        // and its series name stays empty.
        StreamLaunch launch{record, asked.source, series.info.categoryId, 0,
                            EpisodeOfSeries{asked.seriesId,
                                            asked.seriesName.value_or(QStringLiteral("Episode %1").arg(asked.episode)),
                                            {},
                                            asked.season,
                                            asked.episode}};
        co_await context.inWindow(context.remote->launchStream(std::move(launch)));
        // Season 1, episode 5 without a series name reads "Playing: Series S1E5"; the numbers are
        // not padded.
        const QString message = QStringLiteral("Playing: %1 S%2E%3")
                                    .arg(asked.seriesName.value_or(QStringLiteral("Series")))
                                    .arg(asked.season)
                                    .arg(asked.episode);
        co_return ApiReply{200, Json{{"success", true}, {"message", message.toStdString()}}};
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    globals.logger().logE(QStringLiteral("LocalWebServer: Error playing episode: ") + failure);
    co_return errorReply(400, "Error playing episode", failure);
}

QCoro::Task<ApiReply> seriesDetails(ApiContext& context, ApiRequest request)
{
    Globals& globals = context.globals;
    // Segment 1 is the source and segment 2 the series id. at() needs both to exist, so this
    // handler must get only paths with at least three segments after "api".
    const Provider* provider = globals.pds.find(request.segments.at(1));
    if (!provider)
        co_return errorReply(404, "Provider not found");
    // Refused before the details are asked for, as only Xtream sources are served here.
    if (!provider->details.isXtream())
        co_return errorReply(400, "Error getting series details",
                             QStringLiteral("This provider type does not support series"));
    if (!context.sources || !context.sources->seriesDetails)
        co_return errorReply(503, "Error getting series details", QStringLiteral("The TV cannot load series now"));
    QString failure;
    try {
        // Kept as a local value, so the JSON is built from data that nothing else can change.
        const XSeries series =
            co_await context.inWindow(context.sources->seriesDetails(provider->details, request.segments.at(2)));
        co_return ApiReply{200, seriesJson(series)};
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    globals.logger().logE(QStringLiteral("LocalWebServer: Error getting series details: ") + failure);
    // Whatever failed, the page gets the same 404 and the reason goes to the log alone, unlike in
    // playEpisode(), which sends it to the page as well.
    co_return errorReply(404, "Series info not found");
}

}  // namespace korvid::web
