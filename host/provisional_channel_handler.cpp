/*
 * Picks the reply by method name alone and completes the result within the same call on each path,
 * so nothing is kept between calls.
 */
#include "host/provisional_channel_handler.h"

namespace korvid::host {

void provisionalChannelHandler(const glaze::MethodCall& call, const glaze::MethodResult& result)
{
    if (call.method == u"isMacCatalyst")
        result.success(false);
    else if (call.method == u"getWindowInfo")
        result.success(
            glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), std::int64_t{0}}});
    else if (call.method == u"setAllowPiP")
        result.success();
    else
        result.notImplemented();
}

}  // namespace korvid::host
