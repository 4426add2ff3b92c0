#pragma once

#include "glaze/method_channel.h"

#include <memory>

namespace korvid::host {

// The one path by which host code on any thread calls into the app: the call goes out on the GUI thread, at
// once when already there, else queued behind the GUI thread's current work (calls from one thread keep their
// order). The arguments are copied; the job keeps the channel alive, so the channel is let go on the GUI thread.
// onReply (optional) gets the reply unchanged on the GUI thread. The channel's messenger must outlive the job.
void invokeOnMain(const std::shared_ptr<glaze::MethodChannel>& channel, const QString& method,
                  glaze::Value arguments = {}, glaze::MethodChannel::ReplyCallback onReply = {});

}  // namespace korvid::host
