#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvid::playback {
struct PlaybackServices;
}

namespace korvid::playback::series_helper {

// How the next-episode offer is made.
struct NextEpisodeOffer {
    bool showCountdown = true;
    bool ignoreCooldown = false;
    bool isManualCall = false;
};

// Offers the episode after the one playing, in the "Next Episode" dialog, when an episode of a series plays. Returns
// at once; the search and the dialog follow on later turns of the event loop. One search or dialog at a time; an
// automatic offer stays away for 10 minutes after the user cancelled one.
void showNextEpisodeDialogIfSeries(PlaybackServices& window, NextEpisodeOffer offer = {});

// Plays the episode after the one playing, without asking (the end of an episode). Nothing for a movie.
QCoro::Task<> playNextEpisodeDirectly(PlaybackServices& window);

// The record "currently_playing_series": the resume record with its series fields completed.
void persistCurrentlyPlayingSeries(PlaybackServices& window);
std::optional<Json> loadPersistedCurrentlyPlayingSeries(PlaybackServices& window);

// An integer as is, a real truncated, a text of digits parsed; none otherwise.
std::optional<qint64> coerceToInt(const Json& value);

}  // namespace korvid::playback::series_helper
