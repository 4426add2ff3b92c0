#pragma once

// The sources room holds the clients of the content sources: the Xtream client with its parsers and M3U playlists.

#include "app/foundation/provider_details.h"
#include "app/foundation/records/history_records.h"
#include "app/foundation/records/provider_data.h"
#include "app/foundation/records/x_channel.h"

#include <QString>

#include <optional>

namespace korvid::xstream {

// Where `channel` of source `providerName` sits in the catalogue: the first category (in map order) of that
// source whose list holds a channel with the same stream id. Stream ids are only unique within one source, so
// the source is matched first. None when the source is not registered, is disabled or does not hold the channel.
// GUI thread (the catalogue and the registry belong to it).
std::optional<ChannelLocation> findChannelLocation(const ProviderRegistry& registry, const ProviderData& catalogue,
                                                   const QString& providerName, const XChannel& channel);

}  // namespace korvid::xstream
