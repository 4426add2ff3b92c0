/*
 * Carries playback over a restart or pause by means of the resume record in Globals.
 * initializeVideoAndRestore prepares the player and, in the master window, hands over to
 * restoreSavedPlayback, which copies the record's values into the window's shared state and
 * launches the media if it was playing. savePlaybackStateForScreenSaver goes the other way: it
 * fills the record from that state and the host's position, then stores it. Waits wrapped in
 * withinScope do not continue for a closed window.
 */
#include "app/playback/playback_restore.h"

#include "app/catalogue/channel_lookup.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/plex_live_restore.h"
#include "app/playback/position_tracking.h"
#include "app/playback/video_control.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"

namespace korvid::playback {

QCoro::Task<bool> restoreSavedPlayback(PlaybackServices& window)
{
    Globals& globals = window.globals;
    const Logger& log = window.logger;
    // isMasterWindow is called without a test, so it must be set before this runs; calling an
    // empty std::function throws.
    if (!window.isMasterWindow()) {
        log.logI(QStringLiteral("restoreSavedPlayback: Skipping playback restoration for client window"));
        co_return false;
    }
    // A reference into globals, not a copy: changes made to the record during the waits below are
    // seen by the lines after them.
    PlaybackState& record = globals.playbackState;
    record.loadFromPrefs(globals);
    if (record.url.isEmpty()) {
        log.logI(QStringLiteral("restoreSavedPlayback: No valid playback state to restore"));
        co_return false;
    }
    // A Plex live channel that was playing is first tuned again through its history entry. Failure
    // is not final, as the steps below then try the stored address.
    if (record.isLiveStream && record.categoryIndex == u"plex_live" && record.wasPlaying) {
        auto resuming = glaze::withinScope(
            window.scope, resumePlexLiveFromHistory(window, record.providerName, record.streamId, record.streamName));
        const bool resumed = co_await std::move(resuming);
        if (resumed)
            co_return true;
        log.logI(
            QStringLiteral("restoreSavedPlayback: Plex history resume failed, falling back to stored URL (if "
                           "provider available)"));
    }
    // Stays empty when the provider is not found, which only a Plex record survives; any other
    // record ends the restore before the current source values are changed.
    std::optional<ProviderDetails> source;
    if (const Provider* provider = globals.pds.find(record.providerName)) {
        source = provider->details;
        globals.currentProviderDetails = source;
    } else if (!record.isPlex) {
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
    // Live media and positions below 1 ms start from 0. A film saved at 754000 ms gets that as its
    // initial seek, set before the launch so that it is in place when the media starts, and the
    // indicator shows seeking meanwhile.
    if (record.isLiveStream || record.positionMs < 1) {
        globals.initialSeekPositionMs = 0;
    } else {
        globals.initialSeekPositionMs = record.positionMs;
        window.bufferingIndicator.showSeeking();
    }
    if (record.wasPlaying) {
        // Reached without a provider only for Plex. The launch dereferences `source`, so details
        // holding just the name are put there first.
        if (!source) {
            source = ProviderDetails{};
            source->name = record.providerName;
        }
        // A Plex record keeps no token: the window's is added back for the player.
        const QString address =
            record.isPlex && window.player.plex.addToken ? window.player.plex.addToken(record.url) : record.url;
        // A live record names its channel by where it was launched from; the catalogue holds its archive.
        std::optional<ExtendedChannelInfo> channel;
        if (record.isLiveStream)
            channel = getChannelInCategory(globals.p, record.providerName, record.categoryIndex, record.streamId);
        co_await launchVideoURLAndPopContext(window, address, record.isLiveStream, *source, std::move(channel));
    }
    co_return true;
}

QCoro::Task<bool> initializeVideoAndRestore(PlaybackServices& window)
{
    // A QCoro task runs at once up to its first wait, so without this one initializeVideo would
    // begin inside the caller's own call.
    co_await window.clock.sleep(0);
    co_await playback::initializeVideo(window);
    const Logger& log = window.logger;
    Globals& globals = window.globals;
    if (!window.isMasterWindow()) {
        log.logI(QStringLiteral("initState: Client window detected - will auto-open list_levels after data loads"));
        co_return false;
    }
    const PlaybackState& saved = globals.playbackState;
    // Tested before restoreSavedPlayback loads the record from the preferences, so the address
    // must already be in the record at this point.
    if (saved.url.isEmpty()) {
        log.logI(QStringLiteral("initState: No valid playback state found to restore."));
        co_return false;
    }
    log.logI(QStringLiteral("initState: Found valid playback state. Attempting to restore playback..."));
    // Set before the restore is tried, so the list type stays restored even when playback cannot
    // be.
    if (saved.listType) {
        globals.lastListType = saved.listType;
        log.logI(QStringLiteral("initState: Restoring navigation state for list type: ") +
                 listTypeText(saved.listType));
    }
    auto restoring = glaze::withinScope(window.scope, playback::restoreSavedPlayback(window));
    const bool restored = co_await std::move(restoring);
    log.logI(QStringLiteral("initState: Playback restoration ") +
             (restored ? QStringLiteral("successful") : QStringLiteral("failed")));
    co_return restored;
}

QCoro::Task<> savePlaybackStateForScreenSaver(PlaybackServices& window)
{
    Globals& globals = window.globals;
    const Logger& log = window.logger;
    // Returns before touching the record, so what was saved earlier stays as it is.
    if (globals.currentLiveStream || globals.currentUrl.isEmpty())
        co_return;
    try {
        NativeAppCommunication* naComm = window.channelClient();
        if (!naComm || !naComm->isPlaying()) {
            // Only the playing flag changes here; the address and position already in the record
            // are kept and written back with it.
            globals.playbackState.wasPlaying = false;
            globals.playbackState.saveToPrefs(globals);
            log.logI(QStringLiteral("_savePlaybackStateForScreenSaver: Updated paused state"));
            co_return;
        }
        auto asking = glaze::withinScope(window.scope, naComm->getPosition());
        const qint64 position = co_await std::move(asking);
        // A position of 0 or less leaves the record alone, so it cannot replace a useful position
        // saved earlier.
        if (position <= 0)
            co_return;
        log.logI(
            QStringLiteral("_savePlaybackStateForScreenSaver: Saving position %1 ms before app pause").arg(position));
        // The capture comes first so that the position just asked for and the playing flag, set
        // after it, have the last word over whatever it copies.
        globals.playbackState.captureFromGlobals(globals);
        globals.playbackState.positionMs = position;
        globals.playbackState.wasPlaying = true;
        globals.playbackState.saveToPrefs(globals);
        log.logI(QStringLiteral("_savePlaybackStateForScreenSaver: State saved successfully"));
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString failure = glaze::describeException(std::current_exception());
        log.logI(QStringLiteral("_savePlaybackStateForScreenSaver: Error saving state: ") + failure,
                 QStringLiteral("VLC"));
    }
}

}  // namespace korvid::playback
