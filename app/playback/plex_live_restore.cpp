/*
 * Resumes a Plex live channel from the saved live-channel history. The resume coroutine loads the
 * history, picks one entry by stream id or name, and hands that entry's channel to the
 * resumeLiveChannel callback held in the player's state. An empty history, no match or an unset
 * callback ends it with false before anything is tuned; otherwise the callback's own answer is
 * returned.
 */
#include "app/playback/plex_live_restore.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/plex_live_entry.h"
#include "app/foundation/watch_history.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"

namespace korvid::playback {

std::optional<XChannelHistory> findPlexHistoryMatch(const std::vector<XChannelHistory>& history, qint64 streamId,
                                                    const QString& streamName)
{
    // Walks from the back, so of several matching entries the one nearest the end of the list is
    // returned.
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
        const XChannel& channel = entry->channel;
        if (!isPlexLiveEntry(channel))
            continue;
        // An id of 0 or below and an empty name are left out of the test, so a call with neither
        // matches nothing.
        if ((streamId > 0 && channel.streamId == streamId) ||
            (!streamName.isEmpty() && channel.name.compare(streamName, Qt::CaseInsensitive) == 0))
            return *entry;
    }
    return std::nullopt;
}

QCoro::Task<bool> resumePlexLiveFromHistory(PlaybackServices& window, QString providerName, qint64 streamId,
                                            QString streamName)
{
    const Logger& log = window.logger;
    // A restore at start-up may come before the main screen has read the history.
    loadAndSaveTVChannelHistory(window.globals);
    const std::vector<XChannelHistory>& history = window.globals.channelHistory;
    if (history.empty()) {
        log.logI(QStringLiteral("restoreSavedPlayback: No channel history to resume the Plex channel from"));
        co_return false;
    }
    const std::optional<XChannelHistory> entry = findPlexHistoryMatch(history, streamId, streamName);
    if (!entry) {
        log.logI(QStringLiteral("restoreSavedPlayback: No Plex history entry matched streamId=%1 (%2)")
                     .arg(streamId)
                     .arg(streamName.isEmpty() ? QStringLiteral("unknown") : streamName));
        co_return false;
    }
    const auto& resume = window.player.plex.resumeLiveChannel;
    if (!resume)
        co_return false;
    std::optional<QString> source;
    // The source stored in the entry goes before the caller's; with both empty the callback gets
    // no source rather than an empty name.
    if (!entry->providerName.isEmpty())
        source = entry->providerName;
    else if (!providerName.isEmpty())
        source = providerName;
    const bool started = co_await resume(entry->channel, source);
    if (!started)
        log.logI(QStringLiteral("restoreSavedPlayback: The Plex live controller could not start ") +
                 entry->channel.name);
    co_return started;
}

}  // namespace korvid::playback
