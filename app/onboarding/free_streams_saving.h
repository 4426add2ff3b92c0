#pragma once

#include "app/foundation/provider_details.h"

#include <QString>

#include <QCoroTask>

namespace korvid::onboarding {

class SourceForms;
struct FreeStreamsPlaylist;

// `base` when no source has that name, else the first free "<base> (2)", "<base> (3)", ... (exact comparison).
[[nodiscard]] QString generateUniqueName(const ProviderRegistry& registry, const QString& base);

// The source a free playlist becomes: an M3U source of its address without guide, movies or series.
[[nodiscard]] ProviderDetails freePlaylistRecord(const QString& name, const QString& downloadUrl);

// Saves the playlist as a new source "Free Streams - <label>" (made unique), stores the registry and has the main
// screen load it. True when the source is stored; a failed store write takes the entry out again and says so, as
// does an address that is not a web address. GUI thread only; `forms` outlives the call.
QCoro::Task<bool> saveFreePlaylist(SourceForms& forms, FreeStreamsPlaylist playlist);

}  // namespace korvid::onboarding
