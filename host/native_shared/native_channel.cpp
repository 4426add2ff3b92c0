/*
 * Converts method names between enum cases and wire text through one table whose index is the
 * case's ordinal. Going to text is a direct lookup; coming back is a search that answers none for
 * unknown text.
 */
#include "host/native_shared/native_channel.h"

#include <array>

namespace korvid::host {

namespace {

// In declaration order of NativeMethodName.
constexpr std::array<const char16_t*, kNativeMethodNameCount> kRawValues = {
    u"addSlave",
    u"adjustVolumeCatalyst",
    u"clearSlaves",
    u"debugInputLatency",
    u"disableMultiView",
    u"enableMultiView",
    u"getBuildTime",
    u"getCurrentMediaTitle",
    u"getDeviceOrientation",
    u"getDisplayDensity",
    u"getDuration",
    u"getPlayerState",
    u"getPosition",
    u"getTracksInfo",
    u"getVolume",
    u"getWindowInfo",
    u"handleSearchQuery",
    u"hideGlazeView",
    u"isPiPTransition",
    u"isPlaying",
    u"launchVlcExternallyNative",
    u"mvAddStream",
    u"mvEnterFullscreen",
    u"mvExitFullscreen",
    u"mvPromoteActiveAndExit",
    u"mvRemoveActive",
    u"mvReplaceActive",
    u"mvSetActiveIndex",
    u"mvSwapTiles",
    u"mvSetTileMode",
    u"mvTogglePlayPause",
    u"pause",
    u"play",
    u"playPause",
    u"releaseResources",
    u"requestTracks",
    u"requestTitle",
    u"resizeVLC",
    u"resizeVLCFull",
    u"seek",
    u"seekTo",
    u"seekToInitialPosition",
    u"selectTrack",
    u"setAllowPiP",
    u"setAlphaGlazeView",
    u"setAudioDelay",
    u"setAudioTrack",
    u"setChapter",
    u"setFontSize",
    u"setMedia",
    u"setMediaTitle",
    u"setSpu",
    u"setTimeshiftOffset",
    u"setUserAgent",
    u"setVideoTrack",
    u"setVolume",
    u"showBuffering",
    u"showGlazeView",
    u"showToast",
    u"stop",
    u"toggleMute",
    u"togglePiP",
    u"toggleTimeshift",
    u"updateOverlay",
    u"updateTimeshiftState",
    u"vlcViewBack",
    u"vlcViewFront",
};

// Ties the count to the last case: vlcViewFront is 66, so the count is 67. A case added at the end
// must replace it here. The order of the strings is not checked and has to be kept by hand.
static_assert(static_cast<int>(NativeMethodName::vlcViewFront) + 1 == kNativeMethodNameCount);

}  // namespace

QString rawValue(NativeMethodName name)
{
    // The ordinal is used as the index unchecked, so the name must be a declared case.
    return QString::fromUtf16(kRawValues[static_cast<std::size_t>(name)]);
}

std::optional<NativeMethodName> nativeMethodNameFromRaw(const QString& text)
{
    // Whole strings are compared, so "play" does not match "playPause"; the matching index is the
    // case's ordinal.
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (text == QStringView(kRawValues[i]))
            return static_cast<NativeMethodName>(i);
    }
    return std::nullopt;
}

}  // namespace korvid::host
