#include "app/shell/window_communication.h"

#include "glaze/method_channel.h"

namespace korvid::shell {

QCoro::Task<> WindowCommunication::initialize(glaze::MethodChannel& channel, std::weak_ptr<void> owner)
{
    const glaze::MethodReply reply = co_await channel.call(QStringLiteral("getWindowInfo"));
    if (owner.expired())
        co_return;
    if (!reply.isSuccess() || !reply.result.isMap()) {
        _isMasterWindow = true;
        co_return;
    }
    const glaze::Value& master = reply.result[QStringLiteral("isMasterWindow")];
    _isMasterWindow = master.isBool() ? master.toBool() : true;
    _windowId = reply.result[QStringLiteral("windowId")].toInt(0);
}

}  // namespace korvid::shell
