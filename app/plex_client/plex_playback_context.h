#pragma once

#include "app/plex_client/plex_server.h"

#include <QString>

#include <optional>

namespace glaze {
class Preferences;
}

namespace korvid {
class CredentialMask;
class Logger;
}  // namespace korvid

namespace korvid::plex {

// The last Plex item played, kept for the next-episode flow and for re-attaching the tracker after a restart.
struct PlexPlaybackContext {
    PlexServer server;  // with its access token: the one place besides the registry where a server's token is kept
    QString ratingKey;
    qint64 durationMs = 0;
    qint64 positionMs = 0;
};

// Writes "plex.playback.server", ".rating", ".duration" and ".position" in that order; the server's token becomes
// a secret of the mask (when given).
void savePlaybackContext(glaze::Preferences& prefs, CredentialMask* mask, const PlexPlaybackContext& context);
// None when the server or rating key is absent or empty, or the stored server does not read (logged).
std::optional<PlexPlaybackContext> loadPlaybackContext(const glaze::Preferences& prefs, CredentialMask* mask,
                                                       const Logger& logger);

}  // namespace korvid::plex
