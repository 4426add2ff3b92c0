// NativeAppCommunication's construction, log, send and call to the host, dispatch of host calls, notifiers.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/strings.h"
#include "app/playback/native_app_shared.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <algorithm>

namespace korvid::playback {

namespace {

}  // namespace

using native_app::kTag;

// Links the app and the host over one borrowed method channel. Outgoing commands go through send,
// ask or call; the first two log a refused reply through logFailure, while call hands the raw
// reply to its caller. Incoming calls reach handle, which records and publishes them, then
// dispatch, which finds the handler by name and answers the host. Replies and awaits can finish
// after the window has gone, so they check a lifetime watch before touching members. The setters
// at the end store a value first and signal it when it differs from the old one.
NativeAppCommunication::NativeAppCommunication(glaze::MethodChannel& channel, const glaze::Clock& clock,
                                               Globals& globals, PlayerGlobals& player,
                                               BufferingIndicatorModel& indicator, QObject* parent)
    : QObject(parent), _channel(channel), _clock(clock), _globals(globals), _player(player), _indicator(indicator)
{
    _channel.setMethodCallHandler(
        [this](const glaze::MethodCall& call, const glaze::MethodResult& result) { handle(call, result); });
}

NativeAppCommunication::~NativeAppCommunication()
{
    _lifetime.end();
    // The handler captures this, and the channel is held by reference, so it must be taken off
    // before the object goes.
    _channel.setMethodCallHandler({});
}

void NativeAppCommunication::log(const QString& text) const
{
    _globals.logger().logI(kTag + text);
}

void NativeAppCommunication::start(QCoro::Task<> task)
{
    // The task may fail long after this call returns, so the error callback carries its own watch
    // and logs nothing once the object has gone.
    glaze::startGuarded(std::move(task), [this, lifetime = _lifetime.watch()](const QString& text, auto) {
        if (!lifetime.ended())
            _globals.logger().logE(kTag + text);
    });
}

// --- outgoing commands ---

void NativeAppCommunication::logFailure(const QString& method, const glaze::MethodReply& reply,
                                        const QString& text) const
{
    // A not-implemented reply gets fixed words; other failures read as code, colon, message.
    const QString error = reply.kind == glaze::MethodReply::Kind::NotImplemented
                              ? QStringLiteral("not implemented")
                              : reply.errorCode + QStringLiteral(": ") + reply.errorMessage;
    // A given text replaces the tag and method name too, so it must bring its own prefix and
    // separator: "Volume: " with code E1 and message busy logs "Volume: E1: busy".
    _globals.logger().logW(text.isEmpty() ? kTag + method + QStringLiteral(" not available: ") + error : text + error);
}

void NativeAppCommunication::invoke(const QString& method, glaze::Value arguments)
{
    send(method, std::move(arguments));
}

void NativeAppCommunication::send(const QString& method, glaze::Value arguments, QString failureText)
{
    // Nothing waits for this reply. The closure keeps its own method name and failure text because
    // the caller's are gone by the time it runs.
    _channel.invokeMethod(method, std::move(arguments),
                          [this, lifetime = _lifetime.watch(), method,
                           failureText = std::move(failureText)](const glaze::MethodReply& reply) {
                              if (!lifetime.ended() && !reply.isSuccess())
                                  logFailure(method, reply, failureText);
                          });
}

// The reply comes back as it is: nothing is logged and no lifetime is checked, so a caller that
// uses members after awaiting needs its own watch.
QCoro::Task<glaze::MethodReply> NativeAppCommunication::call(const QString& method, glaze::Value arguments)
{
    return _channel.call(method, std::move(arguments));
}

QCoro::Task<bool> NativeAppCommunication::askBool(QString method, glaze::Value arguments, QString failureText)
{
    const std::optional<glaze::Value> result = co_await ask(std::move(method), std::move(arguments), failureText);
    // A refused call, a closed window and a host answer of false all end as false here; use ask
    // where they must be told apart. No member is touched after the await, so no watch is needed.
    co_return result && result->toBool(false);
}

QCoro::Task<std::optional<glaze::Value>> NativeAppCommunication::ask(QString method, glaze::Value arguments,
                                                                     QString failureText)
{
    // Taken before the first suspension: afterwards this may be gone, while the watch lives on in
    // the coroutine.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const glaze::MethodReply reply = co_await _channel.call(method, std::move(arguments));
    // Must stay ahead of logFailure, which reads members.
    if (lifetime.ended())
        co_return std::nullopt;
    if (!reply.isSuccess()) {
        logFailure(method, reply, failureText);
        co_return std::nullopt;
    }
    co_return reply.result;
}

void NativeAppCommunication::handle(const glaze::MethodCall& call, const glaze::MethodResult& result)
{
    _received.push_back(call);
    // Call 65 is added first and then the oldest is dropped, which leaves 64.
    if (_received.size() > kKeptCalls)
        _received.pop_front();
    Q_EMIT incomingCall(call);
    glaze::startGuarded(dispatch(call, result), {});
}

// Both parameters are taken by value because a handler can suspend after handle has returned and
// its references have ended.
QCoro::Task<> NativeAppCommunication::dispatch(glaze::MethodCall call, glaze::MethodResult result)
{
    const auto& table = handlers();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Handler& handler) { return call.method == handler.name; });
    if (it == table.end()) {
        log(QStringLiteral("Received unhandled method call: ") + call.method);
        result.success();
        co_return;
    }
    // A handler may outlast the window, so the failure path below needs to know whether the logger
    // can still be reached.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        glaze::Value answer = co_await it->run(*this, call);
        result.success(std::move(answer));
    } catch (const std::exception& error) {
        if (!lifetime.ended())
            _globals.logger().logE(kTag + call.method + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        // Sent even when the window has gone: result belongs to this coroutine, and the host still
        // gets its answer.
        result.error(QStringLiteral("ERROR"), QString::fromUtf8(error.what()));
    }
}

void NativeAppCommunication::runMenuAction(const std::function<void()>& action)
{
    if (!action)
        return;
    _clock.singleShot(kMenuActionDelayMs, this, action);
}

// --- observable values ---

void NativeAppCommunication::setNotifier(bool& field, bool value, const char* name,
                                         void (NativeAppCommunication::*signal)(bool))
{
    // An unchanged value ends here, so repeated reports from the host cause neither a log line nor
    // a signal.
    if (field == value)
        return;
    // Logged before the write, because field still holds the old value for the "from" part.
    _globals.logger().logD(QStringLiteral("[Notifier Update] '%1' changing from %2 to %3")
                               .arg(QLatin1String(name), util::boolText(field), util::boolText(value)));
    // Written before the signal, so a slot that asks the getter sees the new value.
    field = value;
    Q_EMIT(this->*signal)(value);
}

void NativeAppCommunication::setPlaying(bool playing)
{
    // Said at every start, whichever report comes first: the player's event, or an answer to isPlaying that the
    // position tracking asks every few seconds, which a loaded machine can deliver before the event.
    if (playing && !_isPlaying)
        _globals.logger().logI(QStringLiteral("NativeAppCommunication: the player is playing"));
    setNotifier(_isPlaying, playing, "isPlayingNotifier", &NativeAppCommunication::isPlayingChanged);
}

void NativeAppCommunication::setStopped(bool stopped)
{
    setNotifier(_isStopped, stopped, "isStoppedNotifier", &NativeAppCommunication::isStoppedChanged);
}

void NativeAppCommunication::setBuffering(bool buffering)
{
    // The exchange stores the new value and returns the old one, so the value is in place before
    // the signal goes out.
    if (std::exchange(_isBuffering, buffering) != buffering)
        Q_EMIT bufferingChanged(buffering);
}

void NativeAppCommunication::setProgress(double progress)
{
    if (std::exchange(_progress, progress) != progress)
        Q_EMIT progressChanged(progress);
}

void NativeAppCommunication::updateCachedPlayingState(bool playing)
{
    _cachedIsPlaying = playing;
    // The time is renewed on each call, even when the value is the same. It is monotonic, so a
    // change of the wall clock does not alter the age of the cached value.
    _cachedIsPlayingAt = _clock.monotonicMs();
}

}  // namespace korvid::playback
