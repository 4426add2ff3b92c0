#include "app/plex_playback/plex_live_history.h"

#include "app/foundation/records/x_channel.h"
#include "app/plex_client/plex_errors.h"

namespace korvid::plex {

namespace {

// The part at `index` when it is there and not empty (nor "null", where that counts as none).
std::optional<QString> partAt(const QStringList& parts, qsizetype index, bool nullIsNone)
{
    if (index >= parts.size() || parts[index].isEmpty() || (nullIsNone && parts[index] == u"null"))
        return std::nullopt;
    return parts[index];
}

}  // namespace

PlexHistoryMetadata historyMetadata(const XChannel& channel)
{
    PlexHistoryMetadata metadata;
    const QStringList category = channel.categoryId.split(u'|');
    metadata.serverId = partAt(category, 1, false);
    metadata.dvrId = partAt(category, 2, false);
    const QStringList guide = channel.epgChannelId.split(u'|');
    if (!channel.epgChannelId.isEmpty() && guide.front() == u"plex") {
        metadata.channelKey = partAt(guide, 1, true);
        metadata.channelIdentifier = partAt(guide, 2, true).value_or(QString());
    }
    if (metadata.channelIdentifier.isEmpty())
        metadata.channelIdentifier = channel.name;
    return metadata;
}

PlexChannel matchHistoryChannel(const QString& channelIdentifier, const std::optional<QString>& channelKey,
                                const std::vector<PlexChannel>& channels, const QString& channelName)
{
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
