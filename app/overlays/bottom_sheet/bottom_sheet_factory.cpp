/*
 * Decides between the VOD and the live sheet and fills in that sheet's configuration. create()
 * weighs three playback values, the recorded stream's type, the live flag and the address, and
 * logs when the first two disagree. For VOD, createVod() wraps the host's services into callbacks;
 * the live sheet gets its settings directly. The host must outlive the returned widget's
 * callbacks, as some hold it by reference.
 */
#include "app/overlays/bottom_sheet/bottom_sheet_factory.h"

#include "app/foundation/util/strings.h"
#include "app/overlays/bottom_sheet/sheet_navigation.h"

#include "app/foundation/globals.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"

namespace korvid::overlays {

namespace {

// A callback that may be called whether or not the neighbour behind it is there.
std::function<void()> orNothing(std::function<void()> action)
{
    // The check is made at call time inside the wrapper, so the sheet can call the result without
    // testing it.
    return [action = std::move(action)] {
        if (action)
            action();
    };
}

QWidget* createVod(MyBottomSheet& host, std::function<void()> onClose, bool openedDueToPause)
{
    const SheetServices& services = host.services();
    const Globals& globals = *services.globals;
    const XStream stream = globals.currentStream ? *globals.currentStream
                                                 : BottomSheetFactory::createFallbackVODStream(globals.playbackState);
    VODBottomSheet config;
    // The host's one control is lent to each new VOD sheet; MyBottomSheet::close() takes it back.
    config.progressFocusNode = host.progressFocusNode();
    config.onClose = onClose;
    config.onAudio = orNothing(services.showAudioSelectionDialog);
    config.onSubtitles = orNothing(services.showCCSelectionDialog);
    // onClose and the action are captured by value, so they don't depend on this function's locals
    // once it has returned.
    config.onMenus = [&host, onClose, action = services.handleLeftArrow] {
        closeThenLater(host, onClose, action);
    };
    config.onSettings = [&host, onClose, action = services.handleRightArrow] {
        closeThenLater(host, onClose, action);
    };
    config.onSearch = [onClose, services] {
        openSearchDrawer(services, onClose);
    };
    // A recorded stream with an empty name takes the playback record's name. The fallback stream
    // already has a name, "Unknown Title" at the least.
    config.streamName = stream.name.isEmpty() ? globals.playbackState.streamName : stream.name;
    config.openedDueToPause = openedDueToPause;
    return new VODBottomSheetState(std::move(config), host);
}

}  // namespace

QWidget* BottomSheetFactory::create(MyBottomSheet& host, bool fullSize, std::function<void()> onClose,
                                    bool openedDueToPause, FocusChanged onFocusChanged)
{
    const Globals& globals = *host.services().globals;
    const bool hasVODStream = globals.currentStream && globals.currentStream->streamType != u"live";
    const bool isPlaybackVOD = !globals.currentLiveStream;
    // An empty address says nothing either way, so it does not count towards VOD.
    const bool urlIndicatesVOD = !globals.currentUrl.isEmpty() && !globals.currentUrl.contains(u"/live/");
    // A recorded non-live stream wins even with the live flag on. With the flag off, either a
    // non-live address or any recorded stream is enough: no stream and an address containing
    // "/movie/" but not "/live/" gives VOD, while no stream and no address gives the live sheet.
    const bool vod = hasVODStream || (isPlaybackVOD && (urlIndicatesVOD || globals.currentStream.has_value()));
    // This also holds when no stream is recorded and the live flag is off, so the warnings can
    // appear with nothing playing. They do not change the choice made above.
    if (hasVODStream != isPlaybackVOD) {
        const Logger& log = globals.logger();
        log.logW(QStringLiteral("BottomSheetFactory: State mismatch detected! hasVODStream: %1, isPlaybackVOD: %2")
                     .arg(util::boolText(hasVODStream), util::boolText(isPlaybackVOD)));
        log.logW(QStringLiteral("BottomSheetFactory: currentStream: %1, currentLiveStream: %2")
                     .arg(globals.currentStream ? globals.currentStream->name : QStringLiteral("null"),
                          util::boolText(globals.currentLiveStream)));
        // Logged through maskCredentials because a stream address can carry login details.
        log.logW(QStringLiteral("BottomSheetFactory: currentUrl: %1").arg(maskCredentials(globals.currentUrl)));
    }
    // The VOD sheet has no use for fullSize or onFocusChanged.
    if (vod)
        return createVod(host, std::move(onClose), openedDueToPause);
    LiveTVBottomSheet config;
    config.fullSize = fullSize;
    config.onFocusChanged = std::move(onFocusChanged);
    config.onClose = std::move(onClose);
    config.openedDueToPause = openedDueToPause;
    return new LiveTVBottomSheetState(std::move(config), host);
}

XStream BottomSheetFactory::createFallbackVODStream(const PlaybackState& state)
{
    XStream stream;
    stream.name = state.streamName.isEmpty() ? QStringLiteral("Unknown Title") : state.streamName;
    stream.streamId = state.vodStreamId.isEmpty() ? QStringLiteral("0") : state.vodStreamId;
    stream.streamIcon = state.streamIcon;
    stream.categoryId = state.categoryIndex;
    // Any list type other than Series becomes "movie", so the fallback never calls itself "live".
    stream.streamType = state.listType == ListType::Series ? QStringLiteral("series") : QStringLiteral("movie");
    stream.seriesId = state.seriesId;
    stream.seriesName = state.seriesName;
    stream.seriesYear = state.seriesYear;
    return stream;
}

}  // namespace korvid::overlays
