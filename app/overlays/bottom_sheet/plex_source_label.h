#pragma once

#include "app/foundation/records/history_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvid::overlays {

// Plex live channels carry "plex_live" and the ids of their server and DVR in their category id.
bool isPlexChannel(const XChannel& channel);
// A name longer than 22 characters: its first 22 and "…".
QString trimServerName(const QString& name);
// The chip text of a Plex source: "Plex" names as they are, others after "Plex • ".
QString formatPlexProviderLabel(const QString& name);
// The source of the newest history entry of this Plex channel when it names one, else the current source, else none.
std::optional<QString> lookupPlexProviderName(const std::vector<XChannelHistory>& history, const XChannel& channel,
                                              const QString& currentProviderName);

}  // namespace korvid::overlays
