#pragma once

#include "app/foundation/records/history_records.h"

#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace korvid::playback {

struct PlaybackServices;

// The newest Plex live entry of the live-channel history with the stream id (when above 0), else with the name
// (ignoring case, when not empty); none when no entry matches.
std::optional<XChannelHistory> findPlexHistoryMatch(const std::vector<XChannelHistory>& history, qint64 streamId,
                                                    const QString& streamName);

// A restored Plex live record plays through the window's Plex live controller: its history entry is tuned
// again. False (logged) when there is no such entry or the channel could not be started.
QCoro::Task<bool> resumePlexLiveFromHistory(PlaybackServices& window, QString providerName, qint64 streamId,
                                            QString streamName);

}  // namespace korvid::playback
