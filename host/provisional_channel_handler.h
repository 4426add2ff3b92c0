#pragma once

#include "glaze/method_channel.h"

namespace korvid::host {

// Answers the main window's channel until its player bridge takes it over: isMacCatalyst -> false,
// getWindowInfo -> {isMasterWindow: true, windowId: 0}, setAllowPiP -> null, anything else -> not implemented.
// Arguments are never read. GUI thread.
void provisionalChannelHandler(const glaze::MethodCall& call, const glaze::MethodResult& result);

}  // namespace korvid::host
