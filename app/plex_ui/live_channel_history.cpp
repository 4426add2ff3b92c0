#include "app/plex_ui/live_channel_history.h"

#include "app/foundation/channel_history.h"
#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/foundation/util/text_hash.h"

namespace korvid::plex_ui {

namespace {

constexpr qint64 kSecondsPerDay = 86'400;

QString serverOf(const XChannelHistory& entry)
{
    return entry.channel.categoryId.section(u'|', 1, 1);
}

}  // namespace

XChannelHistory plexLiveHistoryEntry(const plex::PlexChannel& channel, const QString& serverId, const QString& dvrId,
                                     const QString& providerName, qint64 nowMs)
{
    XChannelHistory entry;
    entry.providerName = providerName.isEmpty() ? QStringLiteral("Plex Live TV") : providerName;
    entry.categoryId = kPlexLiveCategory;
    entry.timeMs = nowMs;
    XChannel& x = entry.channel;
    x.name = channel.title;
    x.streamId = util::textHash(channel.channelIdentifier.isEmpty() ? channel.id : channel.channelIdentifier);
    x.streamIcon = channel.thumb.value_or(QString());
    x.epgChannelId = QStringLiteral("plex|%1|%2").arg(channel.key.value_or(QString()), channel.channelIdentifier);
    x.categoryId = QStringLiteral("plex_live|%1|%2").arg(serverId, dvrId);
    const qint64 days = channel.timeshiftSeconds.value_or(0) / kSecondsPerDay;
    x.tvArchive = days >= 1 ? 1 : 0;
    x.tvArchiveDuration = days;
    return entry;
}

bool samePlexLiveChannel(const XChannelHistory& earlier, const XChannelHistory& later)
{
    return earlier.categoryId == kPlexLiveCategory && later.categoryId == kPlexLiveCategory &&
           earlier.channel.streamId == later.channel.streamId && serverOf(earlier) == serverOf(later);
}

void recordPlexLiveVisit(Globals& globals, const XChannelHistory& entry)
{
    recordInHistory(globals.prefs(), kChannelHistoryKey, globals.channelHistory, entry,
                    static_cast<std::size_t>(kChannelHistoryLimit), samePlexLiveChannel);
}

}  // namespace korvid::plex_ui
