/*
 * Recovers the channel and the server that a live history entry refers to, preferring a fallback
 * to a failure: only an empty server list throws.
 */
#include "app/plex_playback/plex_live_history.h"

#include "app/plex_client/plex_errors.h"

namespace korvid::plex {

PlexChannel matchHistoryChannel(const QString& channelIdentifier, const std::optional<QString>& channelKey,
                                const std::vector<PlexChannel>& channels, const QString& channelName)
{
    // Without this guard an absent key would equal the absent key of a listed channel, and an
    // unrelated channel would be returned.
    const bool byKey = channelKey && !channelKey->isEmpty();
    for (const PlexChannel& channel : channels) {
        if ((byKey && channel.key == channelKey) || channel.channelIdentifier == channelIdentifier)
            return channel;
    }
    PlexChannel made;
    made.id = channelIdentifier;
    made.channelIdentifier = channelIdentifier;
    made.number = channelIdentifier;
    made.title = channelName;
    made.callSign = channelName;
    made.key = channelKey;
    return made;
}

PlexServer serverForHistory(const std::vector<PlexServer>& servers, const std::optional<QString>& serverId,
                            const std::optional<QString>& lastServerId)
{
    if (servers.empty())
        throw PlexMissingItemException(QStringLiteral("No Plex servers configured"));
    // Only an absent id gives way to the last server; one that is present but empty leads straight
    // to the first server, as an unknown one does.
    const std::optional<QString> wanted = serverId ? serverId : lastServerId;
    if (wanted && !wanted->isEmpty()) {
        for (const PlexServer& server : servers) {
            if (server.clientIdentifier == *wanted)
                return server;
        }
    }
    return servers.front();
}

}  // namespace korvid::plex
