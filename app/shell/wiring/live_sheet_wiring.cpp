/*
 * Builds the callbacks through which the live sheet reads the timeshift state and drives playback.
 * Reads go to the player globals, the EPG cache and the channel client at the moment of the call,
 * so no value is fixed when the sheet is built. The timeshift moves also need the source being
 * played, which currentSource fetches from the globals for each call. The callbacks hold app by
 * reference, so it must outlive them.
 */
#include "app/shell/wiring/live_sheet_wiring.h"

#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"
#include "app/playback/playback_services.h"
#include "app/playback/timeshift.h"
#include "app/playback/video_control.h"
#include "app/plex_playback/plex_live_controller.h"
#include "app/shell/app.h"
#include "app/shell/wiring/details_wiring.h"

#include <stdexcept>

namespace korvid::shell {

namespace {

// The source being played; the timeshift operations fail without one.
ProviderDetails currentSource(App& app)
{
    // Dereferencing an empty optional is undefined, so the check comes first. The source is
    // returned by value, so an operation keeps its own copy even if the current source changes
    // while it runs.
    if (!app.globals().currentProviderDetails)
        throw std::runtime_error("No source is playing");
    return *app.globals().currentProviderDetails;
}

}  // namespace

// The operations are plain calls of playback's coroutines with their arguments copied in: nothing here outlives
// the call, so a sheet that goes while one runs leaves nothing behind.
overlays::LiveSheetServices liveSheetServices(App& app)
{
    using namespace playback;
    overlays::LiveSheetServices live;
    live.isInTimeshiftMode = [&app] {
        return app.playerGlobals().timeshift.timeshiftModeActive;
    };
    live.timeshiftPosition = [&app] {
        return app.playerGlobals().timeshift.timeshiftPosition;
    };
    live.timeshiftPositionString = [&app] {
        return getCurrentTimeshiftPositionString(app.playback());
    };
    live.timeshiftPositionSeconds = [&app] {
        return getCurrentTimeshiftPositionSeconds(app.playback());
    };
    live.positionTextAt = [&app](qint64 positionMs) {
        // The position is a clock time in milliseconds, and the text is made from its distance
        // behind now in whole seconds. A position 90,500 ms before now gives 90, as the integer
        // division drops the rest.
        return timeshiftPositionText((app.clock().nowMs() - positionMs) / 1000);
    };
    live.currentProgramInfo = [&app](const XChannel& channel) {
        return getCurrentProgramInfo(app.playback(), channel);
    };
    live.programmeOnAir = [&app](const XChannel& channel) {
        return app.epg().cache.getCurrentProgram(channel.epgChannelId);
    };
    live.bestIcon = [&app](const XChannel& channel) {
        return channel.getBestIcon(app.globals().p);
    };
    live.rewind = [&app](int seconds, XChannel channel) {
        // currentSource runs while the arguments are being built, and this lambda is not itself a
        // coroutine. Without a source the exception therefore comes straight out of the call,
        // before the rewind has begun, and not through an awaited task. The other operations that
        // pass currentSource behave the same way.
        return rewindTimeshift(app.playback(), seconds, std::move(channel), currentSource(app));
    };
    live.fastForward = [&app](XChannel channel) {
        return fastForwardTimeshift(app.playback(), std::move(channel), currentSource(app));
    };
    live.jumpToPosition = [&app](XChannel channel, double fraction) {
        return jumpToTimeshiftPosition(app.playback(), std::move(channel), currentSource(app), fraction);
    };
    live.jumpToCurrentProgramStart = [&app](XChannel channel) {
        return playback::jumpToCurrentProgramStart(app.playback(), std::move(channel), currentSource(app));
    };
    live.jumpToPreviousProgramStart = [&app](XChannel channel) {
        return playback::jumpToPreviousProgramStart(app.playback(), std::move(channel), currentSource(app));
    };
    live.exitTimeshiftMode = [&app] {
        // Leaving timeshift asks for no current source, so this call does not fail when none is
        // set.
        return playback::exitTimeshiftMode(app.playback(), TimeshiftExit::playLive);
    };
    live.seekTo = [&app](qint64 targetMs, XChannel channel) {
        return seekTimeshiftTo(app.playback(), targetMs, std::move(channel), currentSource(app));
    };
    live.launchVideoChan = [&app](QString source, XChannel channel) {
        return playback::launchVideoChan(app.playback(), std::move(source), std::move(channel));
    };
    live.resumePlexChannel = [&app](XChannel channel, QString providerName) {
        return app.plexLive().resumeFromHistoryChannel(std::move(channel), std::move(providerName));
    };
    live.hasPlayer = [&app] {
        return app.naCommModel() != nullptr;
    };
    // False also covers a window without a channel client, so a caller that must tell a running
    // player from a missing one has to ask hasPlayer as well.
    live.isStopped = [&app] {
        const NativeAppCommunication* naComm = app.naCommModel();
        return naComm && naComm->isStopped();
    };
    live.stop = [&app] {
        if (NativeAppCommunication* naComm = app.naCommModel())
            naComm->stop();
    };
    // The connections go to the client that exists at this moment; without one nothing is
    // connected, and a client that appears later is not watched unless this is called again. With
    // receiver as the context object, Qt drops both connections when it is destroyed, so changed
    // is not called after that. Each connection holds its own copy of changed.
    live.watchPlayer = [&app](QObject* receiver, std::function<void()> changed) {
        NativeAppCommunication* naComm = app.naCommModel();
        if (!naComm)
            return;
        QObject::connect(naComm, &NativeAppCommunication::isPlayingChanged, receiver, [changed] { changed(); });
        QObject::connect(naComm, &NativeAppCommunication::isStoppedChanged, receiver, [changed] { changed(); });
    };
    live.tracksInfo = [&app] {
        return app.playerGlobals().tracksInfo;
    };
    live.showLiveTVHistoryDialog = [&app](const XChannel& channel, std::function<void()> close) {
        openProgrammeHistory(app, channel, app.globals().currentProviderName, std::move(close));
    };
    return live;
}

}  // namespace korvid::shell
