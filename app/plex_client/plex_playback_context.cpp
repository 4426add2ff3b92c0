/*
 * Stores the last played Plex item in the preferences and restores it. Saving and loading use the
 * same four keys, and both register the server's access token with the log mask. Loading gives a
 * complete context or none, so a caller never gets one without a server or rating key.
 */
#include "app/plex_client/plex_playback_context.h"

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "glaze/preferences.h"

namespace korvid::plex {

namespace {

const QString kServerKey = QStringLiteral("plex.playback.server");
const QString kRatingKey = QStringLiteral("plex.playback.rating");
const QString kDurationKey = QStringLiteral("plex.playback.duration");
const QString kPositionKey = QStringLiteral("plex.playback.position");

void keepToken(CredentialMask* mask, const PlexServer& server)
{
    if (mask && server.accessToken && !server.accessToken->isEmpty())
        mask->keepSecret(*server.accessToken);
}

}  // namespace

void savePlaybackContext(glaze::Preferences& prefs, CredentialMask* mask, const PlexPlaybackContext& context)
{
    // The token is made a secret before the server is written out, so it is already known to the
    // mask if the writing logs something.
    keepToken(mask, context.server);
    prefs.setString(kServerKey, QString::fromStdString(context.server.toJson().dump()));
    prefs.setString(kRatingKey, context.ratingKey);
    prefs.setInt(kDurationKey, context.durationMs);
    prefs.setInt(kPositionKey, context.positionMs);
}

std::optional<PlexPlaybackContext> loadPlaybackContext(const glaze::Preferences& prefs, CredentialMask* mask,
                                                       const Logger& logger)
{
    const QString serverText = prefs.getString(kServerKey);
    const QString ratingKey = prefs.getString(kRatingKey);
    if (serverText.isEmpty() || ratingKey.isEmpty())
        return std::nullopt;
    // Parsing throws on malformed text; the catch below turns that into "no context". A missing
    // duration or position reads as 0 instead and does not reject the context.
    try {
        PlexPlaybackContext context{PlexServer::fromJson(Json::parse(serverText.toStdString())), ratingKey,
                                    prefs.getInt(kDurationKey, 0), prefs.getInt(kPositionKey, 0)};
        // A mask made after a restart does not know the token yet, so loading has to register it
        // again.
        keepToken(mask, context.server);
        return context;
    } catch (const std::exception& error) {
        logger.logD(QStringLiteral("Failed to load Plex playback context: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

}  // namespace korvid::plex
