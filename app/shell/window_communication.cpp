/*
 * Asks the host for the window's details over the method channel and turns the reply into its role
 * and id.
 */
#include "app/shell/window_communication.h"

#include "glaze/method_channel.h"
#include "glaze/scope.h"

namespace korvid::shell {

QCoro::Task<> WindowCommunication::initialize(glaze::MethodChannel& channel, std::shared_ptr<const glaze::Scope> scope)
{
    auto asking = glaze::withinScope(std::move(scope), channel.call(QStringLiteral("getWindowInfo")));
    const glaze::MethodReply reply = co_await std::move(asking);
    // This path leaves _windowId as it was, which is 0 on a first call.
    if (!reply.isSuccess() || !reply.result.isMap()) {
        _isMasterWindow = true;
        co_return;
    }
    const glaze::Value& master = reply.result[QStringLiteral("isMasterWindow")];
    // A value of another type counts as true, just as an absent one does.
    _isMasterWindow = master.isBool() ? master.toBool() : true;
    _windowId = reply.result[QStringLiteral("windowId")].toInt(0);
}

}  // namespace korvid::shell
