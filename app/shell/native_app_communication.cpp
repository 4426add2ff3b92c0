#include "app/shell/native_app_communication.h"

namespace korvid::shell {

NativeAppCommunication::NativeAppCommunication(glaze::MethodChannel& channel, std::function<void()> onPlayerActivity)
    : _channel(channel), _onPlayerActivity(std::move(onPlayerActivity))
{
    _channel.setMethodCallHandler(
        [this](const glaze::MethodCall& call, const glaze::MethodResult& result) { handle(call, result); });
}

NativeAppCommunication::~NativeAppCommunication()
{
    _channel.setMethodCallHandler({});
}

void NativeAppCommunication::handle(const glaze::MethodCall& call, const glaze::MethodResult& result)
{
    _received << call;
    if (call.method == u"mediaPlayerStateChanged") {
        const QString state = call.arguments.toString();
        if (state == u"Opening" || state == u"Buffering" || state == u"Playing") {
            if (_onPlayerActivity)
                _onPlayerActivity();
        }
    }
    result.success();
}

}  // namespace korvid::shell
