#pragma once

#include <QString>

#include <optional>

namespace korvid::host {

// The names of the one method channel each window has between the host and the app.
struct NativeChannel {
    // Every window's method channel, both directions.
    static QString method() { return QStringLiteral("org.korvid.player/communicate"); }
    // Declared only: no event channel is opened under this name.
    static QString event() { return QStringLiteral("org.korvid.player/events"); }
};

// The closed list of method names the host knows. The ordinal has no meaning on the wire; the raw value is the
// exact method name.
enum class NativeMethodName {
    addSlave,
    adjustVolumeCatalyst,
    clearSlaves,
    debugInputLatency,
    disableMultiView,
    enableMultiView,
    getBuildTime,
    getCurrentMediaTitle,
    getDeviceOrientation,
    getDisplayDensity,
    getDuration,
    getPlayerState,
    getPosition,
    getTracksInfo,
    getVolume,
    getWindowInfo,
    handleSearchQuery,
    hideGlazeView,
    isPiPTransition,
    isPlaying,
    launchVlcExternallyNative,
    mvAddStream,
    mvEnterFullscreen,
    mvExitFullscreen,
    mvPromoteActiveAndExit,
    mvRemoveActive,
    mvReplaceActive,
    mvSetActiveIndex,
    mvSwapTiles,
    mvSetTileMode,
    mvTogglePlayPause,
    pause,
    play,
    playPause,
    releaseResources,
    requestTracks,
    requestTitle,
    resizeVLC,
    resizeVLCFull,
    seek,
    seekTo,
    seekToInitialPosition,
    selectTrack,
    setAllowPiP,
    setAlphaGlazeView,
    setAudioDelay,
    setAudioTrack,
    setChapter,
    setFontSize,
    setMedia,
    setMediaTitle,
    setSpu,
    setTimeshiftOffset,
    setUserAgent,
    setVideoTrack,
    setVolume,
    showBuffering,
    showGlazeView,
    showToast,
    stop,
    toggleMute,
    togglePiP,
    toggleTimeshift,
    updateOverlay,
    updateTimeshiftState,
    vlcViewBack,
    vlcViewFront,
};

inline constexpr int kNativeMethodNameCount = 67;

// The wire text of a case.
[[nodiscard]] QString rawValue(NativeMethodName name);
// The case whose wire text is exactly `text` (case-sensitive), or none.
[[nodiscard]] std::optional<NativeMethodName> nativeMethodNameFromRaw(const QString& text);

// Calls the host makes into the app (the app's side of the vocabulary).
namespace AppMethod {
inline QString mediaPlayerStateChanged()
{
    return QStringLiteral("mediaPlayerStateChanged");
}
inline QString onEndReached()
{
    return QStringLiteral("onEndReached");
}
inline QString mediaPlayerPositionChanged()
{
    return QStringLiteral("mediaPlayerPositionChanged");
}
inline QString onVLCError()
{
    return QStringLiteral("onVLCError");
}
inline QString onSearchQuery()
{
    return QStringLiteral("onSearchQuery");
}
inline QString handleSearchQuery()
{
    return QStringLiteral("handleSearchQuery");
}
inline QString openSettingsDrawer()
{
    return QStringLiteral("handleMenuAction_openSettingsDrawer");
}
inline QString addProvider()
{
    return QStringLiteral("handleMenuAction_addProvider");
}
inline QString showAcknowledgements()
{
    return QStringLiteral("handleMenuAction_showAcknowledgements");
}
inline QString openListLevels()
{
    return QStringLiteral("handleMenuAction_openListLevels");
}
inline QString showSupport()
{
    return QStringLiteral("handleMenuAction_showSupport");
}
inline QString aboutRequested()
{
    return QStringLiteral("about_requested");
}
inline QString clearCache()
{
    return QStringLiteral("clearCache");
}
inline QString toggleMute()
{
    return QStringLiteral("toggleMute");
}
inline QString adjustVolumeCatalyst()
{
    return QStringLiteral("adjustVolumeCatalyst");
}
}  // namespace AppMethod

}  // namespace korvid::host
