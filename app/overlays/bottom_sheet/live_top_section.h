#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"
#include "app/overlays/bottom_sheet/live_sheet_control.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid::overlays {

class ProgrammeBar;
class SheetText;
class TimeshiftScrubber;
class TransportButton;
struct LiveSheetServices;
struct SheetServices;

// The archive window of a channel at one moment: from `days` days ago to now.
struct ArchiveWindow {
    qint64 startMs = 0;
    qint64 seconds = 0;

    static ArchiveWindow of(const XChannel& channel, qint64 nowMs);
    // Where a time lies in the window, 0..1 (whole seconds from its start).
    [[nodiscard]] double fractionOf(qint64 timeMs) const;
    // The time at a fraction, to the nearest second.
    [[nodiscard]] qint64 timeAt(double fraction) const;
};

// The programme bar's values at a reference time: the share run, the minutes left and the label ("" once the
// programme's end has passed), and whether the bar shows at all.
struct ProgrammeProgress {
    double fraction = 0;
    qint64 minutesLeft = 0;
    QString label;
    bool shown = false;

    static ProgrammeProgress of(const std::optional<EpgProg>& programme, qint64 referenceSeconds);
};

// The live sheet's upper band for one channel: the programme bar, the transport controls, the logo and the column
// with the channel's name, the timeshift badge, the archive scrubber (archive channels), the timeshift position and
// the programme text. refresh() reads playback control's state again (a scrub in progress shows its own position)
// and changes only what differs. The controls' keys and actions are the sheet's. GUI thread only.
class LiveTopSection : public QWidget {
    Q_OBJECT
public:
    LiveTopSection(XChannel channel, const SheetServices& services, QWidget* parent = nullptr);

    // The control's focus node, null when this channel has none (no archive).
    [[nodiscard]] QWidget* control(LiveControl control) const;
    [[nodiscard]] ProgrammeBar* programmeBar() const { return _programmeBar; }
    [[nodiscard]] TimeshiftScrubber* scrubber() const { return _scrubber; }
    [[nodiscard]] SheetText* badge() const { return _badge; }
    [[nodiscard]] const std::optional<EpgProg>& programme() const { return _programme; }
    // The programme bar's reference time: the timeshift position while there is one, else now (Unix seconds).
    [[nodiscard]] qint64 referenceSeconds() const;

    // scrubPositionMs: the position a scrub in progress shows before it is played.
    void refresh(std::optional<qint64> scrubPositionMs = std::nullopt);
    // The play/pause glyph and whether stop shows follow the player.
    void refreshPlayer();

private:
    void buildControls(QWidget* row);
    QWidget* buildChannelColumn();

    XChannel _channel;
    const SheetServices& _sheet;
    const LiveSheetServices& _live;
    const glaze::Clock& _clock;
    std::array<QPointer<QWidget>, kLiveControlCount> _controls{};
    std::optional<EpgProg> _programme;
    ProgrammeBar* _programmeBar = nullptr;
    SheetText* _badge = nullptr;
    TimeshiftScrubber* _scrubber = nullptr;
    SheetText* _position = nullptr;
    SheetText* _programmeInfo = nullptr;
    SheetText* _programmeText = nullptr;
};

}  // namespace korvid::overlays
