#include "app/playback/playback_restore.h"

#include "app/foundation/globals.h"
#include "app/overlays/buffering_indicator_model.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"

namespace korvid::playback {

QCoro::Task<bool> restoreSavedPlayback(PlaybackServices& window)
{
    Globals& globals = window.globals;
    const Logger& log = window.logger;
    if (!window.isMasterWindow()) {
        log.logI(QStringLiteral("restoreSavedPlayback: Skipping playback restoration for client window"));
        co_return false;
    }
    PlaybackState& record = globals.playbackState;
    record.loadFromPrefs(globals);
    if (record.url.isEmpty()) {
        log.logI(QStringLiteral("restoreSavedPlayback: No valid playback state to restore"));
        co_return false;
    }
    std::optional<ProviderDetails> source;
    if (const Provider* provider = globals.pds.find(record.providerName)) {
        source = provider->details;
        globals.currentProviderDetails = source;
    } else if (!record.providerName.startsWith(u"Plex")) {
        log.logI(QStringLiteral("restoreSavedPlayback: Cannot restore - missing or invalid provider name: ") +
                 record.providerName);
        co_return false;
    }
    globals.currentProviderName = record.providerName;
    globals.currentCategoryIndex = record.categoryIndex;
    globals.currentRequireLocalProxy = false;
    globals.currentRequireAuthHeaders = record.requireAuthHeaders;
    globals.currentPlaybackHeaderOverrides = record.playbackHeaderOverrides;
    if (!record.upstreamUrl.isEmpty())
        window.player.currentOriginalUrl = record.upstreamUrl;
    if (record.isLiveStream || record.positionMs < 1) {
        globals.initialSeekPositionMs = 0;
    } else {
        globals.initialSeekPositionMs = record.positionMs;
        window.bufferingIndicator.showSeeking();
    }
    if (record.wasPlaying) {
        if (!source) {
            source = ProviderDetails{};
            source->name = record.providerName;
        }
        co_await launchVideoURLAndPopContext(window, record.url, record.isLiveStream, *source);
    }
    co_return true;
}

}  // namespace korvid::playback
