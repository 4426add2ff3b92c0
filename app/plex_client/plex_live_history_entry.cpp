/*
 * Packs a played Plex live channel into a record of the app's channel history and reads such a
 * record back. Server, DVR, key and identifier travel inside texts parted by '|' and are found
 * again by position alone. The writer, the comparison and the reader therefore depend on one
 * layout: changing the order of the parts on one side breaks the others, and entries already
 * stored keep the old order.
 */
#include "app/plex_client/plex_live_history_entry.h"

#include "app/foundation/records/plex_live_entry.h"
#include "app/foundation/util/text_hash.h"

#include <QStringList>

namespace korvid::plex {

namespace {

constexpr qint64 kSecondsPerDay = 86'400;
const QString kDefaultProviderName = QStringLiteral("Plex Live TV");

QString serverIdOf(const XChannelHistory& entry)
{
    // "plex_live|srv1|7" gives "srv1"; a text without '|' gives an empty string.
    return entry.channel.categoryId.section(u'|', 1, 1);
}

// The part at `index` when it is there and not empty (nor "null", where that counts as none).
std::optional<QString> partAt(const QStringList& parts, qsizetype index, bool nullIsNone)
{
    if (index >= parts.size() || parts[index].isEmpty() || (nullIsNone && parts[index] == u"null"))
        return std::nullopt;
    return parts[index];
}

}  // namespace

QString plexLiveIdText(const PlexChannel& channel)
{
    return channel.channelIdentifier.isEmpty() ? channel.id : channel.channelIdentifier;
}

qint64 plexLiveStreamId(const PlexChannel& channel)
{
    return util::textHash(plexLiveIdText(channel));
}

XChannelHistory plexLiveHistoryEntry(const PlexChannel& channel, const QString& serverId, const QString& dvrId,
                                     const QString& providerName, qint64 nowMs)
{
    XChannelHistory entry;
    entry.providerName = providerName.isEmpty() ? kDefaultProviderName : providerName;
    entry.categoryId = kPlexLiveCategory;
    entry.timeMs = nowMs;
    XChannel& x = entry.channel;
    x.name = channel.title;
    x.streamId = plexLiveStreamId(channel);
    x.streamIcon = channel.thumb.value_or(QString());
    // The two-argument arg() fills both places in one pass, so a "%2" inside the key is not
    // replaced in turn.
    x.epgChannelId = QStringLiteral("plex|%1|%2").arg(channel.key.value_or(QString()), channel.channelIdentifier);
    x.categoryId = QStringLiteral("%1|%2|%3").arg(kPlexLiveCategory, serverId, dvrId);
    // Whole days only: 172,800 s gives 2, while 86,399 s gives 0 and leaves the archive flag off.
    const qint64 days = channel.timeshiftSeconds.value_or(0) / kSecondsPerDay;
    x.tvArchive = days >= 1 ? 1 : 0;
    x.tvArchiveDuration = days;
    return entry;
}

bool samePlexLiveChannel(const XChannelHistory& earlier, const XChannelHistory& later)
{
    return earlier.categoryId == kPlexLiveCategory && later.categoryId == kPlexLiveCategory &&
           earlier.channel.streamId == later.channel.streamId && serverIdOf(earlier) == serverIdOf(later);
}

PlexHistoryMetadata historyMetadata(const XChannel& channel)
{
    PlexHistoryMetadata metadata;
    const QStringList category = channel.categoryId.split(u'|');
    metadata.serverId = partAt(category, 1, false);
    metadata.dvrId = partAt(category, 2, false);
    const QStringList guide = channel.epgChannelId.split(u'|');
    // Without the "plex" prefix the parts are not read as key and identifier, and the channel's
    // name serves as the identifier below.
    if (!channel.epgChannelId.isEmpty() && guide.front() == u"plex") {
        metadata.channelKey = partAt(guide, 1, true);
        metadata.channelIdentifier = partAt(guide, 2, true).value_or(QString());
    }
    if (metadata.channelIdentifier.isEmpty())
        metadata.channelIdentifier = channel.name;
    return metadata;
}

}  // namespace korvid::plex
