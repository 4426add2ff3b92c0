#include "app/shell/native_app_communication.h"

#include "glaze/clock.h"

namespace korvid::shell {

NativeAppCommunication::NativeAppCommunication(glaze::MethodChannel& channel, const glaze::Clock& clock,
                                               std::function<void()> onPlayerActivity, QObject* parent)
    : QObject(parent), _channel(channel), _clock(clock), _onPlayerActivity(std::move(onPlayerActivity))
{
    _channel.setMethodCallHandler(
        [this](const glaze::MethodCall& call, const glaze::MethodResult& result) { handle(call, result); });
}

NativeAppCommunication::~NativeAppCommunication()
{
    _channel.setMethodCallHandler({});
}

void NativeAppCommunication::invoke(const QString& method, glaze::Value arguments)
{
    _channel.invokeMethod(method, std::move(arguments));
}

QCoro::Task<glaze::MethodReply> NativeAppCommunication::call(const QString& method, glaze::Value arguments)
{
    return _channel.call(method, std::move(arguments));
}

void NativeAppCommunication::play()
{
    invoke(QStringLiteral("play"));
    setPlaying(true);
}

void NativeAppCommunication::pause()
{
    invoke(QStringLiteral("pause"));
    setPlaying(false);
}

void NativeAppCommunication::stop()
{
    invoke(QStringLiteral("stop"));
    setPlaying(false);
}

void NativeAppCommunication::logInputLatency(int keyCode, qint64 timeMs)
{
    invoke(QStringLiteral("debugInputLatency"), glaze::ValueMap{{QStringLiteral("keyCode"), keyCode},
                                                                {QStringLiteral("keyName"), QStringLiteral("Unknown")},
                                                                {QStringLiteral("glazeTime"), timeMs}});
}

void NativeAppCommunication::resizeVLCSmall(int height, int width)
{
    invoke(QStringLiteral("resizeVLC"), glaze::ValueMap{{QStringLiteral("x"), 0.0},
                                                        {QStringLiteral("y"), 0.0},
                                                        {QStringLiteral("width"), width},
                                                        {QStringLiteral("height"), height}});
    invoke(QStringLiteral("vlcViewFront"));
}

QCoro::Task<bool> NativeAppCommunication::enableMultiView()
{
    const glaze::MethodReply reply = co_await call(QStringLiteral("enableMultiView"));
    co_return reply.isSuccess() && reply.result.isBool() && reply.result.toBool();
}

QCoro::Task<bool> NativeAppCommunication::disableMultiView()
{
    const glaze::MethodReply reply = co_await call(QStringLiteral("disableMultiView"));
    co_return reply.isSuccess() && reply.result.isBool() && reply.result.toBool();
}

QCoro::Task<qint64> NativeAppCommunication::getPosition()
{
    const glaze::MethodReply reply = co_await call(QStringLiteral("getPosition"));
    co_return reply.isSuccess() && reply.result.isInt() ? reply.result.toInt() : 0;
}

QCoro::Task<bool> NativeAppCommunication::queryIsPlaying()
{
    const glaze::MethodReply reply = co_await call(QStringLiteral("isPlaying"));
    co_return reply.isSuccess() && reply.result.isBool() && reply.result.toBool();
}

void NativeAppCommunication::setPlaying(bool playing)
{
    if (std::exchange(_playing, playing) != playing)
        Q_EMIT isPlayingChanged(playing);
}

void NativeAppCommunication::setBuffering(bool buffering)
{
    if (std::exchange(_buffering, buffering) != buffering)
        Q_EMIT bufferingChanged(buffering);
}

void NativeAppCommunication::runMenuAction(const std::function<void()>& action)
{
    if (!action)
        return;
    // The menu that sent the call closes first.
    _clock.singleShot(kMenuActionDelayMs, this, action);
}

void NativeAppCommunication::handle(const glaze::MethodCall& call, const glaze::MethodResult& result)
{
    _received.push_back(call);
    if (_received.size() > kKeptCalls)
        _received.pop_front();
    result.success();
    const QString& method = call.method;
    if (method == u"mediaPlayerStateChanged") {
        const QString state = call.arguments.toString();
        if (state == u"Opening" || state == u"Buffering" || state == u"Playing") {
            if (_onPlayerActivity)
                _onPlayerActivity();
        }
        if (state == u"Playing" || state == u"LoudnessChanged") {
            setBuffering(false);
            setPlaying(true);
        } else if (state == u"Buffering") {
            setBuffering(true);
        } else if (state == u"Paused" || state == u"Stopped" || state == u"Error") {
            setBuffering(false);
            setPlaying(false);
        }
    } else if (method == u"onEndReached") {
        setPlaying(false);
        Q_EMIT endReached();
    } else if (method == u"handleMenuAction_openSettingsDrawer") {
        runMenuAction(_menuActions.openSettingsDrawer);
    } else if (method == u"handleMenuAction_openListLevels") {
        runMenuAction(_menuActions.openListLevels);
    } else if (method == u"handleMenuAction_addProvider") {
        if (_menuActions.addProvider)
            _menuActions.addProvider();
    } else if (method == u"handleMenuAction_showAcknowledgements") {
        if (_menuActions.showAcknowledgements)
            _menuActions.showAcknowledgements();
    }
}

}  // namespace korvid::shell
