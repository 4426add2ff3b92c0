#pragma once

#include "app/catalogue/extended_channel_info.h"

#include <QString>

#include <optional>

namespace korvid {

class Globals;
struct ProviderData;

// The live channel of `source` whose stream id, written as decimal text, equals streamId, in the order of the
// source's live categories and channel lists. Stream ids repeat across sources, so only that source is searched, and
// only while it is registered and enabled. None when nothing matches or it is still loading.
std::optional<ExtendedChannelInfo> getChannelFromStreamId(const Globals& globals, const QString& source,
                                                          const QString& streamId);

// The first live channel with that stream id in the category `categoryId` of `source`, as the catalogue holds it
// now: what plays now is found again by where it was launched from. None when the source or the category is not
// loaded or holds no such channel.
std::optional<ExtendedChannelInfo> getChannelInCategory(const ProviderData& catalogue, const QString& source,
                                                        const QString& categoryId, qint64 streamId);

}  // namespace korvid
