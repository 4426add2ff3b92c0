/*
 * Shows a channel's details and upcoming programmes in a bottom sheet, and lets the user play the
 * channel or ask for recordings. The entry coroutine pushes the sheet as a dialog route and waits
 * for its result, which is true only for the play button. The sheet loads the guide in a
 * coroutine, keeps the programmes and rebuilds all cards from them whenever something changes. A
 * recording request redraws the cards with its buttons disabled, then either shows the error or
 * loads the guide anew. Coroutines can outlive the sheet, so each checks after its wait that the
 * sheet still exists before touching it.
 */
#include "app/plex_ui/plex_channel_sheet.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/live_tv_client.h"
#include "app/plex_ui/live_tv_texts.h"
#include "app/plex_client/plex_artwork.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::plex_ui {

namespace {

constexpr int kPictureHeight = 160;
constexpr int kLabelColumn = 90;
constexpr int kSheetWidth = 640;
constexpr int kSheetHeight = 620;

// The result the sheet finishes with for playing; showChannelSheet compares against the same
// constant, so the two cannot drift apart.
const QString kPlay = QStringLiteral("play");

// A programme's card; the one on air is framed in orange on a lighter fill. Drawn here rather than by a style sheet,
// which would give the buttons inside the desktop's light look and its smaller font.
class ProgrammeCard final : public QFrame {
public:
    ProgrammeCard(bool live, QWidget* parent) : QFrame(parent), _live(live)
    {
        // Keeps the card's layout off the two-point border that paintEvent draws; other cards have
        // no border and need no margin.
        if (_live)
            setContentsMargins(kLiveFrame, kLiveFrame, kLiveFrame, kLiveFrame);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (_live) {
            QPainter painter(this);
            glaze::Theme::of(this).paintBox(painter, rect(), {kLiveFill, {}, kLiveBorder, kLiveFrame, 0, {}, {}});
        }
        QFrame::paintEvent(event);
    }

private:
    static constexpr int kLiveFrame = 2;
    static inline const QColor kLiveFill{0x3a, 0x3a, 0x3a};
    static inline const QColor kLiveBorder{0xfb, 0x8c, 0x00};

    bool _live;
};

// The sheet's own state; its programme list is rebuilt from each finished request.
class ChannelSheet : public PlexDialog {
public:
    // `pictures`: the window's image loader (the sheet is made before it joins the window, where it would find it).
    ChannelSheet(ChannelSheetArguments arguments, widgets::ImageLoader* pictures)
        : PlexDialog(arguments.channel.title), _arguments(std::move(arguments))
    {
        // The base class took the title before `arguments` was moved from, so from here on the
        // channel must be read through `_arguments`.
        setObjectName(QStringLiteral("PlexChannelSheet"));
        setMinimumWidth(kSheetWidth);
        // A panel docked at the window's bottom edge: its own dark fill with rounded top corners, no frame.
        setFrameShape(QFrame::NoFrame);
        setAutoFillBackground(false);
        const plex::PlexChannel& channel = _arguments.channel;
        if (const std::optional<QUrl> picture =
                plex::plexArtworkUrl(channel.thumb, _arguments.server, _arguments.token)) {
            QWidget* image =
                new widgets::CachedNetworkImage(pictures, picture->toString(QUrl::FullyEncoded), kPictureHeight, 0);
            image->setFixedHeight(kPictureHeight);
            body()->addWidget(image);
        }
        auto* details = new QGridLayout;
        details->setColumnMinimumWidth(0, kLabelColumn);
        addDetail(details, QStringLiteral("Channel"), channelHeadline(channel, false));
        addDetail(details, QStringLiteral("Lineup"), channel.lineup.value_or(QString()));
        addDetail(details, QStringLiteral("Summary"), channel.summary.value_or(QString()));
        addDetail(details, QStringLiteral("Source"), channel.source.value_or(QString()));
        if (channel.timeshiftSeconds)
            addDetail(details, QStringLiteral("Timeshift"), formatTimeshift(*channel.timeshiftSeconds));
        body()->addLayout(details);

        auto* play = new QPushButton(QStringLiteral("▶ Play Live"), this);
        _play = play;
        play->setObjectName(QStringLiteral("PlexChannelSheet_Play"));
        // Keeps the dialog from making this its default button; it is given focus explicitly
        // instead.
        play->setAutoDefault(false);
        connect(play, &QPushButton::clicked, this, [this] { finish(kPlay); });
        body()->addWidget(play);
        addText(QStringLiteral("Upcoming Programs"), QStringLiteral("PlexUpcomingHeading"));

        _scroll = new QScrollArea(this);
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setFocusPolicy(Qt::NoFocus);
        _list = new QWidget(_scroll);
        _list->setObjectName(QStringLiteral("PlexProgramList"));
        // The layout installs itself on `_list`. clearList, showLine and renderPrograms all use
        // `_list->layout()` without a check, so it has to exist before the first load.
        new QVBoxLayout(_list);
        _scroll->setWidget(_list);
        body()->addWidget(_scroll, 1);
        _error = addText(QString(), QStringLiteral("PlexScheduleError"));
        _error->setStyleSheet(QStringLiteral("color: #e53935;"));
        _error->hide();
        // Has to stay last. A QCoro task runs at once up to its first suspension, so without a DVR
        // id the load gets as far as renderPrograms inside this constructor and uses `_list` and
        // `_play`.
        reloadPrograms();
    }

    // "Play Live" holds the first focus.
    void focusPlay() { _play->setFocus(Qt::OtherFocusReason); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const glaze::ElementLook& look = glaze::Theme::of(this).look(glaze::ThemeElement::Dialog);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.background);
        const QRectF area = rect();
        const qreal radius = look.radius;
        // Rounded at the top only: the lower corners sit on the window's edge.
        QPainterPath shape;
        // With the winding rule the rounded shape and the rectangle below its top corners add up
        // to one area; the default odd-even rule would cut out their overlap.
        shape.setFillRule(Qt::WindingFill);
        shape.addRoundedRect(area, radius, radius);
        shape.addRect(area.adjusted(0, radius, 0, 0));
        painter.drawPath(shape.simplified());
        PlexDialog::paintEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A programme's buttons scroll into view as arrows reach them.
        if (event->type() == QEvent::FocusIn) {
            // The filter is installed on the record buttons of each card. The event is only
            // observed here and still goes on to the base class.
            if (auto* widget = qobject_cast<QWidget*>(watched))
                _scroll->ensureWidgetVisible(widget);
        }
        return PlexDialog::eventFilter(watched, event);
    }

private:
    void addDetail(QGridLayout* grid, const QString& label, const QString& value)
    {
        // Details without a value get no row, except the channel line, which is always shown.
        if (value.isEmpty() && label != u"Channel")
            return;
        // Taking the next row from the grid itself means that skipped details leave no gaps and
        // calls need no row numbers.
        const int row = grid->rowCount();
        grid->addWidget(widgets::plainLabel(label, this, glaze::ThemeElement::Caption), row, 0, Qt::AlignTop);
        QLabel* shown = widgets::plainLabel(value, this, glaze::ThemeElement::Text);
        shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(shown, row, 1);
    }

    [[nodiscard]] QDateTime now() const
    {
        // A clock from the services takes precedence over the system's. The value is in UTC;
        // formatTime converts to local time only for display.
        const qint64 ms =
            _arguments.services.clock ? _arguments.services.clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }

    void start(QCoro::Task<> task)
    {
        // The failure handler holds its own copy of the logger handle and not `this`, because a
        // task may fail after the sheet is gone.
        glaze::startGuarded(std::move(task),
                            [logger = _arguments.services.logger](const QString& text, std::exception_ptr) {
                                if (logger)
                                    logger->logE(QStringLiteral("[PlexChannelSheet] ") + text);
                            });
    }

    QString masked(const QString& text) const
    {
        // For failure texts that go on screen; without a logger the text comes back unchanged.
        return _arguments.services.logger ? _arguments.services.logger->mask(text) : text;
    }

    void clearList()
    {
        QLayout* column = _list->layout();
        // takeAt hands the layout item over to the caller, so it is deleted here, while its widget
        // remains a child of `_list` and needs its own removal. Taking index 0 until nothing is
        // returned empties the column.
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // Gone at once for lookups by name; deleted later (a click may still be running in it).
                widget->setObjectName(QString());
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }

    void showLine(const QString& text, const QString& name)
    {
        // The line replaces everything in the list, so loading, failed and empty states never
        // stand beside cards.
        clearList();
        QLabel* label = widgets::plainLabel(text, _list, glaze::ThemeElement::Text);
        label->setObjectName(name);
        _list->layout()->addWidget(label);
    }

    void reloadPrograms()
    {
        showLine(QStringLiteral("⏳"), QStringLiteral("PlexProgramsLoading"));
        // Raising the counter makes any load still under way outdated; when it resumes it sees a
        // different number and drops its result.
        start(loadPrograms(++_request));
    }

    QCoro::Task<> loadPrograms(int request)
    {
        QPointer<ChannelSheet> self(this);
        std::vector<plex::PlexProgram> programs;
        std::exception_ptr failure;
        if (_arguments.dvrId) {
            // A local copy in the coroutine's frame keeps the service alive during the wait, even
            // if the sheet and its arguments are destroyed.
            const std::shared_ptr<plex::PlexService> service = _arguments.service;
            // One moment serves both the request and the filter, so the time spent waiting does
            // not shift the window.
            const QDateTime at = now();
            try {
                programs = upcomingPrograms(co_await service->repository().liveTv().getChannelGuide(
                                                _arguments.server, _arguments.channel, at, *_arguments.dvrId),
                                            at);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // `self` must be tested first, since `_request` belongs to the sheet and cannot be read
        // once that is gone. A newer request means another load will fill the list. Without a DVR
        // id no request was made, and the empty list leads to the "no guide data" line.
        if (!self || request != _request)
            co_return;
        if (failure) {
            // The debug output keeps the whole failure; the sheet says what it means.
            if (_arguments.services.logger)
                _arguments.services.logger->logD(QStringLiteral("plex.livetv failure: ") +
                                                 glaze::describeException(failure));
            showLine(masked(QStringLiteral("Failed to load program guide: ") + guideFailureText(failure)),
                     QStringLiteral("PlexProgramsFailed"));
            co_return;
        }
        _programs = std::move(programs);
        renderPrograms();
    }

    void renderPrograms()
    {
        if (_programs.empty()) {
            showLine(QStringLiteral("No upcoming guide data for this channel."), QStringLiteral("PlexProgramsEmpty"));
            return;
        }
        // A button of the old cards that had focus hands it to its twin on the new card. While the twin is disabled
        // (its recording being asked for) "Play Live" holds focus, and the twin gets it back once usable again.
        QWidget* focused = QApplication::focusWidget();
        // Must run before clearList, which hides the focused button and so takes its focus away.
        // Names are stored instead of pointers because the old widgets are about to be deleted. If
        // "Play Live" has focus, an earlier note is kept; focus anywhere else, or nowhere, means
        // the user has moved on and the note is dropped.
        if (focused && _list->isAncestorOf(focused))
            _refocus = std::pair{focused->parentWidget()->objectName(), focused->objectName()};
        else if (focused != _play)
            _refocus.reset();
        clearList();
        // All cards are judged against the same moment, so a programme change during the loop
        // cannot mark two neighbours as live.
        const QDateTime at = now();
        for (const plex::PlexProgram& program : _programs)
            _list->layout()->addWidget(programCard(program, at));
        if (!_refocus)
            return;
        QWidget* twin = nullptr;
        // The old cards are still children of `_list` until their deferred deletion, but clearList
        // emptied their names, so this finds the new card.
        if (QWidget* newCard = _list->findChild<QWidget*>(_refocus->first, Qt::FindDirectChildrenOnly))
            twin = newCard->findChild<QWidget*>(_refocus->second);
        if (twin && twin->isEnabled()) {
            twin->setFocus(Qt::OtherFocusReason);
            _refocus.reset();
        } else {
            // `_refocus` is kept on purpose. Example: pressing "Record" redraws the card with that
            // button disabled and focus lands here; if the request fails, the next render finds
            // the button enabled and moves focus back to it.
            _play->setFocus(Qt::OtherFocusReason);
        }
    }

    QWidget* programCard(const plex::PlexProgram& program, const QDateTime& at)
    {
        const bool live = at > program.beginsAt && at < program.endsAt;
        auto* card = new ProgrammeCard(live, _list);
        // The id in the name is what lets renderPrograms find the same programme's card again
        // after a rebuild.
        card->setObjectName(QStringLiteral("PlexProgram_") + program.id);
        glaze::Theme::of(this).apply(card, glaze::ThemeElement::Card);
        auto* column = new QVBoxLayout(card);
        QLabel* title = widgets::plainLabel(live ? QStringLiteral("▶ LIVE  ") + program.title : program.title, card,
                                            glaze::ThemeElement::Title);
        title->setObjectName(QStringLiteral("PlexProgramTitle"));
        column->addWidget(title);
        if (!program.episodeTitle.value_or(QString()).isEmpty())
            column->addWidget(widgets::plainLabel(*program.episodeTitle, card, glaze::ThemeElement::Text));
        QLabel* times = widgets::plainLabel(
            QStringLiteral("%1 – %2 (%3)")
                .arg(formatTime(program.beginsAt), formatTime(program.endsAt), formatDuration(program.durationMs())),
            card, glaze::ThemeElement::Caption);
        times->setObjectName(QStringLiteral("PlexProgramTimes"));
        column->addWidget(times);
        if (!program.summary.value_or(QString()).isEmpty()) {
            QLabel* summary = widgets::plainLabel(*program.summary, card, glaze::ThemeElement::Caption);
            // Caps the summary at the height of two text lines, so a long one cannot push the
            // buttons far down.
            summary->setMaximumHeight(2 * summary->fontMetrics().lineSpacing());
            column->addWidget(summary);
        }
        auto* buttons = new QHBoxLayout;
        // Covers both a recording the server already knows of and one just being asked for. An
        // unset `_schedulingId` equals no id, so normally only the first part counts.
        const bool busy = program.scheduled || _schedulingId == program.id;
        auto* record =
            new QPushButton(program.scheduled ? QStringLiteral("✓ Scheduled") : QStringLiteral("● Record"), card);
        record->setObjectName(QStringLiteral("PlexRecord"));
        auto* series = new QPushButton(QStringLiteral("Record Series"), card);
        series->setObjectName(QStringLiteral("PlexRecordSeries"));
        // Both buttons share one setup and differ only in the flag passed on to scheduleProgram.
        for (auto [button, wholeSeries] : {std::pair{record, false}, std::pair{series, true}}) {
            // The dark controls' palette: the card's own would fill them with the card's colour.
            widgets::paintDarkControls(button);
            button->setAutoDefault(false);
            button->setEnabled(!busy);
            button->installEventFilter(this);
            connect(button, &QPushButton::clicked, this,
                    [this, program, wholeSeries = wholeSeries] { start(scheduleProgram(program, wholeSeries)); });
            buttons->addWidget(button);
        }
        // The button of a scheduled programme is disabled, so the green has to be set for the
        // disabled state to be visible. This comes after paintDarkControls and starts from the
        // palette it left, changing nothing but the text colour.
        if (program.scheduled) {
            QPalette scheduled = record->palette();
            scheduled.setColor(QPalette::ButtonText, QColor(0x43, 0xa0, 0x47));
            scheduled.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x43, 0xa0, 0x47));
            record->setPalette(scheduled);
        }
        column->addLayout(buttons);
        return card;
    }

    // `program` is taken by value: the render below discards the card whose click handler holds
    // the original, while this coroutine still needs it after the wait.
    QCoro::Task<> scheduleProgram(plex::PlexProgram program, bool series)
    {
        if (!_arguments.dvrId)
            co_return;
        QPointer<ChannelSheet> self(this);
        _schedulingId = program.id;
        _error->hide();
        // Redraws with `_schedulingId` set, which disables both buttons of this programme while
        // the request runs. The clicked button is among the widgets removed, which works because
        // clearList defers their deletion.
        renderPrograms();
        const std::shared_ptr<plex::PlexService> service = _arguments.service;
        std::optional<QString> failure;
        try {
            co_await service->repository().liveTv().scheduleRecording(_arguments.server, program, *_arguments.dvrId,
                                                                      series);
        } catch (...) {
            // Only the text is kept here; the sheet may be gone by now, so nothing of it is
            // touched until `self` has been checked.
            failure = glaze::describeException(std::current_exception());
        }
        if (!self)
            co_return;
        // Cleared before any further render, otherwise the programme's buttons would stay disabled
        // after a failure.
        _schedulingId.reset();
        if (failure) {
            _error->setText(masked(QStringLiteral("Failed to schedule recording: ") + *failure));
            _error->show();
            renderPrograms();
            co_return;
        }
        if (glaze::SnackBars* snacks = glaze::SnackBars::of(this))
            snacks->show(series ? QStringLiteral("Series scheduled for recording.")
                                : QStringLiteral("Recording scheduled."));
        // Nothing marks the programme as scheduled locally; the "✓ Scheduled" label comes from the
        // guide as it is loaded again.
        reloadPrograms();
    }

    ChannelSheetArguments _arguments;
    QPushButton* _play = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QLabel* _error = nullptr;
    // The last list loaded successfully. Cards are always built from it, so a redraw needs no new
    // request.
    std::vector<plex::PlexProgram> _programs;
    // Id of the programme whose recording is being asked for; unset otherwise.
    std::optional<QString> _schedulingId;
    std::optional<std::pair<QString, QString>> _refocus;  // the card and button focus goes back to
    // Number of the newest load; only the load carrying it may change the list.
    int _request = 0;
};

}  // namespace

QCoro::Task<bool> showChannelSheet(QWidget* context, ChannelSheetArguments arguments)
{
    glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
    // A null context or one without a navigator counts as not playing, and no sheet is created.
    if (!navigator)
        co_return false;
    auto* sheet = new ChannelSheet(std::move(arguments), widgets::ImageLoader::of(context));
    // Most of the window's height; the programmes scroll.
    const int height = navigator->view()->height() * 9 / 10;
    sheet->setMaximumHeight(height);
    // The minimum never exceeds the maximum: a view 1000 high gives 620 to 900, while one 600 high
    // gives 540 for both.
    sheet->setMinimumHeight(std::min(height, kSheetHeight));
    glaze::DialogOptions options;
    options.placement = glaze::DialogPlacement::BottomSheet;
    glaze::Route* route = navigator->pushDialogRoute(sheet, options, QStringLiteral("PlexChannelSheet"));
    sheet->focusPlay();
    // Waits until the route ends. `sheet` is not used after this point, as it may no longer exist.
    const QVariant result = co_await glaze::Navigator::result(route);
    // Any result other than the play constant, including none when the sheet is merely dismissed,
    // yields false.
    co_return result.toString() == kPlay;
}

}  // namespace korvid::plex_ui
