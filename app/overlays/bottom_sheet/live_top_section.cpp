/*
 * Builds the upper band of the live sheet and keeps it in step with playback. The constructor
 * creates the widgets once, leaving out the archive controls when the channel has no archive, and
 * ends with a first refresh(). From then on refresh() pulls the current state through the optional
 * callbacks in the live services and pushes it into the widgets, finishing with refreshPlayer(),
 * which can also run alone. ArchiveWindow and ProgrammeProgress hold the time arithmetic and touch
 * no widget. Positions and clock readings are in milliseconds, programme times in seconds.
 */
#include "app/overlays/bottom_sheet/live_top_section.h"

#include "app/overlays/bottom_sheet/sheet_services.h"
#include "app/overlays/bottom_sheet/programme_bar.h"
#include "app/overlays/bottom_sheet/sheet_text.h"
#include "app/overlays/bottom_sheet/timeshift_scrubber.h"
#include "app/overlays/bottom_sheet/transport_button.h"
#include "app/widgets/get_cached_image.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvid::overlays {

namespace {

constexpr qint64 kDaySeconds = 86'400;
constexpr int kLogoSize = 70;

// Services are optional, and calling an empty std::function throws, so the fallback stands in for
// one that is not set. Callers name T explicitly because a fallback such as std::nullopt would not
// deduce it.
template <typename T>
T call(const std::function<T()>& function, T otherwise)
{
    return function ? function() : otherwise;
}

// The band's translucent black behind the video.
class Band : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glaze::Theme::of(this).colours().shade); }
};

}  // namespace

ArchiveWindow ArchiveWindow::of(const XChannel& channel, qint64 nowMs)
{
    // kDaySeconds is 64-bit, which keeps the later step to milliseconds in range: 30 days are
    // 2,592,000 seconds, but 2,592,000,000 ms no longer fit in a signed 32-bit integer.
    const qint64 seconds = channel.tvArchiveDuration * kDaySeconds;
    return {nowMs - seconds * 1000, seconds};
}

double ArchiveWindow::fractionOf(qint64 timeMs) const
{
    // A channel without an archive has an empty window. Every time then counts as its live end,
    // and the division below never sees zero.
    if (seconds <= 0)
        return 1;
    // The integer division drops the milliseconds first. In a 7-day window (604,800 s) a time one
    // day before now lies 518,400 s from the start, which gives about 0.857. Times outside the
    // window stick to 0 or 1.
    return std::clamp(static_cast<double>((timeMs - startMs) / 1000) / static_cast<double>(seconds), 0.0, 1.0);
}

qint64 ArchiveWindow::timeAt(double fraction) const
{
    // Rounds to a whole second before going back to milliseconds: half of a one-day window is
    // startMs + 43,200,000. The fraction is not clamped here, so callers must keep it within 0..1
    // to stay inside the window.
    return startMs + std::llround(static_cast<double>(seconds) * fraction) * 1000;
}

ProgrammeProgress ProgrammeProgress::of(const std::optional<EpgProg>& programme, qint64 referenceSeconds)
{
    ProgrammeProgress progress;
    // Without a programme the defaults stand: nothing run, an empty label and a hidden bar.
    if (!programme)
        return progress;
    const qint64 length = programme->end - programme->start;
    // A programme whose end is not after its start has no share to compute and counts as 0. For
    // one from 1000 to 4600, reference 2800 gives 0.5.
    progress.fraction =
        length >= 1 ? std::clamp(static_cast<double>(referenceSeconds - programme->start) / length, 0.0, 1.0) : 0.0;
    // Rounds to the nearest minute, so 100 seconds left count as 2 minutes. The value turns
    // negative well after the end.
    progress.minutesLeft = std::llround(static_cast<double>(programme->end - referenceSeconds) / 60.0);
    // Before the start the minutes left keep the bar visible at fraction 0. After the end the
    // fraction of 1 keeps it visible, full and without a label.
    progress.shown = progress.fraction > 0 || progress.minutesLeft > 0;
    // Once the programme's end has passed there is nothing left to count.
    if (referenceSeconds < programme->end)
        progress.label = progress.minutesLeft == 1 ? QStringLiteral("1 minute left")
                                                   : QStringLiteral("%1 minutes left").arg(progress.minutesLeft);
    return progress;
}

// Keeps references to the services and the clock, so both must outlive this widget, and
// services.clock must not be null.
LiveTopSection::LiveTopSection(XChannel channel, const SheetServices& services, QWidget* parent)
    : QWidget(parent), _channel(std::move(channel)), _sheet(services), _live(services.live), _clock(*services.clock)
{
    setObjectName(QStringLiteral("LiveTVTopSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* band = new Band(this);
    outer->addWidget(band);
    auto* column = new QVBoxLayout(band);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(4);
    _programmeBar = new ProgrammeBar(band);
    _programmeBar->setTakesPointer(_channel.hasArchive());
    column->addWidget(_programmeBar);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* buttons = new QWidget(band);
    buildControls(buttons);
    row->addWidget(buttons, 0, Qt::AlignTop);
    row->addSpacing(8);
    // The channel's own icon is used only when no bestIcon service is set.
    const QString icon = _live.bestIcon ? _live.bestIcon(_channel) : _channel.streamIcon;
    QWidget* logo = widgets::getCachedImage(band, icon, kLogoSize, kLogoSize);
    logo->setFixedSize(kLogoSize, kLogoSize);
    row->addWidget(logo, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(buildChannelColumn(), 1);
    column->addLayout(row);
    _controls[static_cast<size_t>(LiveControl::ProgressBar)] = _programmeBar;
    // Must come last: refresh() uses the bar, the badge and the programme text without null
    // checks.
    refresh();
}

// Buttons appear from left to right in the order they are added. Without an archive the slots for
// rewind, fast forward, live and history stay null, and code reading _controls has to allow for
// that.
void LiveTopSection::buildControls(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool archive = _channel.hasArchive();
    // The enum value indexes both the label table and _controls, so the two must keep the order of
    // LiveControl.
    const auto add = [&](LiveControl control, TransportIcon icon, const QString& tooltip) {
        auto* button = new TransportButton(icon, tooltip, row);
        button->setObjectName(QString::fromLatin1(kLiveControlLabels[static_cast<size_t>(control)]));
        layout->addWidget(button);
        _controls[static_cast<size_t>(control)] = button;
    };
    add(LiveControl::Menu, TransportIcon::Menu, QStringLiteral("Open Menu"));
    if (archive)
        add(LiveControl::Rewind, TransportIcon::Rewind, QStringLiteral("Rewind 30s"));
    add(LiveControl::PlayPause, TransportIcon::Play, QStringLiteral("Play"));
    add(LiveControl::Stop, TransportIcon::Stop, QStringLiteral("Stop"));
    if (archive) {
        add(LiveControl::FastForward, TransportIcon::FastForward, QStringLiteral("Fast Forward 30s"));
        add(LiveControl::LiveIcon, TransportIcon::Live, QStringLiteral("Live TV"));
        add(LiveControl::HistoryIcon, TransportIcon::History,
            QStringLiteral("Program History (%1 days)").arg(_channel.tvArchiveDuration));
    }
}

// Creates _scrubber, _position and _programmeInfo together or not at all, which lets refresh()
// test _scrubber alone for the three of them.
QWidget* LiveTopSection::buildChannelColumn()
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* name = new SheetText(17, true, 1, box);
    name->setObjectName(QStringLiteral("LiveTVChannelName"));
    name->setText(_channel.name);
    column->addWidget(name);
    column->addSpacing(2);
    _badge = new SheetText(11, true, 1, box);
    _badge->setObjectName(QStringLiteral("LiveTVTimeshiftBadge"));
    _badge->setBox(colours.warning);
    // The alignment keeps the badge at its own width; without it the layout would stretch the
    // coloured box across the column.
    column->addWidget(_badge, 0, Qt::AlignLeft);
    if (_channel.hasArchive()) {
        column->addSpacing(8);
        _scrubber = new TimeshiftScrubber(box);
        _scrubber->setObjectName(QString::fromLatin1(kLiveControlLabels[static_cast<size_t>(LiveControl::Scrubber)]));
        _scrubber->setArchiveDays(_channel.tvArchiveDuration);
        _controls[static_cast<size_t>(LiveControl::Scrubber)] = _scrubber;
        column->addWidget(_scrubber);
        _position = new SheetText(11, true, 1, box);
        _position->setObjectName(QStringLiteral("LiveTVTimeshiftPosition"));
        _position->setColour(colours.warning);
        column->addWidget(_position, 0, Qt::AlignHCenter);
        _programmeInfo = new SheetText(11, false, 1, box);
        _programmeInfo->setColour(colours.info);
        column->addWidget(_programmeInfo, 0, Qt::AlignHCenter);
    }
    column->addSpacing(4);
    _programmeText = new SheetText(13, false, 3, box);
    _programmeText->setObjectName(QStringLiteral("LiveTVProgrammeText"));
    _programmeText->setColour(colours.inactive);
    column->addWidget(_programmeText);
    return box;
}

// Also null once the widget has been destroyed, as the slots are QPointers.
QWidget* LiveTopSection::control(LiveControl control) const
{
    return _controls[static_cast<size_t>(control)];
}

qint64 LiveTopSection::referenceSeconds() const
{
    const std::optional<qint64> position = call<std::optional<qint64>>(_live.timeshiftPosition, std::nullopt);
    const bool timeshift = call<bool>(_live.isInTimeshiftMode, false);
    // A position counts only while timeshift is on, so a stale one left by the service cannot move
    // the reference time.
    return (timeshift && position ? *position : _clock.nowMs()) / 1000;
}

// A scrub position affects only the badge and the scrubber. The programme bar and the texts stay
// with what is being played until the scrub takes effect.
void LiveTopSection::refresh(std::optional<qint64> scrubPositionMs)
{
    const bool timeshift = call<bool>(_live.isInTimeshiftMode, false);
    const std::optional<qint64> position = call<std::optional<qint64>>(_live.timeshiftPosition, std::nullopt);
    _programme = _live.programmeOnAir ? _live.programmeOnAir(_channel) : std::nullopt;

    const ProgrammeProgress progress = ProgrammeProgress::of(_programme, referenceSeconds());
    _programmeBar->setVisible(progress.shown);
    _programmeBar->setValue(progress.fraction);
    _programmeBar->setLabel(progress.label);
    _programmeBar->setTimeshift(timeshift);

    QString badge;
    // The scrub's own position wins over the played one. If no positionTextAt service is set, a
    // scrub falls through to the timeshift text.
    if (scrubPositionMs && _live.positionTextAt)
        badge = _live.positionTextAt(*scrubPositionMs);
    else if (timeshift)
        badge = call<QString>(_live.timeshiftPositionString, QStringLiteral("LIVE"));
    // The text "LIVE" means there is no shift to announce, so it hides the badge just as an empty
    // text does.
    const bool badgeShown = !badge.isEmpty() && badge != u"LIVE";
    _badge->setText(badgeShown ? QStringLiteral("TIMESHIFT: ") + badge : QString());
    _badge->setVisible(badgeShown);

    if (_scrubber) {
        // The window ends at the present moment, so a fixed position drifts towards the start a
        // little with each refresh.
        const ArchiveWindow window = ArchiveWindow::of(_channel, _clock.nowMs());
        _scrubber->setTimeshift(timeshift || scrubPositionMs.has_value());
        // The scrub position comes first, then the played one; 1.0 is the live end of the window.
        _scrubber->setValue(scrubPositionMs         ? window.fractionOf(*scrubPositionMs)
                            : timeshift && position ? window.fractionOf(*position)
                                                    : 1.0);
        const bool atPosition = timeshift && position;
        _position->setText(atPosition ? QStringLiteral("Position: ") +
                                            call<QString>(_live.timeshiftPositionString, QStringLiteral("LIVE"))
                                      : QString());
        _position->setVisible(atPosition);
        const QString info = atPosition && _live.currentProgramInfo ? _live.currentProgramInfo(_channel) : QString();
        _programmeInfo->setText(info);
        _programmeInfo->setVisible(!info.isEmpty());
    }

    QString text;
    if (_programme) {
        text = _programme->title;
        if (!_programme->description.isEmpty())
            text += u'\n' + _programme->description;
    } else if (timeshift) {
        text = QStringLiteral("No program information for this time");
    }
    _programmeText->setText(text);
    _programmeText->setVisible(!text.isEmpty());

    // qobject_cast returns null for a null slot, so channels without an archive skip this.
    if (auto* live = qobject_cast<TransportButton*>(control(LiveControl::LiveIcon))) {
        live->setTint(timeshift ? TransportTint::Plain : TransportTint::Live);
        live->setIcon(TransportIcon::Live, timeshift ? QStringLiteral("Go Live") : QStringLiteral("Live TV"));
    }
    if (auto* history = qobject_cast<TransportButton*>(control(LiveControl::HistoryIcon)))
        history->setTint(timeshift ? TransportTint::Timeshift : TransportTint::Plain);
    refreshPlayer();
}

void LiveTopSection::refreshPlayer()
{
    // With neither service set, the band shows the play glyph and a visible stop button.
    const bool stopped = call<bool>(_live.isStopped, false);
    const bool playing = call<bool>(_sheet.isPlaying, false);
    if (auto* playPause = qobject_cast<TransportButton*>(control(LiveControl::PlayPause)))
        playPause->setIcon(playing ? TransportIcon::Pause : TransportIcon::Play,
                           playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    if (QWidget* stop = control(LiveControl::Stop))
        stop->setVisible(!stopped);
}

}  // namespace korvid::overlays
