/*
 * Lets a web page act as the TV's remote: it reports what is playing and sends play, stop, seek,
 * volume and key commands to the window. Handlers reach the window through the functions in
 * context.remote, which may be missing, so each command checks for them first and answers 503
 * without them. Calls that give a result or take time are awaited through context.inWindow, which
 * makes seeking and remote presses coroutines. The mute state lives in the context, since the
 * volume to restore has to outlast the request that muted.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"

#include <QHash>

#include <algorithm>

namespace korvid::web {
namespace {

constexpr qint64 kRewindSeconds = 15;
constexpr qint64 kFastForwardSeconds = 30;
// How far ahead a seek may go in media without a length (a live stream): a day.
constexpr qint64 kUnknownLengthReachMs = 24 * 3600 * 1000;

// The order matters: the pointer, then whether the function is set, then its answer, as each test
// relies on the one before. Callers use the player functions only after this returns true. The
// length function is optional even then, and seekBy tests it separately.
bool hasPlayer(const ApiContext& context)
{
    return context.remote && context.remote->hasPlayer && context.remote->hasPlayer();
}

ApiReply noPlayerReply()
{
    return errorReply(503, "Player not available", QStringLiteral("The TV has no player yet"));
}

// The keys the TV's screens take from a remote, each sent as a press and a release.
const QHash<QString, Qt::Key>& remoteKeys()
{
    static const QHash<QString, Qt::Key> keys{
        {QStringLiteral("back"), Qt::Key_Escape}, {QStringLiteral("up"), Qt::Key_Up},
        {QStringLiteral("down"), Qt::Key_Down},   {QStringLiteral("left"), Qt::Key_Left},
        {QStringLiteral("right"), Qt::Key_Right}, {QStringLiteral("select"), Qt::Key_Return},
    };
    return keys;
}

// The name of the channel now playing, from the catalogue when it still lists it.
QString liveChannelName(Globals& globals)
{
    const QString& source = globals.currentProviderName;
    // Without a source or with an id of 0 or less there is nothing to look up, and the name comes
    // from the playback state.
    if (!source.isEmpty() && globals.currentStreamId > 0) {
        if (const auto* lists = globals.p.chans.find(source)) {
            for (const auto& [categoryId, channels] : *lists) {
                for (const XChannel& channel : channels) {
                    // Stream ids are compared across all categories and the first match wins, so a
                    // channel listed in several gives the name from the first. No match falls
                    // through to the name kept in the playback state.
                    if (channel.streamId == globals.currentStreamId)
                        return channel.name;
                }
            }
        }
    }
    return globals.playbackState.streamName.isEmpty() ? QStringLiteral("Unknown Channel")
                                                      : globals.playbackState.streamName;
}

// Season and episode are null when not known, so the keys are there in either case.
Json namedSeriesItem(const Globals& globals, const QString& name)
{
    return Json{{"type", "series"},
                {"name", name.isEmpty() ? "Unknown Series" : name.toStdString()},
                {"season", globals.currentSeasonNum ? Json(*globals.currentSeasonNum) : Json()},
                {"episode", globals.currentEpisodeNum ? Json(*globals.currentEpisodeNum) : Json()}};
}

Json currentItem(Globals& globals)
{
    const bool series = Globals::isValidSeriesId(globals.currentSeriesId);
    // Without a stream object, what is playing is worked out from the other globals. A valid
    // series id outranks a live stream, and the name is then the last series name. With neither,
    // the item is null.
    if (!globals.currentStream) {
        if (globals.currentLiveStream && !series)
            return Json{{"type", "live"},
                        {"name", liveChannelName(globals).toStdString()},
                        {"streamId", globals.currentStreamId}};
        return series ? namedSeriesItem(globals, globals.lastSeriesName.value_or(QString())) : Json();
    }
    const XStream& stream = *globals.currentStream;
    if (stream.streamType == u"live") {
        const QString name = stream.name.isEmpty() ? liveChannelName(globals) : stream.name;
        return Json{{"type", "live"}, {"name", name.toStdString()}, {"streamId", stream.streamId.toStdString()}};
    }
    // Tested before the movie type, so while a valid series id is set, a stream of type "movie" is
    // reported as a series episode.
    if (series)
        return namedSeriesItem(globals, stream.name);
    if (stream.streamType == u"movie")
        return Json{{"type", "movie"}, {"name", stream.name.toStdString()}};
    return Json();
}

// A whole number of seconds; 1.5 or "5" is refused.
qint64 readSeconds(const QByteArray& body)
{
    const Json request = readJsonObject(body);
    const auto found = request.find("seconds");
    // The exception type matters: seek() answers a FormatError with "Missing required field" and
    // does not pass on its text.
    if (found == request.end() || found->is_null())
        throw FormatError("seconds is required");
    if (!found->is_number_integer())
        throw TypeError("\"seconds\" is not a whole number");
    return found->get<qint64>();
}

// Seeks by `deltaSeconds` from where the player is, within the media: never before the start, nor past the end of
// media with a length. The seconds are brought into that range before they become milliseconds, so no number a
// client sends overflows.
QCoro::Task<> seekBy(const ApiContext& context, qint64 deltaSeconds)
{
    // A position below 0 is taken as the start. The caller must have checked hasPlayer, as the
    // remote is used here without a test.
    const qint64 position = std::max<qint64>(0, co_await context.inWindow(context.remote->positionMs()));
    qint64 length = 0;
    if (context.remote->lengthMs)
        length = co_await context.inWindow(context.remote->lengthMs());
    // The end is never before the position, so a length that lags behind it cannot turn a forward
    // seek into a jump back. A length of 0 means unknown: from position 10000 the end is then
    // 86410000.
    const qint64 endMs = length > 0 ? std::max(length, position) : position + kUnknownLengthReachMs;
    // The extra second on each side makes up for the remainder the division drops; the last clamp
    // trims what it adds. At 95500 of 100000 ms, +30 is cut to 4 + 1 = 5 seconds, giving 100500
    // and then 100000. A large step back is cut to -96 seconds, giving -500 and then 0.
    const qint64 seconds = std::clamp(deltaSeconds, -(position / 1000) - 1, (endMs - position) / 1000 + 1);
    context.remote->seekTo(std::clamp(position + seconds * 1000, qint64{0}, endMs));
}

QCoro::Task<> toggleMute(ApiContext& context)
{
    const WindowRemote& remote = *context.remote;
    MuteState& mute = *context.mute;
    const Logger& log = context.globals.logger();
    if (mute.isMuted) {
        // The flag is cleared only after the volume is back, so if this call throws, the state
        // still says muted and the next press tries again.
        co_await context.inWindow(remote.setVolume(mute.savedVolume));
        mute.isMuted = false;
        log.logI(QStringLiteral("LocalWebServer: Unmuted, restored volume to %1").arg(mute.savedVolume));
        co_return;
    }
    // Must be read before the volume is set to 0, or unmuting would restore silence.
    const double volume = co_await context.inWindow(remote.volume());
    co_await context.inWindow(remote.setVolume(0.0));
    mute = {true, volume};
    log.logI(QStringLiteral("LocalWebServer: Muted, saved volume %1").arg(volume));
}

}  // namespace

ApiReply playbackStatus(ApiContext& context, const ApiRequest&, const QStringList&)
{
    Globals& globals = context.globals;
    // A missing player is no error here: it reads as not playing, and the rest of the status is
    // still sent.
    const bool playing = hasPlayer(context) && context.remote->isPlaying();
    return {200, Json{{"success", true},
                      {"isPlaying", playing},
                      {"currentItem", currentItem(globals)},
                      {"provider", globals.currentProviderName.toStdString()},
                      {"isMuted", context.mute && context.mute->isMuted}}};
}

ApiReply playPause(ApiContext& context, const ApiRequest&, const QStringList&)
{
    if (!hasPlayer(context))
        return noPlayerReply();
    // Nothing is awaited, so the reply says the command was sent and not that playback changed.
    context.remote->playPause();
    return {200, Json{{"success", true}, {"message", "Play/pause command sent"}}};
}

ApiReply stopPlayback(ApiContext& context, const ApiRequest&, const QStringList&)
{
    if (!hasPlayer(context))
        return noPlayerReply();
    context.remote->stop();
    return {200, Json{{"success", true}, {"message", "Stop command sent"}}};
}

QCoro::Task<ApiReply> seek(ApiContext& context, ApiRequest request)
{
    qint64 seconds = 0;
    try {
        // The body is checked before the player, so a bad request gets its 400 even when the TV
        // has no player.
        seconds = readSeconds(request.body);
    } catch (const FormatError&) {
        co_return errorReply(400, "Missing required field", QStringLiteral("seconds is required"));
    } catch (const std::exception& error) {
        context.globals.logger().logE(QStringLiteral("LocalWebServer: Error seeking: ") +
                                      QString::fromUtf8(error.what()));
        co_return errorReply(400, "Error seeking", QString::fromUtf8(error.what()));
    }
    if (!hasPlayer(context))
        co_return noPlayerReply();
    co_await seekBy(context, seconds);
    co_return ApiReply{200, Json{{"success", true}, {"message", "Seek command sent"}}};
}

QCoro::Task<ApiReply> remotePress(ApiContext& context, ApiRequest request)
{
    QString action;
    try {
        const Json body = readJsonObject(request.body);
        const auto found = body.find("action");
        if (found != body.end() && !found->is_null() && !found->is_string())
            throw TypeError("\"action\" is not a text");
        // Lower-casing makes "Mute" and "mute" the same, and the reply returns the lower-case
        // form. An absent or null action stays empty and is answered as a missing field below.
        if (found != body.end() && found->is_string())
            action = qs(found->get<std::string>()).toLower();
    } catch (const std::exception& error) {
        context.globals.logger().logE(QStringLiteral("LocalWebServer: Error handling remote action: ") +
                                      QString::fromUtf8(error.what()));
        co_return errorReply(400, "Error handling remote action", QString::fromUtf8(error.what()));
    }
    if (action.isEmpty())
        co_return errorReply(400, "Missing required field", QStringLiteral("action is required"));
    context.globals.logger().logI(QStringLiteral("LocalWebServer: Remote action \"%1\"").arg(action));

    if (const auto key = remoteKeys().constFind(action); key != remoteKeys().constEnd()) {
        // Keys need only the key function and not a player, so a page can move through the TV's
        // screens before anything plays.
        if (!context.remote || !context.remote->pressKey)
            co_return noPlayerReply();
        context.remote->pressKey(*key);
    } else if (action == u"play_pause" || action == u"rewind" || action == u"fast_forward" || action == u"mute") {
        // One check covers all four actions, and seekBy and toggleMute rely on it.
        if (!hasPlayer(context))
            co_return noPlayerReply();
        if (action == u"play_pause")
            context.remote->playPause();
        else if (action == u"rewind")
            co_await seekBy(context, -kRewindSeconds);
        else if (action == u"fast_forward")
            co_await seekBy(context, kFastForwardSeconds);
        else
            co_await toggleMute(context);
    } else {
        context.globals.logger().logW(QStringLiteral("LocalWebServer: Unknown remote action \"%1\"").arg(action));
        co_return errorReply(400, "Unknown action", action);
    }
    co_return ApiReply{200, Json{{"success", true}, {"action", action.toStdString()}}};
}

}  // namespace korvid::web
