/*
 * Turns a Plex channel's provider name into short chip text, and finds that name in the watch
 * history before falling back to the current source.
 */
#include "app/overlays/bottom_sheet/plex_source_label.h"

#include "app/foundation/records/plex_live_entry.h"

namespace korvid::overlays {

namespace {

constexpr int kServerNameLength = 22;

}  // namespace

bool isPlexChannel(const XChannel& channel)
{
    return isPlexLiveEntry(channel);
}

QString trimServerName(const QString& name)
{
    return name.size() > kServerNameLength ? name.left(kServerNameLength) + u'…' : name;
}

QString formatPlexProviderLabel(const QString& name)
{
    const QString trimmed = trimServerName(name).trimmed();
    // The prefix test ignores case: "PLEX Den" stays as it is, while "Attic" becomes "Plex •
    // Attic".
    return trimmed.toLower().startsWith(u"plex") ? trimmed : QStringLiteral("Plex • ") + trimmed;
}

std::optional<QString> lookupPlexProviderName(const std::vector<XChannelHistory>& history, const XChannel& channel,
                                              const QString& currentProviderName)
{
    // Walks from the back, where the newest entry is; the first match ends the search, so an older
    // entry's name is not used even when the newest has none.
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
        if (entry->channel.streamId != channel.streamId || !isPlexChannel(entry->channel))
            continue;
        if (!entry->providerName.isEmpty())
            return entry->providerName;
        break;
    }
    if (!currentProviderName.isEmpty())
        return currentProviderName;
    return std::nullopt;
}

}  // namespace korvid::overlays
