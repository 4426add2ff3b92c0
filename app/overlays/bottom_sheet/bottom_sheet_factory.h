#pragma once

#include "app/foundation/records/x_stream.h"
#include "app/overlays/bottom_sheet/sheet_services.h"

#include <QString>

#include <functional>

class QWidget;

namespace korvid {
class PlaybackState;
}

namespace korvid::overlays {

class MyBottomSheet;

// Picks the control sheet's form from the window's playback values and wires the form's callbacks to the main
// screen through the host's services. Stateless; GUI thread only.
class BottomSheetFactory {
public:
    // The live sheet (LiveTVBottomSheetState) or the VOD sheet (VODBottomSheetState), new and unparented. The VOD
    // form goes to a movie or episode being played, and to any current stream while the live flag is off with an
    // address that is not a live one; contradicting values are logged and settled by that rule. The live sheet
    // starts from the host's selection.
    static QWidget* create(MyBottomSheet& host, bool fullSize, std::function<void()> onClose, bool openedDueToPause,
                           FocusChanged onFocusChanged);
    // The stream the VOD sheet shows when nothing is recorded as the current stream: made from the playback record.
    static XStream createFallbackVODStream(const PlaybackState& state);
};

}  // namespace korvid::overlays
