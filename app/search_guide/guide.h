#pragma once

// The search and guide room holds what finds a channel besides the browser: the search engine (search_engine.h), the
// channel lookup, the search list and the title bar's search.

#include "app/search_guide/extended_channel_info.h"

#include <QString>

#include <optional>

namespace korvid {
class Globals;
}

namespace korvid::search_guide {

// The guide's window-wide operations that other screens share. GUI thread only (they read the window's catalogue).
class GuideState {
public:
    // The live channel whose stream id, written as decimal text, equals streamId: looked up in the source being
    // played (globals.currentProviderName) first, then in every registered source in registry order, enabled or
    // not; within a source in the order of its live categories and channel lists. Bare stream ids repeat across
    // sources, so the current source comes first. None when nothing matches; sources still loading are passed over.
    static std::optional<ExtendedChannelInfo> getChannelFromStreamId(const Globals& globals, const QString& streamId);
};

}  // namespace korvid::search_guide
