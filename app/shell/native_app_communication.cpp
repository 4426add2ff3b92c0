/*
 * Connects the app with the native player host over one method channel. Commands such as play,
 * seekTo and setMedia go out through it, and the host's calls come in at handle(), are looked up
 * by name in the table at the end and run as coroutines that share the state handlers (onPlaying,
 * onPaused, onStopped, onError). A media switch stays open from setMedia() until a state report,
 * an error or a time limit ends it, and a later request waits meanwhile. Playback positions are
 * saved only once a pending resume seek is settled. Work that outlives a wait checks the _alive
 * token before it touches members.
 */
#include "app/shell/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/foundation/util/vod_progress.h"
#include "app/foundation/watch_history.h"
#include "app/overlays/buffering_indicator_model.h"
#include "app/playback/local_vod_proxy.h"
#include "app/playback/player_globals.h"
#include "app/playback/track_choice.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/value_json.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvid::shell {

namespace {

const QString kTag = QStringLiteral("NativeAppCommunication: ");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A call whose argument is not of the kind its name needs: answered with an error, nothing else happens.
struct ArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The handlers call this inside their coroutine, so the exception comes out of the co_await in
// dispatch(), which logs it and turns it into an "ERROR" reply with this text.
QString requireText(const glaze::Value& argument, const char* method)
{
    if (!argument.isString())
        throw ArgumentError(std::string(method) + ": expected a text argument");
    return argument.string();
}

// Hands back a reference into the argument, so the argument has to outlive its use. The handlers
// pass call.arguments of their own by-value parameter, which lives in the coroutine frame until
// the handler ends.
const glaze::ValueMap& requireMap(const glaze::Value& argument, const char* method)
{
    if (!argument.isMap())
        throw ArgumentError(std::string(method) + ": expected a map argument");
    return argument.map();
}

// Decides whether a position is also saved for the single item. With no stream, or with a type
// other than these two, the callers still update the general playback record and skip only the
// per-item progress.
bool isVodStream(const std::optional<XStream>& stream)
{
    return stream && (stream->streamType == u"movie" || stream->streamType == u"series");
}

// An empty id becomes "no series" instead of an empty text. Saving and clearing progress both pass
// this value, so both name the same item in the same way.
std::optional<QString> seriesIdOf(const XStream& stream)
{
    return stream.seriesId.isEmpty() ? std::nullopt : std::optional<QString>(stream.seriesId);
}

// The user's text for a player error.
QString errorText(const std::optional<glaze::ValueMap>& details)
{
    QString text = QStringLiteral("Playback Error");
    if (!details)
        return text;
    // The text is chosen in this order: a non-empty message, then non-empty details, then the
    // default. Text that is present but empty counts as absent, so the user does not get a blank
    // toast.
    const glaze::Value& message = details->value(QStringLiteral("message"));
    const glaze::Value& extra = details->value(QStringLiteral("details"));
    if (message.isString() && !message.string().isEmpty())
        text = message.string();
    else if (extra.isString() && !extra.string().isEmpty())
        text = extra.string();
    // The four codes below replace the text chosen so far, while another code is only added to it.
    // With the message "Timeout", code 404 gives "Stream not found (404)", but code 502 gives
    // "Timeout (HTTP 502)".
    const glaze::Value* code = details->find(QStringLiteral("httpCode"));
    if (!code)
        return text;
    // The host may send the code as text or as a number, so 404 and "404" are brought to the same
    // form. A value of another kind gives an empty text, which like "null" adds nothing to the
    // message.
    const QString codeText = code->isString() ? code->string()
                             : code->isNumber() ? QString::number(code->toInt())
                             : code->isNull()   ? QStringLiteral("null")
                                                : QString();
    if (codeText == u"404")
        return QStringLiteral("Stream not found (404)");
    if (codeText == u"403")
        return QStringLiteral("Access forbidden (403)");
    if (codeText == u"410")
        return QStringLiteral("Stream expired or unavailable (410)");
    if (codeText == u"500")
        return QStringLiteral("Server error (500)");
    if (!codeText.isEmpty() && codeText != u"null")
        text += QStringLiteral(" (HTTP ") + codeText + u')';
    return text;
}

// Some host events arrive as JSON text instead of a structured value. The result is empty for an
// argument that is not text, for malformed JSON and for JSON that is not a map, such as [1, 2], so
// the callers have one failure case to test.
std::optional<glaze::Value> decodeJsonMap(const glaze::Value& argument)
{
    if (!argument.isString())
        return std::nullopt;
    // parse() throws on malformed text. The exception is swallowed here because the caller logs
    // the failure itself and still answers the host normally.
    try {
        glaze::Value decoded = glaze::valueFromJson(nlohmann::ordered_json::parse(argument.string().toStdString()));
        if (decoded.isMap())
            return decoded;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

// One wait for a seek's confirmation; the first of confirmation and time-out settles it.
class SeekWait : public QObject {
    Q_OBJECT
public:
    // The exchange sets the flag and reads its old value in one step, so a second call returns
    // early. A time-out that fires after a confirmation can therefore not turn the result back to
    // false.
    void settle(bool ok)
    {
        if (std::exchange(_settled, true))
            return;
        // The result is stored before the signal goes out, because the coroutine waiting for
        // settled() reads result() as soon as it resumes.
        _result = ok;
        Q_EMIT settled();
    }
    [[nodiscard]] bool isSettled() const { return _settled; }
    [[nodiscard]] bool result() const { return _result; }

Q_SIGNALS:
    void settled();

private:
    bool _settled = false;
    bool _result = false;
};

struct NativeAppCommunication::Handler {
    const char16_t* name;
    // The call is taken by value so that the coroutine keeps its own copy while it is suspended. A
    // plain function pointer is enough because the table's lambdas capture nothing and get the
    // object as self.
    QCoro::Task<glaze::Value> (*run)(NativeAppCommunication& self, glaze::MethodCall call);
};

NativeAppCommunication::NativeAppCommunication(glaze::MethodChannel& channel, const glaze::Clock& clock,
                                               Globals& globals, playback::PlayerGlobals& player,
                                               overlays::BufferingIndicatorModel& indicator, QObject* parent)
    : QObject(parent), _channel(channel), _clock(clock), _globals(globals), _player(player), _indicator(indicator)
{
    // Incoming calls can arrive from here on. The lambda captures this, which is why the
    // destructor has to put an empty handler in its place.
    _channel.setMethodCallHandler(
        [this](const glaze::MethodCall& call, const glaze::MethodResult& result) { handle(call, result); });
}

NativeAppCommunication::~NativeAppCommunication()
{
    // This goes first: it expires the weak pointers that reply callbacks and suspended coroutines
    // hold, and they stop at their next check instead of touching a destroyed object.
    _alive.reset();
    _channel.setMethodCallHandler({});
}

void NativeAppCommunication::log(const QString& text) const
{
    _globals.logger().logI(kTag + text);
}

// Runs a task that nobody awaits. Its failure would otherwise be lost, so the callback writes the
// error text to the log, unless the object has gone in the meantime.
void NativeAppCommunication::start(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task), [this, alive = std::weak_ptr<int>(_alive)](const QString& text, auto) {
        if (!alive.expired())
            _globals.logger().logE(kTag + text);
    });
}

// --- outgoing commands ---

void NativeAppCommunication::logFailure(const QString& method, const glaze::MethodReply& reply,
                                        const QString& text) const
{
    // A method the host does not implement gets a fixed wording instead of an error code and
    // message. Without a text of the caller's own the line reads "NativeAppCommunication: play not
    // available: not implemented"; with one, the error simply follows that text.
    const QString error = reply.kind == glaze::MethodReply::Kind::NotImplemented
                              ? QStringLiteral("not implemented")
                              : reply.errorCode + QStringLiteral(": ") + reply.errorMessage;
    _globals.logger().logW(text.isEmpty() ? kTag + method + QStringLiteral(" not available: ") + error
                                          : text + error);
}

void NativeAppCommunication::invoke(const QString& method, glaze::Value arguments)
{
    send(method, std::move(arguments));
}

// Sends a command without waiting. The method name and the failure text are captured by value
// because the reply arrives after this function has returned, and a success is dropped silently.
void NativeAppCommunication::send(const QString& method, glaze::Value arguments, QString failureText)
{
    _channel.invokeMethod(method, std::move(arguments),
                          [this, alive = std::weak_ptr<int>(_alive), method,
                           failureText = std::move(failureText)](const glaze::MethodReply& reply) {
                              if (!alive.expired() && !reply.isSuccess())
                                  logFailure(method, reply, failureText);
                          });
}

// Returns the raw reply and logs nothing, unlike send() and askBool(), so the caller has to test
// isSuccess() itself.
QCoro::Task<glaze::MethodReply> NativeAppCommunication::call(const QString& method, glaze::Value arguments)
{
    return _channel.call(method, std::move(arguments));
}

// The parameters are taken by value because they must stay valid in the coroutine frame while the
// reply is awaited. False can mean that the host said no or that the call failed; only the log
// tells the two apart.
QCoro::Task<bool> NativeAppCommunication::askBool(QString method, glaze::Value arguments)
{
    const glaze::MethodReply reply = co_await _channel.call(method, std::move(arguments));
    if (!reply.isSuccess()) {
        logFailure(method, reply);
        co_return false;
    }
    co_return reply.result.toBool(false);
}

// Prepares a resume for a play command after a stop. If playback stopped at 90000 ms,
// initialSeekPositionMs becomes 90000, and onPlaying() later takes it as the target of the app's
// own seek. A position that is already waiting there is kept, and live streams or a record at 0
// are left alone.
void NativeAppCommunication::armResume(const QString& from)
{
    const PlaybackState& record = _globals.playbackState;
    if (_isStopped && !record.url.isEmpty() && record.isVod() && record.positionMs > 0 &&
        _globals.initialSeekPositionMs == 0) {
        _globals.initialSeekPositionMs = record.positionMs;
        log(QStringLiteral("Resuming VOD from stopped state%1 - restoring seek position: %2 ms")
                .arg(from, QString::number(record.positionMs)));
    }
}

void NativeAppCommunication::play()
{
    // This must come before setStopped(false), because armResume() acts only while _isStopped is
    // still set.
    armResume({});
    send(QStringLiteral("play"));
    setStopped(false);
    // Only the short-lived cache is set ahead of the host's answer, so that queryIsPlaying()
    // agrees with the command just sent. The observable playing value waits for the host's own
    // report in onPlaying().
    updateCachedPlayingState(true);
}

// As in play(), only the cached answer changes at once; the notifier, the saved progress and the
// timers follow when the host reports the pause and onPaused() runs.
void NativeAppCommunication::pause()
{
    send(QStringLiteral("pause"));
    updateCachedPlayingState(false);
}

void NativeAppCommunication::playPause()
{
    armResume(QStringLiteral(" via playPause"));
    send(QStringLiteral("playPause"));
    // The command is a toggle, so the outcome is not known here and the playing cache is left as
    // it is. Only the stopped flag can be cleared, since a toggle from the stopped state starts
    // playback.
    if (_isStopped)
        setStopped(false);
}

void NativeAppCommunication::stop()
{
    if (!_globals.currentLiveStream) {
        // The lambda captures nothing and takes its values as parameters, because parameters are
        // copied into the coroutine frame while captures would die with the temporary lambda
        // object. A QCoro task runs at once up to its first real wait, so the position is asked
        // for before the stop command below goes out.
        start([](NativeAppCommunication* self, std::weak_ptr<int> alive) -> QCoro::Task<> {
            try {
                co_await self->saveCurrentProgress();
            } catch (const std::exception& error) {
                if (!alive.expired())
                    self->_globals.logger().logE(QStringLiteral("Error saving progress on stop: ") +
                                                 QString::fromUtf8(error.what()));
            }
        }(this, _alive));
    }
    send(QStringLiteral("stop"));
    setStopped(true);
    // The state is set without waiting for the host's report. When the report comes, onStopped()
    // sets the same values again, and the notifiers stay quiet because nothing changes.
    setPlaying(false);
    updateCachedPlayingState(false);
}

// Answers from the cache while it is younger than kCachedPlayingMs and asks the host otherwise. If
// the host fails, the last known value is returned however old it is, and false when there has
// never been one.
QCoro::Task<bool> NativeAppCommunication::queryIsPlaying()
{
    if (_cachedIsPlaying && _cachedIsPlayingAt && _clock.monotonicMs() - *_cachedIsPlayingAt < kCachedPlayingMs)
        co_return *_cachedIsPlaying;
    std::weak_ptr<int> alive = _alive;
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("isPlaying"));
    // The check comes before the reply is examined, because logging a failure and refreshing the
    // cache both use members.
    if (alive.expired())
        co_return false;
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("isPlaying"), reply, kTag + QStringLiteral("Error getting isPlaying state: "));
        co_return _cachedIsPlaying.value_or(false);
    }
    const bool playing = reply.result.toBool(false);
    updateCachedPlayingState(playing);
    // The host's answer also corrects the observable value, for example when a state report and
    // the real state have drifted apart.
    if (playing != _isPlaying)
        setPlaying(playing);
    co_return playing;
}

// A failed call gives 0, which the progress functions treat as "no usable position" and do not
// save. A failure therefore cannot overwrite a stored position with the start of the media.
QCoro::Task<qint64> NativeAppCommunication::getPosition()
{
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("getPosition"));
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("getPosition"), reply);
        co_return 0;
    }
    co_return reply.result.toInt(0);
}

// Returns 0 when the host fails, so a caller must take 0 as an unknown length and not divide by
// it.
QCoro::Task<qint64> NativeAppCommunication::getDuration()
{
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("getDuration"));
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("getDuration"), reply);
        co_return 0;
    }
    co_return reply.result.toInt(0);
}

// The host counts volume in percent and the app as a fraction, so 45 becomes 0.45. A failed call
// or an answer that is not a number counts as full volume, 1.0.
QCoro::Task<double> NativeAppCommunication::getVolume()
{
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("getVolume"));
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("getVolume"), reply);
        co_return 1.0;
    }
    co_return reply.result.isNumber() ? reply.result.toDouble() / 100.0 : 1.0;
}

QCoro::Task<> NativeAppCommunication::setVolume(double volume)
{
    // Rounding matters because the product can fall just below a whole number: 0.29 * 100.0 is
    // slightly less than 29 in binary floating point, and a plain cast would send 28.
    const int level = static_cast<int>(std::lround(volume * 100.0));
    glaze::ValueMap arguments{{QStringLiteral("level"), level}};
    const glaze::MethodReply reply =
        co_await _channel.call(QStringLiteral("setVolume"), std::move(arguments));
    if (!reply.isSuccess())
        logFailure(QStringLiteral("setVolume"), reply);
}

void NativeAppCommunication::setMediaTitle(const QString& title)
{
    send(QStringLiteral("setMediaTitle"), glaze::ValueMap{{QStringLiteral("title"), title}});
}

QCoro::Task<> NativeAppCommunication::setUserAgent(QString userAgent)
{
    std::weak_ptr<int> alive = _alive;
    // The text is copied into the map and not moved, because it is needed again for the log line
    // after the reply.
    glaze::ValueMap arguments{{QStringLiteral("UA"), userAgent}};
    const glaze::MethodReply reply =
        co_await _channel.call(QStringLiteral("setUserAgent"), std::move(arguments));
    if (alive.expired())
        co_return;
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("setUserAgent"), reply, QStringLiteral("setUserAgent: Error setting user agent: "));
        co_return;
    }
    _globals.logger().logI(QStringLiteral("setUserAgent: Set user agent to: ") + userAgent);
}

QCoro::Task<> NativeAppCommunication::setAllowPiP(bool allow)
{
    std::weak_ptr<int> alive = _alive;
    glaze::ValueMap arguments{{QStringLiteral("enabled"), allow}};
    const glaze::MethodReply reply =
        co_await _channel.call(QStringLiteral("setAllowPiP"), std::move(arguments));
    if (!alive.expired() && !reply.isSuccess())
        logFailure(QStringLiteral("setAllowPiP"), reply, kTag + QStringLiteral("Error setting allowPiP: "));
}

void NativeAppCommunication::togglePiP()
{
    send(QStringLiteral("togglePiP"));
}

void NativeAppCommunication::toggleFullscreen()
{
    send(QStringLiteral("toggleFullscreen"));
}

// False covers three cases: the call failed, the host answered without a value, or this object
// went away during the wait. The null answer gets a log line of its own, since it is not reported
// as a failure.
QCoro::Task<bool> NativeAppCommunication::enableNativeWakelock()
{
    std::weak_ptr<int> alive = _alive;
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("enableNativeWakelock"));
    if (alive.expired())
        co_return false;
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("enableNativeWakelock"), reply, QStringLiteral("Error enabling native wakelock: "));
        co_return false;
    }
    if (reply.result.isNull())
        log(QStringLiteral("enableNativeWakelock returned null (treated as false)"));
    co_return reply.result.toBool(false);
}

QCoro::Task<bool> NativeAppCommunication::disableNativeWakelock()
{
    std::weak_ptr<int> alive = _alive;
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("disableNativeWakelock"));
    if (alive.expired())
        co_return false;
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("disableNativeWakelock"), reply,
                   QStringLiteral("Error disabling native wakelock: "));
        co_return false;
    }
    co_return reply.result.toBool(false);
}

void NativeAppCommunication::showGlazeView()
{
    send(QStringLiteral("showGlazeView"));
}

// The view is given its small size at the top left corner first and is brought to the front
// afterwards, so the commands leave in that order. resizeVLCFull() is the counterpart: full size
// first, then behind the app's own view.
void NativeAppCommunication::resizeVLCSmall(int width, int height)
{
    send(QStringLiteral("resizeVLC"), glaze::ValueMap{{QStringLiteral("x"), 0.0},
                                                      {QStringLiteral("y"), 0.0},
                                                      {QStringLiteral("width"), width},
                                                      {QStringLiteral("height"), height}});
    send(QStringLiteral("vlcViewFront"));
}

void NativeAppCommunication::resizeVLCFull()
{
    send(QStringLiteral("resizeVLCFull"));
    send(QStringLiteral("vlcViewBack"));
}

QCoro::Task<bool> NativeAppCommunication::enableMultiView()
{
    return askBool(QStringLiteral("enableMultiView"));
}

QCoro::Task<bool> NativeAppCommunication::disableMultiView()
{
    return askBool(QStringLiteral("disableMultiView"));
}

QCoro::Task<bool> NativeAppCommunication::mvAddStream(const QString& name, const QString& url)
{
    return askBool(QStringLiteral("mvAddStream"),
                   glaze::ValueMap{{QStringLiteral("url"), url}, {QStringLiteral("name"), name}});
}

QCoro::Task<bool> NativeAppCommunication::mvReplaceActive(const QString& name, const QString& url)
{
    return askBool(QStringLiteral("mvReplaceActive"),
                   glaze::ValueMap{{QStringLiteral("url"), url}, {QStringLiteral("name"), name}});
}

QCoro::Task<bool> NativeAppCommunication::mvSetActiveIndex(int index)
{
    return askBool(QStringLiteral("mvSetActiveIndex"), glaze::ValueMap{{QStringLiteral("index"), index}});
}

QCoro::Task<bool> NativeAppCommunication::mvSwapTiles(int from, int to)
{
    return askBool(QStringLiteral("mvSwapTiles"),
                   glaze::ValueMap{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
}

QCoro::Task<bool> NativeAppCommunication::mvRemoveActive()
{
    return askBool(QStringLiteral("mvRemoveActive"));
}

QCoro::Task<bool> NativeAppCommunication::mvEnterFullscreen()
{
    return askBool(QStringLiteral("mvEnterFullscreen"));
}

QCoro::Task<bool> NativeAppCommunication::mvExitFullscreen()
{
    return askBool(QStringLiteral("mvExitFullscreen"));
}

// The volume goes out exactly as given, while setVolume() sends percent. A value must not be
// multiplied by 100 before it is passed here.
QCoro::Task<bool> NativeAppCommunication::mvSetStreamVolume(int index, double volume)
{
    return askBool(QStringLiteral("mvSetStreamVolume"),
                   glaze::ValueMap{{QStringLiteral("index"), index}, {QStringLiteral("volume"), volume}});
}

QCoro::Task<> NativeAppCommunication::updateTimeshiftState(bool inTimeshiftMode)
{
    std::weak_ptr<int> alive = _alive;
    glaze::ValueMap arguments{{QStringLiteral("inTimeshiftMode"), inTimeshiftMode}};
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("updateTimeshiftState"), std::move(arguments));
    if (!alive.expired() && !reply.isSuccess())
        logFailure(QStringLiteral("updateTimeshiftState"), reply, kTag + QStringLiteral("Error updating timeshift state: "));
}

// Sends the key code and the time for the host's latency log; the key name is the fixed text
// "Unknown".
void NativeAppCommunication::logInputLatency(int keyCode, qint64 timeMs)
{
    send(QStringLiteral("debugInputLatency"), glaze::ValueMap{{QStringLiteral("keyCode"), keyCode},
                                                              {QStringLiteral("keyName"), QStringLiteral("Unknown")},
                                                              {QStringLiteral("glazeTime"), timeMs}});
}

void NativeAppCommunication::getTracksInfo()
{
    // This host sends no track lists of its own: its answer carries them, handed on as the "tracksInfo" call.
    _channel.invokeMethod(QStringLiteral("getTracksInfo"), {},
                          [this, alive = std::weak_ptr<int>(_alive)](const glaze::MethodReply& reply) {
                              // The reply can come after the object is gone, and everything below
                              // works on members.
                              if (alive.expired())
                                  return;
                              if (!reply.isSuccess()) {
                                  logFailure(QStringLiteral("getTracksInfo"), reply);
                                  return;
                              }
                              // An answer of another shape is ignored and leaves the stored track
                              // lists as they were.
                              if (!reply.result.isMap())
                                  return;
                              // The host's audio and subtitle lists make the media's full list.
                              glaze::ValueList tracks;
                              // Audio comes before subtitles in the joined list, so two audio and
                              // three subtitle tracks give five entries in that order. A value
                              // that is not a list adds nothing, and the other kind is still used.
                              for (const char16_t* key : {u"audioTracks", u"subtitleTracks"}) {
                                  const glaze::Value& list = reply.result[QString::fromUtf16(key)];
                                  if (list.isList())
                                      tracks.insert(tracks.end(), list.list().begin(), list.list().end());
                              }
                              // The name "tracksInfo" makes handleTrackList() treat the joined
                              // list as the full one: it replaces the stored list, runs both
                              // automatic choices and emits changed().
                              handleTrackList(QStringLiteral("tracksInfo"), glaze::Value(std::move(tracks)));
                          });
}

void NativeAppCommunication::setAudioTrack(int index)
{
    send(QStringLiteral("setAudioTrack"), glaze::ValueMap{{QStringLiteral("index"), index}});
}

void NativeAppCommunication::setSpu(int index)
{
    send(QStringLiteral("setSpu"), glaze::ValueMap{{QStringLiteral("index"), index}});
}

void NativeAppCommunication::setFontSize()
{
    send(QStringLiteral("setFontSize"), glaze::ValueMap{{QStringLiteral("size"), 20}});
}

// Applies the user's language settings to a list just received. The flag is false for an
// audio-only list, in which no subtitle can be looked for; the audio choice is made in both cases.
void NativeAppCommunication::chooseTracks(const glaze::ValueList& tracks, bool subtitles)
{
    if (subtitles) {
        const QString preference = _globals.settings.defaultSubtitleLanguage.trimmed();
        // Without a subtitle language nothing is sent, so the host's current subtitle choice
        // stays.
        if (!preference.isEmpty()) {
            if (const auto choice = playback::chooseSubtitleTrack(tracks, preference)) {
                log(QStringLiteral("autoSelectSubtitles choosing track %1 for language %2%3")
                        .arg(choice->id)
                        .arg(preference.toLower(), choice->forced ? QStringLiteral(" (forced fallback)") : QString()));
                // The font size is sent just before the track is chosen, so the host has it when
                // the subtitles start.
                setFontSize();
                setSpu(static_cast<int>(choice->id));
            } else if (!playback::normalizeForComparison(preference).isEmpty()) {
                log(QStringLiteral("autoSelectSubtitles - No subtitle track found matching \"%1\".")
                        .arg(preference.toLower()));
            }
        }
    }
    // Unlike the subtitle branch, an empty audio preference is still handed on, and
    // chooseAudioTrack() decides whether there is anything to choose.
    const QString audioPreference = _globals.settings.defaultAudioLanguage.trimmed().toLower();
    if (const auto audio = playback::chooseAudioTrack(tracks, audioPreference)) {
        log(QStringLiteral("autoSelectAudio choosing track %1 for language %2").arg(*audio).arg(audioPreference));
        setAudioTrack(static_cast<int>(*audio));
    }
}

// Takes a track list either as a structured list or as JSON text and puts it into the store that
// belongs to the call's name. "tracksInfo" and "audioTracks" have their own stores, and the other
// names that reach this function, "spuTracks" and "spuTracksChanged", share the third.
void NativeAppCommunication::handleTrackList(const QString& callName, const glaze::Value& argument)
{
    const bool full = callName == u"tracksInfo";
    const bool audioOnly = callName == u"audioTracks";
    glaze::ValueList& stored = full ? _player.tracksInfo : audioOnly ? _player.audioTracks : _player.spuTracks;
    if (argument.isList()) {
        // Every element is tested before anything is stored, so one bad element leaves the earlier
        // list whole and emits no signal.
        for (const glaze::Value& element : argument.list()) {
            if (!element.isMap()) {
                log(QStringLiteral("Error processing %1 List: an element is not a map").arg(callName));
                return;
            }
        }
        stored = argument.list();
        if (full)
            log(QStringLiteral("_handleTracksInfoList - Received %1 tracks.").arg(stored.size()));
        // Lists of subtitle tracks alone are stored without any automatic choice. Only the full
        // list lets chooseTracks() look at subtitles as well as audio.
        if (full || audioOnly)
            chooseTracks(stored, full);
        Q_EMIT changed();
        return;
    }
    if (!argument.isString())
        return;
    const QString text = argument.string();
    // An empty full list needs no parsing, no log line and no choice of tracks; it only clears the
    // store and tells the listeners.
    if (full && text == u"[]") {
        stored.clear();
        Q_EMIT changed();
        return;
    }
    log(QStringLiteral("%1 (JSON): %2").arg(callName, _globals.logger().mask(text)));
    // The JSON word null means that there are no tracks. It is handled before the parser because
    // the decoded value would not be a list and would end up as a decoding error.
    if (text == u"null") {
        stored.clear();
        Q_EMIT changed();
        return;
    }
    try {
        glaze::Value decoded = glaze::valueFromJson(nlohmann::ordered_json::parse(text.toStdString()));
        if (!decoded.isList())
            throw std::invalid_argument("not a list");
        stored = decoded.list();
        if (!stored.empty())
            log(QStringLiteral("Parsed %1 tracks from JSON.").arg(stored.size()));
        if (full || audioOnly)
            chooseTracks(stored, full);
    } catch (const std::exception& error) {
        log(QStringLiteral("Error decoding %1 JSON: %2").arg(callName, QString::fromUtf8(error.what())));
        // Text that cannot be decoded empties the store, in contrast to the list branch above,
        // which keeps the old list when it finds a bad element. Listeners are told in this case
        // too.
        stored.clear();
    }
    Q_EMIT changed();
}

// --- observable values ---

void NativeAppCommunication::setNotifier(bool& field, bool value, const char* name,
                                         void (NativeAppCommunication::*signal)(bool))
{
    // Equal values end here, so listeners hear only of real changes and the callers may set the
    // same state repeatedly without harm.
    if (field == value)
        return;
    _globals.logger().logD(QStringLiteral("[Notifier Update] '%1' changing from %2 to %3")
                               .arg(QLatin1String(name), boolText(field), boolText(value)));
    // The field changes before the signal goes out, so a listener that reads the getter inside its
    // slot already gets the new value.
    field = value;
    Q_EMIT(this->*signal)(value);
}

void NativeAppCommunication::setPlaying(bool playing)
{
    setNotifier(_isPlaying, playing, "isPlayingNotifier", &NativeAppCommunication::isPlayingChanged);
}

void NativeAppCommunication::setStopped(bool stopped)
{
    setNotifier(_isStopped, stopped, "isStoppedNotifier", &NativeAppCommunication::isStoppedChanged);
}

void NativeAppCommunication::setBuffering(bool buffering)
{
    // std::exchange stores the new value and returns the old one, so the comparison detects a
    // change and the member is up to date when the signal runs.
    if (std::exchange(_isBuffering, buffering) != buffering)
        Q_EMIT bufferingChanged(buffering);
}

void NativeAppCommunication::setProgress(double progress)
{
    if (std::exchange(_progress, progress) != progress)
        Q_EMIT progressChanged(progress);
}

// The time stamp is renewed even if the value stays the same. Each report or command thus restarts
// the period in which queryIsPlaying() answers without asking the host.
void NativeAppCommunication::updateCachedPlayingState(bool playing)
{
    _cachedIsPlaying = playing;
    _cachedIsPlayingAt = _clock.monotonicMs();
}

// --- progress ---

QCoro::Task<> NativeAppCommunication::saveCurrentProgress()
{
    // Live streams have no position worth resuming, and without a URL there is no item the
    // position could belong to.
    if (_globals.currentLiveStream || _globals.currentUrl.isEmpty()) {
        _globals.logger().logD(QStringLiteral("_saveCurrentProgress: Skipping, not VOD or no URL."));
        co_return;
    }
    // The URL is remembered before the wait so that it can be compared afterwards. The user may
    // have switched to another item while the host was answering.
    const QString url = _globals.currentUrl;
    std::weak_ptr<int> alive = _alive;
    const qint64 position = co_await getPosition();
    // The answer belongs to the media asked about: after a switch it must not land in the next item's record.
    if (alive.expired() || position <= 0 || _globals.currentUrl != url || !resumeSeekAllowsSaving(position))
        co_return;
    try {
        // The record is first filled from the globals and then gets the position, so that the
        // position just read is the last thing written into it.
        _globals.playbackState.captureFromGlobals(_globals);
        _globals.playbackState.updatePosition(_globals, position);
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::saveVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream), position);
        } else {
            _globals.logger().logD(
                QStringLiteral("[_saveCurrentProgress] Not saving VOD progress (stream info unavailable or not VOD)"));
        }
    } catch (const std::exception& error) {
        _globals.logger().logE(QStringLiteral("Error saving progress: ") + QString::fromUtf8(error.what()));
    }
}

// Differs from saveCurrentProgress() in what it records: it also marks the record as not playing
// and writes the preferences directly. The guards are the same, including the check that the
// answer still belongs to the same URL.
QCoro::Task<> NativeAppCommunication::saveProgressOnPause()
{
    if (_globals.currentLiveStream || _globals.currentUrl.isEmpty()) {
        _globals.logger().logD(QStringLiteral("_saveCurrentProgressOnPause: Skipping, not VOD or no URL."));
        co_return;
    }
    const QString url = _globals.currentUrl;
    std::weak_ptr<int> alive = _alive;
    const qint64 position = co_await getPosition();
    if (alive.expired() || _globals.currentUrl != url)
        co_return;
    if (position < 1) {
        _globals.logger().logD(QStringLiteral("_saveCurrentProgressOnPause: Position is 0 or invalid, not saving"));
        co_return;
    }
    // While a resume seek is under way the host may still report the start of the media. Saving
    // that would overwrite the point the user wants to return to.
    if (!resumeSeekAllowsSaving(position))
        co_return;
    try {
        _globals.playbackState.captureFromGlobals(_globals);
        _globals.playbackState.positionMs = position;
        _globals.playbackState.wasPlaying = false;
        _globals.playbackState.saveToPrefs(_globals);
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::saveVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream), position);
        }
    } catch (const std::exception& error) {
        _globals.logger().logE(QStringLiteral("_saveCurrentProgressOnPause: Error saving progress: ") +
                               QString::fromUtf8(error.what()));
    }
}

// Tells whether reported positions can be believed after a resume was requested. With a target of
// 600000 ms, a first report of 1200 ms is 598800 away and gives false, unless that is below the
// tolerance; a report close to 600000 settles the wait for good.
bool NativeAppCommunication::settleResumeSeek(qint64 positionMs)
{
    if (!_pendingResume)
        return true;
    if (std::abs(positionMs - _pendingResume->positionMs) < kRenderTargetToleranceMs) {
        _pendingResume.reset();
        return true;
    }
    // A seek that is never confirmed must not block saving forever. After kRenderSafetyMs the wait
    // is dropped and the reported positions are taken as they are.
    if (_clock.monotonicMs() - _pendingResume->sinceMs < kRenderSafetyMs)
        return false;
    log(QStringLiteral("Resume seek to %1 ms not confirmed in time: saving positions again")
            .arg(_pendingResume->positionMs));
    _pendingResume.reset();
    return true;
}

bool NativeAppCommunication::resumeSeekAllowsSaving(qint64 positionMs)
{
    if (settleResumeSeek(positionMs))
        return true;
    // This point is reached only when settleResumeSeek() returned false, which it does only while
    // a resume is pending. The dereference of the pending position below relies on that.
    _globals.logger().logD(QStringLiteral("Resume seek to %1 ms not confirmed yet: keeping the saved position, not %2")
                               .arg(*pendingResumeMs())
                               .arg(positionMs));
    return false;
}

// An earlier timer is stopped first, so repeated playing reports do not leave several timers
// running. For a live stream the function therefore only ends the old timer.
void NativeAppCommunication::startProgressTimer()
{
    stopProgressTimer();
    if (_globals.currentLiveStream)
        return;
    _progressTimer = _clock.createTimer();
    connect(_progressTimer.get(), &glaze::Timer::timeout, this, [this] { start(progressTick()); });
    _progressTimer->start(kProgressTimerMs);
}

void NativeAppCommunication::stopProgressTimer()
{
    if (_progressTimer) {
        _progressTimer->stop();
        // release() empties the pointer, which makes a second stop harmless, and deleteLater()
        // leaves the deletion to the event loop, so stopping is possible even from a slot of the
        // timer itself.
        _progressTimer.release()->deleteLater();
    }
}

// The periodic save while a video plays. It puts only the new position into the existing record,
// without capturing the rest from the globals again as saveCurrentProgress() does. After the wait
// it checks again that the same item is playing and that it is not live.
QCoro::Task<> NativeAppCommunication::progressTick()
{
    if (_globals.currentLiveStream)
        co_return;
    const QString url = _globals.currentUrl;
    std::weak_ptr<int> alive = _alive;
    const qint64 position = co_await getPosition();
    if (alive.expired() || position <= 0 || _globals.currentLiveStream || _globals.currentUrl != url ||
        !resumeSeekAllowsSaving(position))
        co_return;
    try {
        _globals.playbackState.updatePosition(_globals, position);
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::saveVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream), position);
        }
    } catch (const std::exception& error) {
        _globals.logger().logE(QStringLiteral("Progress timer error: ") + QString::fromUtf8(error.what()));
    }
}

void NativeAppCommunication::startLiveTimelineTimer()
{
    stopLiveTimelineTimer();
    if (!_globals.currentLiveStream)
        return;
    // Only the Plex timeline reads the live position; until the Plex client exists nothing is polled.
}

void NativeAppCommunication::stopLiveTimelineTimer()
{
    if (_liveTimelineTimer) {
        _liveTimelineTimer->stop();
        _liveTimelineTimer.release()->deleteLater();
    }
}

// --- incoming calls ---

void NativeAppCommunication::lifecyclePause()
{
    _player.appLifecycleState = QStringLiteral("pause");
    // The save is started and not awaited, and the timers stop right after it, so no further tick
    // follows while the app is paused.
    start(saveCurrentProgress());
    stopProgressTimer();
    stopLiveTimelineTimer();
}

void NativeAppCommunication::lifecycleResume()
{
    _player.appLifecycleState = QStringLiteral("resume");
    // Timers come back only when playback was still going on. If the player was paused, the next
    // onPlaying() starts them.
    if (!_isPlaying)
        return;
    if (_globals.currentLiveStream)
        startLiveTimelineTimer();
    else
        startProgressTimer();
}

void NativeAppCommunication::handle(const glaze::MethodCall& call, const glaze::MethodResult& result)
{
    // Keeps the latest kKeptCalls calls; when the limit is passed, the oldest one goes.
    _received.push_back(call);
    if (_received.size() > kKeptCalls)
        _received.pop_front();
    // The signal goes out before the call is dispatched and also for names the table does not
    // know. seekToInitialPosition() depends on it to notice "initialSeekComplete".
    Q_EMIT incomingCall(call);
    // No failure callback is needed, because dispatch() catches standard exceptions itself and
    // answers the host with an error.
    glaze::startGuarded(dispatch(call, result), {});
}

QCoro::Task<> NativeAppCommunication::dispatch(glaze::MethodCall call, glaze::MethodResult result)
{
    const auto& table = handlers();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const Handler& handler) { return call.method == handler.name; });
    // An unknown name is answered with an empty success and not with an error, so a host that
    // sends more calls than the table knows is not disturbed.
    if (it == table.end()) {
        log(QStringLiteral("Received unhandled method call: ") + call.method);
        result.success();
        co_return;
    }
    std::weak_ptr<int> alive = _alive;
    try {
        glaze::Value answer = co_await it->run(*this, call);
        result.success(std::move(answer));
    } catch (const std::exception& error) {
        // Only the log needs this object. The reply is a copy held by the coroutine, so the host
        // gets its error answer even when the object has been destroyed during the handler.
        if (!alive.expired())
            _globals.logger().logE(kTag + call.method + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        result.error(QStringLiteral("ERROR"), QString::fromUtf8(error.what()));
    }
}

// Menu actions are set from outside and may be empty, in which case nothing happens. The others
// run after kMenuActionDelayMs and not inside the host's call.
void NativeAppCommunication::runMenuAction(const std::function<void()>& action)
{
    if (!action)
        return;
    _clock.singleShot(kMenuActionDelayMs, this, action);
}

// Translates the host's state words into the handlers shared with the numbered events. Paused,
// Stopped and Error end with saveCurrentProgress(), after the state itself has been set; a word
// not listed here is only logged.
QCoro::Task<> NativeAppCommunication::onState(QString state)
{
    if (state == u"Playing") {
        onPlaying();
    } else if (state == u"Paused") {
        onPaused();
        co_await saveCurrentProgress();
    } else if (state == u"Stopped") {
        co_await onStopped();
        co_await saveCurrentProgress();
    } else if (state == u"Buffering") {
        setBuffering(true);
        if (_hooks.dismissStartupScreen)
            _hooks.dismissStartupScreen();
        _indicator.startBuffering();
        // Buffering shows that the host has taken up the new media, so the switch counts as
        // finished and a queued request may start.
        onMediaSwitchCompleted();
    } else if (state == u"Opening") {
        onOpening();
    } else if (state == u"Error") {
        onError(std::nullopt);
        co_await saveCurrentProgress();
    } else if (state == u"LoudnessChanged") {
        // A loudness report implies sound, so the state is set to playing. Unlike onPlaying(),
        // this starts no timer, no seek and no wait for the first picture.
        setPlaying(true);
        setStopped(false);
        setBuffering(false);
        updateCachedPlayingState(true);
        _indicator.hide(QStringLiteral("loudness_implies_playing"));
    } else {
        log(QStringLiteral("Unhandled player state from mediaPlayerStateChanged: ") + state);
    }
}

// The media is neither playing nor stopped in this state, so both flags are cleared while
// buffering is on. Opening does not end a media switch; that is left to a later report or to the
// time limit.
void NativeAppCommunication::onOpening()
{
    if (_hooks.dismissStartupScreen)
        _hooks.dismissStartupScreen();
    setBuffering(true);
    setPlaying(false);
    setStopped(false);
    updateCachedPlayingState(false);
    _indicator.startBuffering();
    setProgress(0.0);
}

void NativeAppCommunication::startRenderWait(std::optional<qint64> target)
{
    _isWaitingForRendering = true;
    _renderTargetPositionMs = target;
    _waitingForRenderingSince = _clock.monotonicMs();
    // Timers started for a wait remember its number. When a newer wait has begun, the numbers
    // differ and the old timer does nothing.
    ++_renderWaitGeneration;
}

void NativeAppCommunication::clearWaitingForRendering()
{
    _isWaitingForRendering = false;
    _renderTargetPositionMs.reset();
    _waitingForRenderingSince.reset();
    // Ending a wait also changes the number, so timers that are still running for it find a
    // mismatch and cannot hide an indicator that belongs to something later.
    ++_renderWaitGeneration;
}

// Handles the host's playing report: sets the state, starts the timers, asks for the tracks once
// and then waits for proof that the picture runs. Depending on the start, that wait has no target,
// a position the host seeks to, or a position the app must seek to itself.
void NativeAppCommunication::onPlaying()
{
    if (!_isPlaying)
        _globals.logger().logI(QStringLiteral("NativeAppCommunication: the player is playing"));
    setPlaying(true);
    setStopped(false);
    setBuffering(false);
    updateCachedPlayingState(true);
    _globals.playbackState.savePlayingState(_globals, true);
    startProgressTimer();
    if (_globals.currentLiveStream)
        startLiveTimelineTimer();
    else
        stopLiveTimelineTimer();
    if (_hooks.dismissStartupScreen)
        _hooks.dismissStartupScreen();
    // The playing state is reported again after each pause or buffering. The flag limits the
    // request to one per media, and setMedia() clears it.
    if (!_tracksAsked) {
        _tracksAsked = true;
        getTracksInfo();
    }
    // A wait is already running with its own timers. Starting again would move its start time and
    // could send the seek a second time.
    if (_isWaitingForRendering)
        return;

    // This is the number the coming startRenderWait() will give to the wait. If the counter stands
    // at 7, the timers remember 8 and the wait becomes 8; when clearWaitingForRendering() moves it
    // on to 9, they no longer match.
    const quint64 generation = _renderWaitGeneration + 1;
    // Start without a resume position: there is no target to compare with, so the wait ends either
    // by a time report in onTime() or by this timer, whichever comes first.
    if (_renderTargetPositionMs.value_or(0) <= 0 && _globals.initialSeekPositionMs < 1) {
        startRenderWait(std::nullopt);
        _clock.singleShot(kPlayingConfirmMs, this, [this, generation] {
            if (_isPlaying && _isWaitingForRendering && generation == _renderWaitGeneration) {
                _isWaitingForRendering = false;
                _indicator.hide(QStringLiteral("playing_state_confirmed"));
            }
        });
        onMediaSwitchCompleted();
        return;
    }
    // One seek per start. setMedia handed the host its resume position, which the host performs itself; only a
    // play after a stop leaves the seek to the app.
    if (_indicator.currentState() != overlays::IndicatorState::seeking)
        _indicator.showSeeking();
    // A target already set here comes from setMedia(), which handed the position to the host. Both
    // values must be read before startRenderWait(), which overwrites the target.
    const bool hostSeeks = _renderTargetPositionMs.value_or(0) > 0;
    const qint64 target = hostSeeks ? *_renderTargetPositionMs : _globals.initialSeekPositionMs;
    startRenderWait(target);
    // From now on positions are not saved until the target is reached or the wait for it has run
    // out; see settleResumeSeek().
    if (!_globals.currentLiveStream)
        _pendingResume = PendingResume{target, _clock.monotonicMs()};
    if (!hostSeeks) {
        // Cleared at once so that the next playing report does not seek again. The delayed call
        // works with its own copy of the target.
        _globals.initialSeekPositionMs = 0;
        // The seek is sent after a short delay and only if playback still runs then, as the user
        // may have paused or stopped in between.
        _clock.singleShot(kInitialSeekDelayMs, this, [this, target] {
            if (_isPlaying)
                start([](NativeAppCommunication* self, qint64 ms) -> QCoro::Task<> {
                    co_await self->seekToInitialPosition(ms);
                }(this, target));
        });
    } else {
        // The host's seek: one more only when no time report confirms it in 5 s.
        _seekSaveUrl = _globals.currentUrl;
        _clock.singleShot(kInitialSeekWaitMs, this, [this, target, generation] {
            if (_isWaitingForRendering && generation == _renderWaitGeneration) {
                log(QStringLiteral("Initial seek not confirmed after 5 s, sending it once more"));
                send(QStringLiteral("seekToInitialPosition"), glaze::ValueMap{{QStringLiteral("positionMs"), target}});
            }
        });
    }
    // The last resort for a seek that no time report confirms: without it the seeking indicator
    // could stay on the screen.
    _clock.singleShot(kRenderSafetyMs, this, [this, generation] {
        if (_isWaitingForRendering && generation == _renderWaitGeneration) {
            _globals.logger().logI(QStringLiteral("_handlePlayingState: Safety timeout - hiding indicator after 20s"));
            clearWaitingForRendering();
            _indicator.hide(QStringLiteral("playing_state_timeout"));
        }
    });
    onMediaSwitchCompleted();
}

void NativeAppCommunication::onPaused()
{
    setPlaying(false);
    setBuffering(false);
    updateCachedPlayingState(false);
    // Ends a wait for the picture, if there is one, and makes its timers lapse. Otherwise they
    // could act on an indicator shown after the pause.
    clearWaitingForRendering();
    _indicator.hide(QStringLiteral("paused_state"));
    _globals.playbackState.savePlayingState(_globals, false);
    start(saveProgressOnPause());
    stopLiveTimelineTimer();
    if (_hooks.releaseKeepAwake)
        start(_hooks.releaseKeepAwake());
    // disableNativeWakelock() yields a bool while start() takes a task without a result, so this
    // small coroutine awaits the one and drops its value.
    start([](NativeAppCommunication* self) -> QCoro::Task<> { co_await self->disableNativeWakelock(); }(this));
    stopProgressTimer();
}

// The visible state changes first and without a wait; the two releases that follow may suspend.
// The media switch is ended only after them, so a queued request does not start before keep-awake
// has been dealt with.
QCoro::Task<> NativeAppCommunication::onStopped()
{
    stopProgressTimer();
    setPlaying(false);
    setStopped(true);
    setBuffering(false);
    updateCachedPlayingState(false);
    clearWaitingForRendering();
    _indicator.hide(QStringLiteral("stopped_state"));
    std::weak_ptr<int> alive = _alive;
    const QString& lifecycle = _player.appLifecycleState;
    // In these states the keep-awake hook is skipped and the reason is logged. The native wakelock
    // call further down is made either way.
    if (lifecycle == u"stop" || lifecycle == u"shutdown" || lifecycle == u"shutdown_requested") {
        log(QStringLiteral("Stopped: keeping the screen keep-awake as it is (app state ") + lifecycle + u')');
    } else if (_hooks.releaseKeepAwake) {
        try {
            // A failing hook is caught here so that the steps after it still run, above all the
            // end of the media switch, on which a queued request depends.
            co_await _hooks.releaseKeepAwake();
        } catch (const std::exception& error) {
            if (!alive.expired())
                _globals.logger().logE(kTag + QStringLiteral("keep-awake release failed: ") +
                                       QString::fromUtf8(error.what()));
        }
    }
    if (alive.expired())
        co_return;
    co_await disableNativeWakelock();
    if (alive.expired())
        co_return;
    onMediaSwitchCompleted();
    stopLiveTimelineTimer();
}

void NativeAppCommunication::onError(const std::optional<glaze::ValueMap>& details)
{
    _indicator.hideBuffering(QStringLiteral("error_state_received"));
    _indicator.hide(QStringLiteral("error_state_backup"));
    // Details are replaced only by new details. A bare error report that follows a detailed one
    // therefore does not erase what is known about the failure.
    if (details)
        _player.lastPlaybackError = details;
    stopProgressTimer();
    // A live stream that is being retried is not shown as stopped: the cache says playing, and the
    // playing notifier keeps its value. In the other cases the error ends playback.
    if (_globals.currentLiveStream && _indicator.currentState() == overlays::IndicatorState::retrying) {
        setBuffering(false);
        setStopped(false);
        updateCachedPlayingState(true);
    } else {
        setPlaying(false);
        setStopped(true);
        setBuffering(false);
        updateCachedPlayingState(false);
    }
    _indicator.forceHide(QStringLiteral("final_error_hide"));
    const QString text = errorText(details);
    // The toast is posted to the event loop, so it appears only after this handler has finished
    // its state changes. The text is copied into the lambda for that reason.
    QMetaObject::invokeMethod(
        this, [this, text] { util::showToastLong(_globals.logger(), text); }, Qt::QueuedConnection);
    onMediaSwitchCompleted();
    stopLiveTimelineTimer();
}

QCoro::Task<> NativeAppCommunication::onEndReached()
{
    stopProgressTimer();
    setProgress(1.0);
    setPlaying(false);
    setStopped(true);
    setBuffering(false);
    updateCachedPlayingState(false);
    _indicator.hide(QStringLiteral("end_reached_state"));
    Q_EMIT endReached();
    // This host reports the end only when the media really ended, never for a stop or a switch.
    if (!_globals.currentLiveStream && _globals.currentStreamId > 0 && !_globals.currentProviderName.isEmpty()) {
        // With the position at 0 the finished item starts from the beginning next time, since
        // armResume() restores only positions above 0.
        _globals.playbackState.positionMs = 0;
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::clearVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream));
        } else {
            _globals.logger().logD(
                QStringLiteral("[_handleEndReached] Not clearing VOD progress (stream info unavailable or not VOD)"));
        }
        _globals.playbackState.saveToPrefs(_globals);
        // Called after the record has been saved, so whatever the hook starts finds the finished
        // item already stored. It runs for each finished item that passes the test above, whatever
        // its stream type.
        if (_hooks.endOfSeriesItem)
            _hooks.endOfSeriesItem();
    }
    onMediaSwitchCompleted();
    // Nothing is awaited here, but the function needs one coroutine statement to be a coroutine
    // and to return its task.
    co_return;
}

// Receives each time report in milliseconds. It updates the progress, settles a pending resume and
// ends the wait for the picture when the time shows that the media really runs.
void NativeAppCommunication::onTime(qint64 timeMs)
{
    // A total of 0 means that the length is not known, and the progress is left alone. Otherwise
    // 30000 of 120000 ms gives 0.25; the casts are needed because the integer division would give
    // 0.
    if (_player.currentStreamTotalDurationMillis > 0)
        setProgress(static_cast<double>(timeMs) / static_cast<double>(_player.currentStreamTotalDurationMillis));
    // Called for its effect and not for its result: a report near the target clears the pending
    // resume, and the next save is allowed again.
    if (timeMs > 0)
        settleResumeSeek(timeMs);
    if (!_isWaitingForRendering || timeMs <= 0)
        return;
    bool confirmed = false;
    // With a target, the time has to be close to it. Without one, a positive time counts as proof
    // only after kRenderNoTargetMs, so that a leftover report from just before the start is not
    // taken for the new picture.
    if (_renderTargetPositionMs)
        confirmed = std::abs(timeMs - *_renderTargetPositionMs) < kRenderTargetToleranceMs;
    else
        confirmed = _waitingForRenderingSince && _clock.monotonicMs() - *_waitingForRenderingSince > kRenderNoTargetMs;
    if (!confirmed)
        return;
    // Copied because clearWaitingForRendering() empties the member, and the target is still needed
    // to store the position.
    const std::optional<qint64> target = _renderTargetPositionMs;
    clearWaitingForRendering();
    _indicator.hide(QStringLiteral("video_rendering_confirmed"));
    if (target && *target > 0 && !_globals.currentLiveStream && _globals.currentUrl == _seekSaveUrl) {
        // A confirmed resume seek: its position belongs to the item it was made for.
        _globals.playbackState.positionMs = *target;
        _globals.playbackState.saveToPrefs(_globals);
    }
    // The callback is taken out of the member before it runs, so it is called at most once for a
    // seek.
    if (auto confirm = std::exchange(_onSeekConfirmed, {}))
        confirm();
}

// --- media switching ---

bool NativeAppCommunication::isLoopbackUrl(const QString& url)
{
    // Recognises addresses on this machine so that one served by the local proxy is not sent
    // through a proxy again. Only plain http counts, and QUrl::host() returns an IPv6 host without
    // brackets, hence "::1".
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme() != u"http")
        return false;
    const QString host = parsed.host();
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
}

// Starts a new item in this order: flush the history, show the loading indicator, prepare a local
// proxy for a video, wait in the queue if another switch is running, then send the command. The
// later part of the switch is driven by the host's state reports through onMediaSwitchCompleted().
QCoro::Task<> NativeAppCommunication::setMedia(QString url, std::optional<playback::LocalProxyDescriptor> localProxy)
{
    std::weak_ptr<int> alive = _alive;
    // Guarded separately from the rest, since a history that cannot be written is no reason to
    // refuse playback.
    try {
        _globals.watchHistory().flushPendingChanges();
    } catch (const std::exception& error) {
        _globals.logger().logW(kTag + QStringLiteral("watch history flush failed: ") + QString::fromUtf8(error.what()));
    }
    try {
        // While a seek is shown, both the indicator and the wait for its target are left alone. An
        // indicator that already shows loading or buffering is kept as well, which avoids a
        // flicker between two messages.
        if (_indicator.currentState() != overlays::IndicatorState::seeking) {
            clearWaitingForRendering();
            const bool showing = _indicator.isVisible() &&
                                 (_indicator.currentState() == overlays::IndicatorState::loading ||
                                  _indicator.currentState() == overlays::IndicatorState::buffering);
            if (!showing) {
                _indicator.hide(QStringLiteral("new_media_starting"));
                co_await _clock.sleep(50);
                if (alive.expired())
                    co_return;
                _indicator.showLoading(QStringLiteral("Loading..."));
            }
        }
        const QString previousMediaId = std::exchange(_player.currentProxyMediaId, QString());
        QString address = localProxy ? localProxy->localUrl : url;
        const bool live = _globals.currentLiveStream;
        // The proxy is prepared only for videos that have an address, do not already come with a
        // descriptor and are not served from this machine.
        if (!localProxy && !live && !url.isEmpty() && !isLoopbackUrl(url) && _proxy) {
            const QString origin = _player.currentOriginalUrl.isEmpty() ? url : _player.currentOriginalUrl;
            // The overrides replace the default headers as a whole; the two sets are not merged.
            const OrderedMap<QString, QString> headers = !_globals.currentPlaybackHeaderOverrides.empty()
                                                             ? _globals.currentPlaybackHeaderOverrides
                                                             : _globals.defaultHeaders;
            const qint64 resume = _globals.initialSeekPositionMs >= 1 ? _globals.initialSeekPositionMs : 0;
            try {
                localProxy = co_await _proxy->prepareForPlayback(headers, playback::inferMediaTypeFromUrl(origin),
                                                                 origin, resume);
                if (alive.expired())
                    co_return;
                if (localProxy) {
                    address = localProxy->localUrl;
                    _player.currentOriginalUrl = localProxy->originalUrl;
                }
            } catch (const std::exception& error) {
                if (alive.expired())
                    co_return;
                // A failed preparation is not fatal: address still holds the plain URL, so the
                // item is played without the proxy.
                localProxy.reset();
                log(QStringLiteral("Auto proxy setup failed: ") + _globals.logger().mask(QString::fromUtf8(error.what())));
            }
        }

        // Only one switch runs at a time. While item A is in flight, a request for B is kept, and
        // a later one for C takes its place, so C follows A and B is never sent.
        if (_isMediaSwitchInProgress) {
            const bool isNew = !_inFlightMediaUrl.isEmpty() && _inFlightMediaUrl != address;
            const qint64 elapsedS =
                _mediaSwitchStartedAt ? (_clock.monotonicMs() - *_mediaSwitchStartedAt) / 1000 : 0;
            // Abandoning a switch takes both conditions, a different address and an age of at
            // least kSwitchStaleS full seconds. A repeated request for the same address is queued
            // however long the first one takes.
            const bool stale = _mediaSwitchStartedAt && elapsedS >= kSwitchStaleS;
            if (!(isNew && stale)) {
                // A descriptor that has been prepared is stored with its address, so replaying the
                // request does not prepare the proxy a second time.
                _queuedMediaRequest = std::make_pair(address, localProxy);
                log(QStringLiteral("Queued setMedia (previous switch in-flight)"));
                co_return;
            }
            log(QStringLiteral("Abandoning a media switch in flight for %1 s").arg(elapsedS));
            // The newest request wins: the abandoned switch's queue is dropped, not replayed over it.
            _queuedMediaRequest.reset();
            onMediaSwitchCompleted();
        }

        // There is no co_await between the test above and the invokeMethod() below, so no other
        // setMedia() can run in between and find the flags half set.
        _isMediaSwitchInProgress = true;
        _inFlightMediaUrl = address;
        _mediaSwitchStartedAt = _clock.monotonicMs();
        if (_mediaSwitchWatchdog)
            _mediaSwitchWatchdog->stop();
        // This timer only writes a log line when the host is slow. Ending a switch that never gets
        // a report is the task of the limit armed below.
        _mediaSwitchWatchdog = _clock.createTimer();
        _mediaSwitchWatchdog->setSingleShot(true);
        connect(_mediaSwitchWatchdog.get(), &glaze::Timer::timeout, this,
                [this] { log(QStringLiteral("setMedia taking > 3s (likely native teardown). Waiting…")); });
        _mediaSwitchWatchdog->start(kSwitchWatchdogMs);
        armSwitchLimit();

        if (localProxy) {
            // The previous proxy media is released only now that the new one is ready, and only if
            // the ids differ. Releasing an equal id would drop the media that is about to play.
            if (!previousMediaId.isEmpty() && previousMediaId != localProxy->mediaId && _proxy)
                _proxy->releaseMedia(previousMediaId);
            _player.currentProxyMediaId = localProxy->mediaId;
        } else if (!previousMediaId.isEmpty() && _proxy) {
            _proxy->releaseMedia(previousMediaId);
        }

        // Stays false unless the current channel is found under its provider and category and has
        // an archive flag of 1 with a duration above 0. A missing provider or category gives a
        // null pointer and skips the search.
        bool supportsTimeshift = false;
        if (live && _globals.currentStreamId != -1) {
            const auto* categories = _globals.p.chans.find(_globals.currentProviderName);
            if (const auto* channels = categories ? categories->find(_globals.currentCategoryIndex) : nullptr) {
                const auto found = std::find_if(channels->begin(), channels->end(), [&](const XChannel& channel) {
                    return channel.streamId == _globals.currentStreamId;
                });
                if (found == channels->end())
                    log(QStringLiteral("Could not find current channel for timeshift check: no channel with that id"));
                else
                    supportsTimeshift = found->tvArchive == 1 && found->tvArchiveDuration > 0;
            }
        }

        // The network cache is a fixed 300 ms when the media comes from the local proxy; otherwise
        // the user's setting applies.
        glaze::ValueMap arguments{
            {QStringLiteral("URL"), address},
            {QStringLiteral("isLiveStream"), live},
            {QStringLiteral("supportsTimeshift"), supportsTimeshift},
            {QStringLiteral("isInTimeshiftMode"), _player.isInTimeshiftMode},
            {QStringLiteral("networkCacheMs"),
             localProxy ? qint64{300} : _globals.settings.networkCacheDurationMs},
            {QStringLiteral("localVodProxyEnabled"), localProxy.has_value()},
            {QStringLiteral("preferHighestQuality"), _globals.settings.preferHighQualityStreams}};
        // One seek per start: the host performs the resume position it is given here.
        _renderTargetPositionMs.reset();
        // A resume still pending for the previous item must not hold back saving for the new one.
        _pendingResume.reset();
        if (_globals.initialSeekPositionMs > 0 && !live) {
            arguments.insert(QStringLiteral("initialSeekPositionMs"), _globals.initialSeekPositionMs);
            log(QStringLiteral("Passing initialSeekPositionMs=%1 to native setMedia")
                    .arg(_globals.initialSeekPositionMs));
            // Moving the position from one place to the other tells onPlaying() who seeks. With
            // 90000 given, the target becomes 90000 and initialSeekPositionMs 0, so onPlaying()
            // waits for the host's seek and sends none of its own at first.
            _renderTargetPositionMs = _globals.initialSeekPositionMs;
            _globals.initialSeekPositionMs = 0;
        }
        if (localProxy) {
            arguments.insert(QStringLiteral("originalUrl"), localProxy->originalUrl);
            arguments.insert(QStringLiteral("playerProfile"), QStringLiteral("macos_native"));
            arguments.insert(QStringLiteral("localProxy"), localProxy->toMetadata());
            _player.currentOriginalUrl = localProxy->originalUrl;
            log(QStringLiteral("Using local proxy media %1 on port %2").arg(localProxy->mediaId).arg(localProxy->port));
        }
        _tracksAsked = false;
        // A successful reply only means that the host accepted the call; the switch stays open
        // until a state report comes. After an error no such report can be expected, so the switch
        // is ended there and then.
        _channel.invokeMethod(QStringLiteral("setMedia"), std::move(arguments),
                              [this, alive](const glaze::MethodReply& reply) {
                                  if (alive.expired())
                                      return;
                                  if (reply.isSuccess()) {
                                      log(QStringLiteral("setMedia method invocation returned"));
                                      return;
                                  }
                                  log(QStringLiteral("setMedia invocation error: ") + reply.errorCode + u' ' +
                                      reply.errorMessage);
                                  onMediaSwitchCompleted();
                              });
    } catch (const std::exception& error) {
        if (!alive.expired()) {
            _globals.logger().logE(QStringLiteral("Fatal error in setMedia: ") + _globals.logger().mask(QString::fromUtf8(error.what())));
            _indicator.hide(QStringLiteral("set_media_error"));
        }
        // Passed on so that an awaiting caller learns of the failure. When the task was begun with
        // start(), it ends in the log.
        throw;
    }
}

void NativeAppCommunication::armSwitchLimit()
{
    // A switch the host never reports on would hold every later request in the queue.
    if (_mediaSwitchLimit)
        _mediaSwitchLimit->stop();
    _mediaSwitchLimit = _clock.createTimer();
    _mediaSwitchLimit->setSingleShot(true);
    connect(_mediaSwitchLimit.get(), &glaze::Timer::timeout, this, [this] {
        // The switch may have ended since the timer was armed, and there is then nothing left to
        // close.
        if (!_isMediaSwitchInProgress)
            return;
        log(QStringLiteral("No player state 10 s after setMedia: ending the switch"));
        onMediaSwitchCompleted();
    });
    _mediaSwitchLimit->start(kSwitchLimitMs);
}

// Closes the current switch and starts the queued request, if there is one. The state handlers
// call it without checking whether a switch is open, because doing it again changes nothing.
void NativeAppCommunication::onMediaSwitchCompleted()
{
    _isMediaSwitchInProgress = false;
    _inFlightMediaUrl.clear();
    _mediaSwitchStartedAt.reset();
    for (auto* timer : {&_mediaSwitchWatchdog, &_mediaSwitchLimit}) {
        if (*timer) {
            (*timer)->stop();
            // The limit timer reaches this function from its own timeout, so deleting it directly
            // would destroy an object that is still emitting. deleteLater() waits for the event
            // loop.
            timer->release()->deleteLater();
        }
    }
    if (!_queuedMediaRequest)
        return;
    auto [url, descriptor] = std::move(*_queuedMediaRequest);
    // The slot is emptied before the request is posted, so another state report arriving in
    // between does not start it twice.
    _queuedMediaRequest.reset();
    if (url.isEmpty())
        return;
    // Posted and not called directly, because this function runs inside a state handler. The
    // handler's remaining steps still belong to the old item and have to finish before the next
    // one begins.
    QMetaObject::invokeMethod(
        this,
        [this, url, descriptor] {
            start(setMedia(url, descriptor));
        },
        Qt::QueuedConnection);
}

// --- seeking ---

bool NativeAppCommunication::seekTo(qint64 positionMs)
{
    // 0 is a valid target, the start of the media. True as the return value means only that the
    // seek was accepted; it has not been sent yet.
    if (positionMs < 0) {
        log(QStringLiteral("Invalid seek position: %1 ms").arg(positionMs));
        return false;
    }
    _indicator.showSeeking();
    // Each call overwrites the target and restarts the timer. Calls for 10000, 20000 and 30000 ms
    // in quick succession, as with a held arrow key, lead to a single seek to 30000.
    _pendingSeekPositionMs = positionMs;
    if (_seekDebounceTimer)
        _seekDebounceTimer->stop();
    else {
        _seekDebounceTimer = _clock.createTimer();
        _seekDebounceTimer->setSingleShot(true);
        connect(_seekDebounceTimer.get(), &glaze::Timer::timeout, this, [this] {
            if (!_pendingSeekPositionMs)
                return;
            // Takes the target and empties the member in one step, so the same seek cannot be run
            // a second time.
            const qint64 target = *std::exchange(_pendingSeekPositionMs, std::nullopt);
            log(QStringLiteral("Debounced seeking to %1 ms").arg(target));
            start(runDebouncedSeek(target));
        });
    }
    _seekDebounceTimer->start(kSeekDebounceMs);
    return true;
}

// Carries out one seek after the key presses have settled. The object is checked after each wait,
// since the window may be closed while the host is working.
QCoro::Task<> NativeAppCommunication::runDebouncedSeek(qint64 target)
{
    std::weak_ptr<int> alive = _alive;
    try {
        // The wait starts before the command is sent, so a time report near the target that
        // arrives early is already recognised by onTime().
        startRenderWait(target);
        const bool playing = co_await queryIsPlaying();
        if (alive.expired())
            co_return;
        const qint64 current = co_await getPosition();
        if (alive.expired())
            co_return;
        // Playback is paused around the seek only when it is running and the jump is larger than
        // kLargeSeekMs. Remembering this in one flag makes sure that only what was paused here is
        // started again below.
        const bool pauseAround = playing && std::abs(target - current) > kLargeSeekMs;
        if (pauseAround) {
            log(QStringLiteral("Temporarily pausing for large seek"));
            pause();
            co_await _clock.sleep(50);
            if (alive.expired())
                co_return;
        }
        glaze::ValueMap arguments{{QStringLiteral("positionMs"), target}};
        const glaze::MethodReply reply =
            co_await _channel.call(QStringLiteral("seekTo"), std::move(arguments));
        if (alive.expired())
            co_return;
        // Thrown so that a refused seek takes the same path as other failures: it is logged and
        // the indicator is hidden, without the target being stored.
        if (!reply.isSuccess())
            throw std::runtime_error((reply.errorCode + u' ' + reply.errorMessage).toStdString());
        if (pauseAround) {
            co_await _clock.sleep(200);
            if (alive.expired())
                co_return;
            play();
        }
        // The target is stored as soon as the host accepts the seek, without waiting for a time
        // report. For live streams there is no position to keep.
        if (!_globals.currentLiveStream) {
            _globals.playbackState.positionMs = target;
            _globals.playbackState.saveToPrefs(_globals);
        }
        // The clamp covers a target beyond the known length: 130000 of 120000 ms would be about
        // 1.08 and is shown as 1.0.
        if (_player.currentStreamTotalDurationMillis > 0)
            setProgress(std::clamp(static_cast<double>(target) /
                                       static_cast<double>(_player.currentStreamTotalDurationMillis),
                                   0.0, 1.0));
        _indicator.onPlaybackProgress(target);
        _indicator.hide(QStringLiteral("seek_completed"));
    } catch (const std::exception& error) {
        if (alive.expired())
            co_return;
        log(QStringLiteral("Error during seek: ") + QString::fromUtf8(error.what()));
        _indicator.hide(QStringLiteral("seek_error"));
    }
}

// Performs the resume seek that the app itself must make, after a play that follows a stop. It
// sends the command up to twice and returns whether a confirmation arrived.
QCoro::Task<bool> NativeAppCommunication::seekToInitialPosition(qint64 positionMs)
{
    if (positionMs < 1) {
        log(QStringLiteral("Skipping initial seek (positionMs <= 0)"));
        co_return false;
    }
    std::weak_ptr<int> alive = _alive;
    // Minutes are not split into hours and the seconds get two digits: 125000 ms shows as 2:05 and
    // 3725000 ms as 62:05.
    const qint64 seconds = positionMs / 1000;
    _indicator.showLoading(QStringLiteral("Resuming at %1:%2...")
                               .arg(seconds / 60)
                               .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    // onTime() compares this with the current URL before it stores the confirmed position, so a
    // position is not written to an item that was opened later.
    _seekSaveUrl = _globals.currentUrl;
    bool confirmed = false;
    // The host never sends "initialSeekComplete"; a reported time near the target confirms the seek. One more seek
    // when none confirms within 5 s.
    for (int attempt = 1; attempt <= 2 && !confirmed; ++attempt) {
        // Each attempt has its own wait object, so a late time-out of the first attempt cannot
        // settle the second.
        auto wait = std::make_unique<SeekWait>();
        SeekWait* waiting = wait.get();
        // onTime() confirms a seek only while such a wait is running, so each attempt has to start
        // one with its target.
        startRenderWait(positionMs);
        _onSeekConfirmed = [waiting] { waiting->settle(true); };
        const QMetaObject::Connection completeListener =
            connect(this, &NativeAppCommunication::incomingCall, waiting, [waiting, this](const glaze::MethodCall& call) {
                if (call.method == u"initialSeekComplete") {
                    log(QStringLiteral("Received initialSeekComplete callback from native side"));
                    waiting->settle(true);
                }
            });
        // The time-out starts before the command is sent, so the host's reply time counts towards
        // it.
        _clock.singleShot(kInitialSeekWaitMs, waiting, [waiting] { waiting->settle(false); });
        glaze::ValueMap arguments{{QStringLiteral("positionMs"), positionMs}};
        const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("seekToInitialPosition"), std::move(arguments));
        if (alive.expired())
            co_return false;
        if (!reply.isSuccess()) {
            log(QStringLiteral("Error during initial seek (attempt %1): %2").arg(attempt).arg(reply.errorMessage));
            // Marks the attempt as failed unless a confirmation has already arrived, in which case
            // settle() keeps the positive result.
            waiting->settle(false);
            if (attempt == 2)
                log(QStringLiteral("Failed to perform initial seek after 2 attempts"));
            else {
                // Only the first attempt gets here, so the pause before the second one is 500 ms.
                co_await _clock.sleep(attempt * 500);
                if (alive.expired())
                    co_return false;
            }
        } else {
            log(QStringLiteral("Initial seek command sent successfully (attempt %1)").arg(attempt));
            // A time report may have confirmed the seek while the reply was still on its way. The
            // signal would then already be past, and waiting for it would never end.
            if (!waiting->isSettled())
                co_await qCoro(waiting, &SeekWait::settled);
            if (alive.expired())
                co_return false;
            if (!waiting->result() && attempt == 1)
                log(QStringLiteral("Seek operation timed out after 5 seconds"));
        }
        confirmed = waiting->result();
        disconnect(completeListener);
        // The callback holds a plain pointer to the wait object, which is destroyed at the end of
        // this round, so it must be removed first.
        _onSeekConfirmed = {};
    }
    log(confirmed ? QStringLiteral("Seek operation completed successfully")
                  : QStringLiteral("Seek operation failed or timed out"));
    if (!_isPlaying)
        _indicator.showLoading(QStringLiteral("Loading..."));
    co_return confirmed;
}

// --- the table of incoming calls ---

const std::vector<NativeAppCommunication::Handler>& NativeAppCommunication::handlers()
{
    using Self = NativeAppCommunication;
    using Call = glaze::MethodCall;
    using Answer = QCoro::Task<glaze::Value>;
    // Built once, on first use, and shared by all objects of the class, which is possible because
    // the handlers get their object as a parameter. dispatch() takes the first entry whose name
    // matches, so names have to be unique.
    static const std::vector<Handler> table = {
        {u"prepareLocalProxy",
         [](Self& self, Call call) -> Answer {
             const glaze::Value& url = call.arguments[QStringLiteral("url")];
             if (!self._proxy || !url.isString() || url.string().isEmpty() || isLoopbackUrl(url.string()))
                 co_return glaze::Value();
             OrderedMap<QString, QString> headers;
             // Header values need not be text; each is converted with toString(), and a name given
             // twice keeps the last value.
             if (const glaze::Value& given = call.arguments[QStringLiteral("headers")]; given.isMap())
                 for (const auto& [name, value] : given.map())
                     headers.insertOrAssign(name, value.toString());
             const qint64 resume = !self._globals.currentLiveStream && self._globals.initialSeekPositionMs >= 1
                                       ? self._globals.initialSeekPositionMs
                                       : 0;
             try {
                 const auto descriptor = co_await self._proxy->prepareForPlayback(
                     headers, playback::inferMediaTypeFromUrl(url.string()), url.string(), resume);
                 if (!descriptor)
                     co_return glaze::Value();
                 self._player.currentOriginalUrl = descriptor->originalUrl;
                 self._player.currentProxyMediaId = descriptor->mediaId;
                 co_return glaze::Value(descriptor->toMetadata());
             } catch (const std::exception& error) {
                 // A proxy that cannot be prepared is logged, and the host gets an empty answer
                 // instead of an error.
                 self._globals.logger().logE(QString::fromUtf8(error.what()), QStringLiteral("LOCAL_PROXY"));
                 co_return glaze::Value();
             }
         }},
        {u"releaseLocalProxy",
         [](Self& self, Call call) -> Answer {
             const QString id = call.arguments[QStringLiteral("mediaId")].toString();
             if (!id.isEmpty()) {
                 if (self._proxy)
                     self._proxy->releaseMedia(id);
                 // The stored id is cleared only if it is the one released. It may already name
                 // newer media, which must stay known so that it can be released later.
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
             // Runs at once, without the delay that runMenuAction() adds, and tells the user when
             // no action has been set.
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
        {u"handleMenuAction_openListLevels",
         [](Self& self, Call) -> Answer {
             self.runMenuAction(self._menuActions.openListLevels);
             co_return glaze::Value();
         }},
        {u"mediaPlayerStateChanged",
         [](Self& self, Call call) -> Answer {
             // A call without an argument is ignored, while one of another kind than text is
             // answered with an error.
             if (!call.arguments.isNull())
                 co_await self.onState(requireText(call.arguments, "mediaPlayerStateChanged"));
             co_return glaze::Value();
         }},
        {u"mediaEvent",
         [](Self& self, Call call) -> Answer {
             const auto event = decodeJsonMap(call.arguments);
             if (!event) {
                 self.log(QStringLiteral("Error decoding mediaEvent JSON: not a JSON map"));
                 co_return glaze::Value();
             }
             const glaze::Value& type = (*event)[QStringLiteral("type")];
             if (type.toInt(-1) == 2) {
                 // The length is read from "length" and, when that is null, from "duration". A
                 // result of 0 or less is dropped and does not wipe out a length already known.
                 const qint64 length = (*event)[QStringLiteral("length")].isNull()
                                           ? (*event)[QStringLiteral("duration")].toInt()
                                           : (*event)[QStringLiteral("length")].toInt();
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
             // The numbered events lead to the same handlers as the state words, so both ways of
             // reporting have the same effect. A type that is not a number counts as -1 and is
             // only logged.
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
                 // The whole event is passed as details, so the toast can show the host's message
                 // or HTTP code; the plain "Error" state word has none to offer.
                 self.onError(map.map());
                 co_await self.saveCurrentProgress();
                 break;
             case 267:
                 if (map[QStringLiteral("time")].isNumber())
                     self.onTime(map[QStringLiteral("time")].toInt());
                 break;
             case 273:
                 if (const qint64 length = map[QStringLiteral("length")].toInt(); length > 0)
                     self._player.currentStreamTotalDurationMillis = length;
                 break;
             case 276:
             case 277:
             case 278:
                 // These types cause the track lists to be read again, which also repeats the
                 // automatic choice of audio and subtitles.
                 self.getTracksInfo();
                 break;
             default:
                 self.log(QStringLiteral("mediaPlayerEvent type %1").arg(map[QStringLiteral("type")].toInt(-1)));
             }
             co_return glaze::Value();
         }},
        {u"onEndReached", [](Self& self, Call) -> Answer {
             co_await self.onEndReached();
             co_return glaze::Value();
         }},
        {u"onError",
         [](Self& self, Call call) -> Answer {
             // Without a map the error is still handled, with the general text "Playback Error".
             self.onError(call.arguments.isMap() ? std::optional(call.arguments.map()) : std::nullopt);
             co_return glaze::Value();
         }},
        {u"onBuffering",
         [](Self& self, Call call) -> Answer {
             const double level = requireMap(call.arguments, "onBuffering").value(QStringLiteral("level")).toDouble();
             // Levels are percent: 40 means buffering and updates the indicator, while 100 or more
             // ends buffering and hides it.
             self.setBuffering(level < 100);
             if (self._hooks.dismissStartupScreen)
                 self._hooks.dismissStartupScreen();
             if (level >= 100)
                 self._indicator.hide(QStringLiteral("progress_complete"));
             else
                 self._indicator.updateProgress(level);
             co_return glaze::Value();
         }},
        {u"onBufferingStateChanged",
         [](Self& self, Call call) -> Answer {
             const bool buffering = call.arguments.toBool(false);
             self.setBuffering(buffering);
             if (self._hooks.dismissStartupScreen)
                 self._hooks.dismissStartupScreen();
             if (buffering)
                 self._indicator.startBuffering();
             else
                 self._indicator.hide(QStringLiteral("buffering_state_false"));
             co_return glaze::Value();
         }},
        {u"onMediaChanged",
         [](Self& self, Call) -> Answer {
             self.stopProgressTimer();
             self.setProgress(0.0);
             // When a live stream is being retried, the change of media is part of the retry. It
             // is shown as playing and buffering, so the stream does not appear to have stopped.
             if (self._globals.currentLiveStream &&
                 self._indicator.currentState() == overlays::IndicatorState::retrying) {
                 self.setPlaying(true);
                 self.setStopped(false);
                 self.setBuffering(true);
                 self.updateCachedPlayingState(true);
             } else {
                 self.setPlaying(false);
                 self.setStopped(true);
                 self.setBuffering(false);
             }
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
             const glaze::Value& position = requireMap(call.arguments, "mediaPlayerPositionChanged")
                                                .value(QStringLiteral("position"));
             if (position.isNumber())
                 self.setProgress(std::clamp(position.toDouble(), 0.0, 1.0));
             co_return glaze::Value();
         }},
        {u"onPositionChanged",
         [](Self& self, Call call) -> Answer {
             const auto& map = requireMap(call.arguments, "onPositionChanged");
             const glaze::Value& position = map.value(QStringLiteral("position"));
             const glaze::Value& duration = map.value(QStringLiteral("duration"));
             // A duration below 1 gives a progress of 0.0, which avoids dividing by zero while the
             // length is not yet known.
             if (position.isNumber() && duration.isNumber())
                 self.setProgress(duration.toInt() < 1 ? 0.0 : position.toDouble() / duration.toDouble());
             co_return glaze::Value();
         }},
        {u"onVODProgress",
         [](Self& self, Call call) -> Answer {
             const auto& map = requireMap(call.arguments, "onVODProgress");
             const glaze::Value& position = map.value(QStringLiteral("position"));
             const glaze::Value& streamId = map.value(QStringLiteral("streamId"));
             const glaze::Value& provider = map.value(QStringLiteral("providerName"));
             // Values of the wrong kind are only logged and the call still succeeds; an argument
             // that is not a map at all is answered with an error by requireMap().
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
             // The episode is named by season and number without padding, so season 2, episode 5
             // gives "S2E5".
             if (series.isString() && episode.isInt() && season.isInt() && position.isInt() && provider.isString())
                 util::saveVodProgress(self._globals, provider.string(), series.string(),
                                       QStringLiteral("S%1E%2").arg(season.toInt()).arg(episode.toInt()),
                                       position.toInt());
             else
                 self.log(QStringLiteral("onSeriesProgress: incomplete arguments"));
             co_return glaze::Value();
         }},
        {u"tracksInfo", [](Self& self, Call call) -> Answer {
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"spuTracksChanged", [](Self& self, Call call) -> Answer {
             // This name has no store of its own in handleTrackList() and ends in the same one as
             // "spuTracks".
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"spuTracks", [](Self& self, Call call) -> Answer {
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"audioTracks", [](Self& self, Call call) -> Answer {
             self.handleTrackList(call.method, call.arguments);
             co_return glaze::Value();
         }},
        {u"onPause", [](Self& self, Call) -> Answer {
             self.lifecyclePause();
             co_return glaze::Value();
         }},
        {u"onResume", [](Self& self, Call) -> Answer {
             self.lifecycleResume();
             co_return glaze::Value();
         }},
        {u"onPictureInPictureModeChanged",
         [](Self& self, Call call) -> Answer {
             // The member holds the opposite of what the host sends. An argument without a usable
             // value counts as not being in picture-in-picture.
             self._isOutsidePip = !call.arguments.toBool(false);
             Q_EMIT self.changed();
             co_return glaze::Value();
         }},
        {u"onUserLeaveHint",
         [](Self& self, Call) -> Answer {
             if (!self._globals.currentLiveStream)
                 self.start(self.saveCurrentProgress());
             co_return glaze::Value();
         }},
        {u"initialSeekComplete", [](Self& self, Call) -> Answer {
             // Nothing more is done here because a running seekToInitialPosition() has already
             // seen the call through incomingCall, which is emitted before the dispatch.
             self.log(QStringLiteral("initialSeekComplete received"));
             co_return glaze::Value();
         }},
        {u"onPrepareForPiP",
         [](Self& self, Call) -> Answer {
             // The value is a pulse: listeners get true now and false after kPipPulseMs, so that
             // the next request is again a change they can hear.
             self.setNotifier(self._prepareForPip, true, "onPrepareForPipNotifier", &Self::prepareForPipChanged);
             self._clock.singleShot(kPipPulseMs, &self, [&self] {
                 self.setNotifier(self._prepareForPip, false, "onPrepareForPipNotifier", &Self::prepareForPipChanged);
             });
             co_return glaze::Value();
         }},
        {u"appEvent",
         [](Self& self, Call call) -> Answer {
             // A second way for the host to report the app's lifecycle; pause and resume lead to
             // the same functions as the "onPause" and "onResume" calls.
             const QString event = call.arguments.toString();
             if (event == u"onResume") {
                 self.lifecycleResume();
             } else if (event == u"onPause") {
                 self.lifecyclePause();
             } else if (event == u"onStop") {
                 // Set before the wait below, so that a stopped report arriving meanwhile already
                 // sees this state and skips the keep-awake hook.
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
             // The state comes first because onStopped() reads it. The progress is then saved and
             // awaited before the app is closed, as the host could no longer be asked for the
             // position afterwards.
             self._player.appLifecycleState = QStringLiteral("shutdown");
             self.pause();
             self.stopProgressTimer();
             std::weak_ptr<int> alive = self._alive;
             co_await self.saveCurrentProgress();
             if (!alive.expired() && self._hooks.closeApp)
                 co_await self._hooks.closeApp();
             co_return glaze::Value();
         }},
        {u"showToast",
         [](Self& self, Call call) -> Answer {
             const glaze::Value& message = call.arguments[QStringLiteral("message")];
             if (message.isString()) {
                 const glaze::Value& shortFlag = call.arguments[QStringLiteral("short")];
                 // A missing flag means a short toast, and so does "true"; other values give a
                 // long one.
                 if (shortFlag.isNull() || shortFlag.toString() == u"true")
                     util::showToastShort(self._globals.logger(), message.string());
                 else
                     util::showToastLong(self._globals.logger(), message.string());
             }
             co_return glaze::Value();
         }},
        {u"requestCurrentMediaTitle",
         [](Self& self, Call) -> Answer {
             if (self._hooks.requestCurrentMediaTitle)
                 self._hooks.requestCurrentMediaTitle();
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
             const QString reason = given.isString() ? given.string() : QStringLiteral("native_hide");
             // The clean-up at a change of media must not take away the indicator of a running
             // seek. Other reasons hide it, and buffering ends in both cases.
             if (!(self._indicator.currentState() == overlays::IndicatorState::seeking &&
                   reason == u"media_change_cleanup")) {
                 self._indicator.forceHide(reason);
                 self._indicator.hideBuffering(reason);
             }
             self.setBuffering(false);
             co_return glaze::Value();
         }},
        {u"showMultiViewOverlay",
         [](Self& self, Call) -> Answer {
             if (self._hooks.showMultiViewOverlay)
                 self._hooks.showMultiViewOverlay();
             co_return glaze::Value();
         }},
        {u"onOpening", [](Self& self, Call) -> Answer {
             self.onOpening();
             co_return glaze::Value();
         }},
        {u"onPlaying", [](Self& self, Call) -> Answer {
             self.onPlaying();
             co_return glaze::Value();
         }},
        {u"onTimeChanged",
         [](Self& self, Call call) -> Answer {
             bool ok = false;
             // Converting through text lets the host send the time as a number or as a string.
             // Text that is not a whole number is logged and not used.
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
             if (self._hooks.handleSearchQuery)
                 self._hooks.handleSearchQuery(call.arguments.toString());
             co_return glaze::Value();
         }},
        {u"search_query_changed",
         [](Self& self, Call call) -> Answer {
             if (self._hooks.handleSearchQuery)
                 self._hooks.handleSearchQuery(call.arguments.toString());
             co_return glaze::Value();
         }},
        {u"providerDataRequested",
         [](Self& self, Call call) -> Answer {
             if (!self._hooks.windowData)
                 co_return glaze::Value();
             // The whole call is handed on, since the same hook serves both provider data names
             // and can tell them apart by the method. Its answer goes back to the host.
             co_return co_await self._hooks.windowData(call);
         }},
        {u"providerDataReceived",
         [](Self& self, Call call) -> Answer {
             if (!self._hooks.windowData)
                 co_return glaze::Value();
             co_return co_await self._hooks.windowData(call);
         }},
        {u"onStopped",
         [](Self& self, Call) -> Answer {
             // The state is set before the progress is saved, in the same order as for the
             // "Stopped" state word.
             co_await self.onStopped();
             co_await self.saveCurrentProgress();
             co_return glaze::Value();
         }},
        {u"onPlayerError", [](Self& self, Call) -> Answer {
             self.onError(std::nullopt);
             co_return glaze::Value();
         }},
    };
    return table;
}

}  // namespace korvid::shell

#include "native_app_communication.moc"
