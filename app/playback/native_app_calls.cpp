// NativeAppCommunication's table of the host's calls: each name and what answers it.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/foundation/util/vod_progress.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/local_vod_proxy.h"
#include "app/playback/native_app_shared.h"
#include "app/playback/player_globals.h"
#include "glaze/clock.h"
#include "glaze/value_json.h"

#include <algorithm>
#include <stdexcept>

namespace korvid::playback {

namespace {

// A call whose argument is not of the kind its name needs: answered with an error, nothing else happens.
struct ArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Throws rather than falling back to an empty text, so a handler that calls this before its first
// change leaves the state untouched on a wrong argument. The method name goes into the message to
// show which call was refused.
QString requireText(const glaze::Value& argument, const char* method)
{
    if (!argument.isString())
        throw ArgumentError(std::string(method) + ": expected a text argument");
    return argument.string();
}

// Returns a reference into the argument, not a copy, so it is valid only while the argument lives.
// The handlers pass call.arguments, which stays alive in the coroutine's own by-value parameter,
// even across a co_await.
const glaze::ValueMap& requireMap(const glaze::Value& argument, const char* method)
{
    if (!argument.isMap())
        throw ArgumentError(std::string(method) + ": expected a map argument");
    return argument.map();
}

// Turns an event sent as JSON text into a map. A value that is not text, text that does not parse,
// and JSON of another kind, such as [1,2], all give nullopt, so callers need one check only.
// Unlike requireMap it reports bad input without throwing.
std::optional<glaze::Value> decodeJsonMap(const glaze::Value& argument)
{
    if (!argument.isString())
        return std::nullopt;
    // The parser throws on malformed text; catching everything here turns that into the same
    // nullopt as the other failures.
    try {
        glaze::Value decoded = glaze::valueFromJson(nlohmann::ordered_json::parse(argument.string().toStdString()));
        if (decoded.isMap())
            return decoded;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

// Builds the table on the first call and hands out the same one afterwards. The lambdas capture
// nothing and get the object as self, so one table serves any number of instances. Each is a
// coroutine: call is taken by value and lives in its frame, but self is a reference and is not
// kept alive by it. Handlers with nothing to report answer a null value.
const std::vector<NativeAppCommunication::Handler>& NativeAppCommunication::handlers()
{
    using Self = NativeAppCommunication;
    using Call = glaze::MethodCall;
    using Answer = QCoro::Task<glaze::Value>;
    static const std::vector<Handler> table = {
        {u"prepareLocalProxy",
         [](Self& self, Call call) -> Answer {
             const glaze::Value& url = call.arguments[QStringLiteral("url")];
             // Without a proxy, with a missing or empty url, or with one that is already a
             // loopback address, the answer is null and the player's proxy fields stay as they
             // were.
             if (!self._proxy || !url.isString() || url.string().isEmpty() || isLoopbackUrl(url.string()))
                 co_return glaze::Value();
             // Headers are optional: anything but a map leaves the set empty and the preparation
             // goes on.
             OrderedMap<QString, QString> headers;
             if (const glaze::Value& given = call.arguments[QStringLiteral("headers")]; given.isMap())
                 for (const auto& [name, value] : given.map())
                     headers.insertOrAssign(name, value.toString());
             // A resume point counts only for on-demand playback. With no live stream and a seek
             // position of 90000 the proxy gets 90000; with a live stream, or a position of 0 or
             // less, it gets 0.
             const qint64 resume = !self._globals.currentLiveStream && self._globals.initialSeekPositionMs >= 1
                                       ? self._globals.initialSeekPositionMs
                                       : 0;
             try {
                 const auto descriptor = co_await self._proxy->prepareForPlayback(
                     headers, inferMediaTypeFromUrl(url.string()), url.string(), resume);
                 // No descriptor gives the host the same null answer as an exception does, only
                 // without a log entry.
                 if (!descriptor)
                     co_return glaze::Value();
                 // Stored only once the proxy has succeeded, so a failed attempt does not replace
                 // the values of the current media. releaseLocalProxy later compares its id with
                 // currentProxyMediaId.
                 self._player.currentOriginalUrl = descriptor->originalUrl;
                 self._player.currentProxyMediaId = descriptor->mediaId;
                 co_return glaze::Value(descriptor->toMetadata());
             } catch (const std::exception& error) {
                 self._globals.logger().logE(QString::fromUtf8(error.what()), QStringLiteral("LOCAL_PROXY"));
                 co_return glaze::Value();
             }
         }},
        {u"releaseLocalProxy",
         [](Self& self, Call call) -> Answer {
             const QString id = call.arguments[QStringLiteral("mediaId")].toString();
             // An empty id would otherwise match an empty currentProxyMediaId and reach the proxy
             // as a real release.
             if (!id.isEmpty()) {
                 if (self._proxy)
                     self._proxy->releaseMedia(id);
                 // Cleared only if it still names the released media. If the player has moved on
                 // to "b" when the release of "a" arrives, "b" stays.
                 if (self._player.currentProxyMediaId == id)
                     self._player.currentProxyMediaId.clear();
             }
             co_return glaze::Value();
         }},
        {u"handleMenuAction_openSettingsDrawer",
         [](Self& self, Call) -> Answer {
             self.runMenuAction(self._menuActions.openSettingsDrawer);
             co_return glaze::Value();
         }},
        {u"handleMenuAction_addProvider",
         [](Self& self, Call) -> Answer {
             // The callback may be unset. The user then gets a toast instead of a menu entry that
             // seems dead, and the host gets a null answer either way.
             if (self._menuActions.addProvider)
                 self._menuActions.addProvider();
             else
                 util::showToastLong(self._globals.logger(),
                                     QStringLiteral("Error: Cannot open Add Provider dialog (context issue)."));
             co_return glaze::Value();
         }},
        {u"handleMenuAction_showAcknowledgements",
         [](Self& self, Call) -> Answer {
             if (self._menuActions.showAcknowledgements)
                 self._menuActions.showAcknowledgements();
             else
                 util::showToastLong(self._globals.logger(),
                                     QStringLiteral("Error: Cannot open Acknowledgements (context issue)."));
             co_return glaze::Value();
         }},
        {u"clearCache",
         [](Self& self, Call) -> Answer {
             // An unset callback is passed over silently here, with no toast as in the two menu
             // actions above.
             if (self._menuActions.clearCaches)
                 self._menuActions.clearCaches();
             co_return glaze::Value();
         }},
        {u"handleMenuAction_openListLevels",
         [](Self& self, Call) -> Answer {
             self.runMenuAction(self._menuActions.openListLevels);
             co_return glaze::Value();
         }},
        {u"mediaPlayerStateChanged",
         [](Self& self, Call call) -> Answer {
             // A null state is ignored, while any other argument that is not text throws in
             // requireText before onState is reached.
             if (!call.arguments.isNull())
                 co_await self.onState(requireText(call.arguments, "mediaPlayerStateChanged"));
             co_return glaze::Value();
         }},
        {u"mediaEvent",
         [](Self& self, Call call) -> Answer {
             const auto event = decodeJsonMap(call.arguments);
             // A payload that cannot be decoded is logged and answered with null, so one bad event
             // does not become an error for the host.
             if (!event) {
                 self.log(QStringLiteral("Error decoding mediaEvent JSON: not a JSON map"));
                 co_return glaze::Value();
             }
             const glaze::Value& type = (*event)[QStringLiteral("type")];
             // The fallback of -1 matches no handled type, so an event without a usable type ends
             // up in the log branch.
             if (type.toInt(-1) == 2) {
                 // length takes precedence whenever it is present, and duration is read only when
                 // length is null. For example, {"type":2,"duration":5000} stores 5000.
                 const qint64 length = (*event)[QStringLiteral("length")].isNull()
                                           ? (*event)[QStringLiteral("duration")].toInt()
                                           : (*event)[QStringLiteral("length")].toInt();
                 // Zero or a negative length leaves the last known duration in place;
                 // mediaPlayerPositionChanged multiplies by that value.
                 if (length > 0)
                     self._player.currentStreamTotalDurationMillis = length;
             } else {
                 self.log(QStringLiteral("mediaEvent type %1").arg(type.toInt(-1)));
             }
             co_return glaze::Value();
         }},
        {u"mediaPlayerEvent",
         [](Self& self, Call call) -> Answer {
             const auto event = decodeJsonMap(call.arguments);
             if (!event) {
                 self.log(QStringLiteral("Error decoding mediaPlayerEvent JSON: not a JSON map"));
                 co_return glaze::Value();
             }
             const glaze::Value& map = *event;
             // Numeric events lead to the same methods as the named calls: 258 does what onOpening
             // does, 260 what onPlaying does and 265 what onEndReached does. State changes go
             // through onState with the same kind of text that mediaPlayerStateChanged delivers. A
             // missing type becomes -1 and is logged by the default case.
             switch (map[QStringLiteral("type")].toInt(-1)) {
                 case 258:
                     self.onOpening();
                     break;
                 case 259:
                     co_await self.onState(QStringLiteral("Buffering"));
                     break;
                 case 260:
                     self.onPlaying();
                     break;
                 case 261:
                     co_await self.onState(QStringLiteral("Paused"));
                     break;
                 case 262:
                     co_await self.onState(QStringLiteral("Stopped"));
                     break;
                 case 265:
                     co_await self.onEndReached();
                     break;
                 case 266:
                     // The error is handled before the progress save is awaited, so the reaction
                     // to it does not wait for the save. The map belongs to the local event, which
                     // the coroutine frame keeps.
                     self.onError(map.map());
                     co_await self.saveCurrentProgress();
                     break;
                 case 267:
                     // A missing time must not be passed on as 0, which would look like a jump to
                     // the start.
                     if (map[QStringLiteral("time")].isNumber())
                         self.onTime(map[QStringLiteral("time")].toInt());
                     break;
                 case 273:
                     // Same rule as for mediaEvent type 2: only a positive length replaces the
                     // stored duration.
                     if (const qint64 length = map[QStringLiteral("length")].toInt(); length > 0)
                         self._player.currentStreamTotalDurationMillis = length;
                     break;
                 // All three codes lead to one fresh track query, the same one that onMediaChanged
                 // makes.
                 case 276:
                 case 277:
                 case 278:
                     self.getTracksInfo();
                     break;
                 default:
                     self.log(QStringLiteral("mediaPlayerEvent type %1").arg(map[QStringLiteral("type")].toInt(-1)));
             }
             co_return glaze::Value();
         }},
        {u"onEndReached",
         [](Self& self, Call) -> Answer {
             co_await self.onEndReached();
             co_return glaze::Value();
         }},
        {u"onError",
         [](Self& self, Call call) -> Answer {
             // Details are optional: a map is passed on, and any other argument becomes nullopt,
             // which is also what onPlayerError passes.
             self.onError(call.arguments.isMap() ? std::optional(call.arguments.map()) : std::nullopt);
             co_return glaze::Value();
         }},
        {u"onBuffering",
         [](Self& self, Call call) -> Answer {
             // The level is a percentage. At 40 the buffering flag is set and the indicator shows
             // 40; at 100 or more the flag is cleared and the indicator hidden. An argument that
             // is not a map throws before any of this changes.
             const double level = requireMap(call.arguments, "onBuffering").value(QStringLiteral("level")).toDouble();
             self.setBuffering(level < 100);
             // The host reporting any buffering level is enough to take the startup screen away,
             // whether or not buffering has finished.
             if (self._window.dismissStartupScreen)
                 self._window.dismissStartupScreen();
             if (level >= 100)
                 self._indicator.hide(QStringLiteral("progress_complete"));
             else
                 self._indicator.updateProgress(level);
             co_return glaze::Value();
         }},
        {u"onBufferingStateChanged",
         [](Self& self, Call call) -> Answer {
             // An argument that gives no usable flag counts as false and therefore hides the
             // indicator.
             const bool buffering = call.arguments.toBool(false);
             self.setBuffering(buffering);
             if (self._window.dismissStartupScreen)
                 self._window.dismissStartupScreen();
             // This call carries no percentage, so the indicator is only started here; its
             // progress comes from onBuffering.
             if (buffering)
                 self._indicator.startBuffering();
             else
                 self._indicator.hide(QStringLiteral("buffering_state_false"));
             co_return glaze::Value();
         }},
        {u"onMediaChanged",
         [](Self& self, Call) -> Answer {
             // Progress of the previous media must not carry over, so the timer is stopped and the
             // bar goes back to 0 before the new state is chosen.
             self.stopProgressTimer();
             self.setProgress(0.0);
             // A live stream that is being retried also reports a media change. It is kept as
             // playing and buffering so that the reconnect does not show up as a stop. Any other
             // media change starts out as stopped until later events say otherwise.
             if (self._globals.currentLiveStream && self._indicator.currentState() == IndicatorState::retrying) {
                 self.setPlaying(true);
                 self.setStopped(false);
                 self.setBuffering(true);
                 self.updateCachedPlayingState(true);
             } else {
                 self.setPlaying(false);
                 self.setStopped(true);
                 self.setBuffering(false);
             }
             // An indicator already on screen, such as the one of a retry, keeps its own text
             // instead of being replaced by the general loading message.
             if (!self._indicator.isVisible())
                 self._indicator.showLoading(QStringLiteral("Loading..."));
             self.getTracksInfo();
             co_return glaze::Value();
         }},
        {u"mediaPlayerPositionChanged",
         [](Self& self, Call call) -> Answer {
             // This host sends its player's time in ms; a host that sends a fraction sends a map.
             if (call.arguments.isInt()) {
                 self.onTime(call.arguments.toInt());
                 co_return glaze::Value();
             }
             // The fraction form needs a map, and any other argument that is not an integer throws
             // here. A map without a numeric position is ignored without an error.
             const glaze::Value& position =
                 requireMap(call.arguments, "mediaPlayerPositionChanged").value(QStringLiteral("position"));
             if (!position.isNumber())
                 co_return glaze::Value();
             // Keeps the progress within its range: 1.2 becomes 1.0 and -0.1 becomes 0.0.
             const double fraction = std::clamp(position.toDouble(), 0.0, 1.0);
             self.setProgress(fraction);
             // The tracker wants milliseconds, so the fraction is scaled by the stored duration:
             // 0.25 of 7200000 gives 1800000. While the duration is unknown the progress is still
             // shown, but the tracker gets nothing.
             if (const qint64 duration = self._player.currentStreamTotalDurationMillis; duration > 0)
                 self.feedPlexTracker(static_cast<qint64>(fraction * static_cast<double>(duration)), duration);
             co_return glaze::Value();
         }},
        {u"onPositionChanged",
         [](Self& self, Call call) -> Answer {
             const auto& map = requireMap(call.arguments, "onPositionChanged");
             const glaze::Value& position = map.value(QStringLiteral("position"));
             const glaze::Value& duration = map.value(QStringLiteral("duration"));
             // Here position is in the same unit as duration, not a fraction as in
             // mediaPlayerPositionChanged. Both must be numbers, or the report is dropped.
             if (position.isNumber() && duration.isNumber()) {
                 // A duration below 1 gives 0.0 rather than a division by zero. Otherwise 30000 of
                 // 120000 gives 0.25.
                 self.setProgress(duration.toInt() < 1 ? 0.0 : position.toDouble() / duration.toDouble());
                 self.feedPlexTracker(position.toInt(), duration.toInt());
             }
             co_return glaze::Value();
         }},
        {u"onVODProgress",
         [](Self& self, Call call) -> Answer {
             const auto& map = requireMap(call.arguments, "onVODProgress");
             const glaze::Value& position = map.value(QStringLiteral("position"));
             const glaze::Value& streamId = map.value(QStringLiteral("streamId"));
             const glaze::Value& provider = map.value(QStringLiteral("providerName"));
             // Nothing is saved unless all three values have the right kind, so a partial report
             // cannot write an entry under a wrong key. The nullopt stands where onSeriesProgress
             // passes its episode key.
             if (position.isInt() && streamId.isString() && provider.isString())
                 util::saveVodProgress(self._globals, provider.string(), streamId.string(), std::nullopt,
                                       position.toInt());
             else
                 self.log(QStringLiteral("onVODProgress: incomplete arguments"));
             co_return glaze::Value();
         }},
        {u"onSeriesProgress",
         [](Self& self, Call call) -> Answer {
             const auto& map = requireMap(call.arguments, "onSeriesProgress");
             const glaze::Value& series = map.value(QStringLiteral("seriesId"));
             const glaze::Value& episode = map.value(QStringLiteral("episodeNum"));
             const glaze::Value& season = map.value(QStringLiteral("seasonNum"));
             const glaze::Value& position = map.value(QStringLiteral("position"));
             const glaze::Value& provider = map.value(QStringLiteral("providerName"));
             // The series id takes the place of the stream id, and the episode key is built
             // without zero padding: season 1, episode 5 gives "S1E5". As with onVODProgress, one
             // missing value means that nothing is saved.
             if (series.isString() && episode.isInt() && season.isInt() && position.isInt() && provider.isString())
                 util::saveVodProgress(self._globals, provider.string(), series.string(),
                                       QStringLiteral("S%1E%2").arg(season.toInt()).arg(episode.toInt()),
                                       position.toInt());
             else
                 self.log(QStringLiteral("onSeriesProgress: incomplete arguments"));
             co_return glaze::Value();
         }},
        {u"tracksInfo",
         [](Self& self, Call call) -> Answer {
             // The four track calls share one method, and the call's name is passed along so that
             // it can tell which list it was given.
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"spuTracksChanged",
         [](Self& self, Call call) -> Answer {
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"spuTracks",
         [](Self& self, Call call) -> Answer {
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"audioTracks",
         [](Self& self, Call call) -> Answer {
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"onPause",
         [](Self& self, Call) -> Answer {
             self.lifecyclePause();
             co_return glaze::Value();
         }},
        {u"onResume",
         [](Self& self, Call) -> Answer {
             self.lifecycleResume();
             co_return glaze::Value();
         }},
        {u"onPictureInPictureModeChanged",
         [](Self& self, Call call) -> Answer {
             // The host reports being inside picture-in-picture while the field holds the
             // opposite, hence the negation. A missing flag counts as having left it.
             self._isOutsidePip = !call.arguments.toBool(false);
             // The field is written directly and not through a setter, so the change has to be
             // announced here.
             Q_EMIT self.changed();
             co_return glaze::Value();
         }},
        {u"onUserLeaveHint",
         [](Self& self, Call) -> Answer {
             // The save is started but not awaited, so the host gets its answer without waiting
             // for it. A live stream has no position worth keeping.
             if (!self._globals.currentLiveStream)
                 self.start(self.saveCurrentProgress());
             co_return glaze::Value();
         }},
        {u"initialSeekComplete",
         [](Self& self, Call) -> Answer {
             self.log(QStringLiteral("initialSeekComplete received"));
             co_return glaze::Value();
         }},
        {u"onPrepareForPiP",
         [](Self& self, Call) -> Answer {
             // A pulse: the flag goes up now and comes down after kPipPulseMs, so listeners see
             // both edges. The host is answered at once, not at the end of the pulse.
             self.setNotifier(self._prepareForPip, true, "onPrepareForPipNotifier", &Self::prepareForPipChanged);
             self._clock.singleShot(kPipPulseMs, &self, [&self] {
                 self.setNotifier(self._prepareForPip, false, "onPrepareForPipNotifier", &Self::prepareForPipChanged);
             });
             co_return glaze::Value();
         }},
        {u"appEvent",
         [](Self& self, Call call) -> Answer {
             // One call that carries lifecycle events as text. onResume and onPause run the same
             // methods as the calls of those names; unknown events are logged and otherwise
             // ignored.
             const QString event = call.arguments.toString();
             if (event == u"onResume") {
                 self.lifecycleResume();
             } else if (event == u"onPause") {
                 self.lifecyclePause();
             } else if (event == u"onStop") {
                 // Set before the wait, so that whatever runs while the save is pending already
                 // sees the stopped lifecycle state.
                 self._player.appLifecycleState = QStringLiteral("stop");
                 co_await self.saveCurrentProgress();
                 self.stopProgressTimer();
             } else if (event == u"onRestart") {
                 self._player.appLifecycleState = QStringLiteral("restart");
             } else {
                 self.log(QStringLiteral("appEvent not handled: ") + event);
             }
             co_return glaze::Value();
         }},
        {u"shutdown",
         [](Self& self, Call) -> Answer {
             // The order matters: playback is paused and the timer stopped first, then the
             // position is saved, and only then is the application closed. Closing earlier could
             // cut off the save.
             self._player.appLifecycleState = QStringLiteral("shutdown");
             self.pause();
             self.stopProgressTimer();
             // Taken before the wait because self may be destroyed while the save is pending. The
             // watch is a local of the coroutine, so it can still be asked afterwards.
             const glaze::Lifetime::Watch lifetime = self._lifetime.watch();
             co_await self.saveCurrentProgress();
             // The lifetime test has to come first: if it has ended, the && keeps self._window
             // from being touched at all.
             if (!lifetime.ended() && self._window.closeApp)
                 co_await self._window.closeApp();
             co_return glaze::Value();
         }},
        {u"onMemoryPressure",
         [](Self& self, Call call) -> Answer {
             if (self._window.memoryPressure)
                 self._window.memoryPressure(call.arguments.toBool(false));
             co_return glaze::Value();
         }},
        {u"showToast",
         [](Self& self, Call call) -> Answer {
             const glaze::Value& message = call.arguments[QStringLiteral("message")];
             if (message.isString()) {
                 const glaze::Value& shortFlag = call.arguments[QStringLiteral("short")];
                 // Short is the default: a missing flag or the value "true" gives a short toast,
                 // anything else a long one. Comparing as text also accepts a flag that the host
                 // sent as a string.
                 if (shortFlag.isNull() || shortFlag.toString() == u"true")
                     util::showToastShort(self._globals.logger(), message.string());
                 else
                     util::showToastLong(self._globals.logger(), message.string());
             }
             co_return glaze::Value();
         }},
        {u"requestCurrentMediaTitle",
         [](Self& self, Call) -> Answer {
             if (self._window.requestCurrentMediaTitle)
                 self._window.requestCurrentMediaTitle();
             co_return glaze::Value();
         }},
        {u"showReconnecting",
         [](Self& self, Call call) -> Answer {
             const glaze::Value& message = call.arguments[QStringLiteral("message")];
             self._indicator.showReconnecting(message.isString() ? message.string()
                                                                 : QStringLiteral("Reconnecting..."));
             co_return glaze::Value();
         }},
        {u"hideBuffering",
         [](Self& self, Call call) -> Answer {
             const glaze::Value& given = call.arguments[QStringLiteral("reason")];
             // The fallback reason can never equal the one tested below, so a call without a
             // reason always hides the indicator.
             const QString reason = given.isString() ? given.string() : QStringLiteral("native_hide");
             // The cleanup after a media change must not remove the indicator of a seek still in
             // progress. Every other reason hides it, even during a seek.
             if (!(self._indicator.currentState() == IndicatorState::seeking && reason == u"media_change_cleanup")) {
                 self._indicator.forceHide(reason);
                 self._indicator.hideBuffering(reason);
             }
             // Cleared in both cases, also when the seeking indicator was left on screen.
             self.setBuffering(false);
             co_return glaze::Value();
         }},
        {u"showMultiViewOverlay",
         [](Self& self, Call) -> Answer {
             if (self._window.showMultiViewOverlay)
                 self._window.showMultiViewOverlay();
             co_return glaze::Value();
         }},
        {u"onOpening",
         [](Self& self, Call) -> Answer {
             self.onOpening();
             co_return glaze::Value();
         }},
        {u"onPlaying",
         [](Self& self, Call) -> Answer {
             self.onPlaying();
             co_return glaze::Value();
         }},
        {u"onTimeChanged",
         [](Self& self, Call call) -> Answer {
             bool ok = false;
             // The time is parsed from its text form. A failed parse returns 0, so only the ok
             // flag tells bad input such as "12.5" from a real time of 0.
             const qint64 time = call.arguments.toString().toLongLong(&ok);
             if (ok)
                 self.onTime(time);
             else
                 self.log(QStringLiteral("onTimeChanged: not an integer time"));
             co_return glaze::Value();
         }},
        {u"settings_requested",
         [](Self& self, Call) -> Answer {
             self.runMenuAction(self._menuActions.openSettingsDrawer);
             co_return glaze::Value();
         }},
        {u"about_requested",
         [](Self& self, Call) -> Answer {
             self.runMenuAction(self._menuActions.showAbout);
             co_return glaze::Value();
         }},
        {u"handleSearchQuery",
         [](Self& self, Call call) -> Answer {
             // search_query_changed does exactly the same, so a change to the search path has to
             // be made in both entries.
             if (self._window.handleSearchQuery)
                 self._window.handleSearchQuery(call.arguments.toString());
             co_return glaze::Value();
         }},
        {u"search_query_changed",
         [](Self& self, Call call) -> Answer {
             if (self._window.handleSearchQuery)
                 self._window.handleSearchQuery(call.arguments.toString());
             co_return glaze::Value();
         }},
        {u"providerDataRequested",
         [](Self& self, Call call) -> Answer {
             // The window receives the whole call, including its method name, and its answer goes
             // back to the host unchanged. providerDataReceived takes the same route.
             if (!self._window.windowData)
                 co_return glaze::Value();
             co_return co_await self._window.windowData(call);
         }},
        {u"providerDataReceived",
         [](Self& self, Call call) -> Answer {
             if (!self._window.windowData)
                 co_return glaze::Value();
             co_return co_await self._window.windowData(call);
         }},
        {u"onStopped",
         [](Self& self, Call) -> Answer {
             // The save follows only once onStopped has completed, and the host is answered after
             // both.
             co_await self.onStopped();
             co_await self.saveCurrentProgress();
             co_return glaze::Value();
         }},
        {u"onPlayerError",
         [](Self& self, Call) -> Answer {
             self.onError(std::nullopt);
             co_return glaze::Value();
         }},
    };
    return table;
}

}  // namespace korvid::playback
