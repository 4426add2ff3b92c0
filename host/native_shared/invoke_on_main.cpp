/*
 * Packs a channel call into a self-contained job for the GUI thread; running it moves the
 * arguments and reply out, so a job serves for one run.
 */
#include "host/native_shared/invoke_on_main.h"

#include "host/native_shared/shared_utilities.h"

namespace korvid::host {

void invokeOnMain(const std::shared_ptr<glaze::MethodChannel>& channel, const QString& method, glaze::Value arguments,
                  glaze::MethodChannel::ReplyCallback onReply)
{
    SharedUtilities::ensureMainThread(
        [channel, method, arguments = std::move(arguments), onReply = std::move(onReply)]() mutable {
            channel->invokeMethod(method, std::move(arguments), std::move(onReply));
        });
}

}  // namespace korvid::host
