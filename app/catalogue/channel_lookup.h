#pragma once

#include "app/catalogue/extended_channel_info.h"

#include <QString>

#include <optional>

namespace korvid {

class Globals;

// The live channel of `source` whose stream id, written as decimal text, equals streamId, in the order of the
// source's live categories and channel lists. Stream ids repeat across sources, so only that source is searched, and
// only while it is registered and enabled. None when nothing matches or it is still loading.
std::optional<ExtendedChannelInfo> getChannelFromStreamId(const Globals& globals, const QString& source,
                                                          const QString& streamId);

}  // namespace korvid
