/*
 * Shows a list of tracks as a modal panel and sends the id of the chosen one. The constructor
 * builds the row data and then one TrackRow for each, and pushOnto() opens the dialog as a route
 * and gives it the focus. Keys arrive at the dialog itself, which moves a single highlight over
 * the rows and scrolls the list after it. Keyboard and mouse choices meet in choose(), which sends
 * the id and then closes through dismiss(). Scrolling is animated by a timer, with the position
 * computed from the clock.
 */
#include "app/overlays/track_selection_dialog.h"

#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::overlays {

namespace {

constexpr int kWheelStep = 50;

// The four-pointed star before the auto-selection line.
class SparkleIcon final : public QWidget {
public:
    explicit SparkleIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        const qreal r = width() / 2.0;
        // The notches between the points lie a quarter radius out on each axis: at 16 wide the
        // tips are 8 from the centre and the notches 2 across and 2 down.
        const qreal w = r / 4;
        QPainterPath star;
        star.moveTo(c.x(), c.y() - r);
        star.lineTo(c.x() + w, c.y() - w);
        star.lineTo(c.x() + r, c.y());
        star.lineTo(c.x() + w, c.y() + w);
        star.lineTo(c.x(), c.y() + r);
        star.lineTo(c.x() - w, c.y() + w);
        star.lineTo(c.x() - r, c.y());
        star.lineTo(c.x() - w, c.y() - w);
        star.closeSubpath();
        painter.fillPath(star, glaze::Theme::of(this).colours().accent);
    }
};

// The rows' list: it takes only the height its rows need (the panel caps it) and never the arrow keys.
class RowList final : public QScrollArea {
public:
    explicit RowList(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setSingleStep(kWheelStep);
        // Both roles are cleared so that the panel painted by the dialog shows through behind the
        // rows.
        QPalette clear = palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        setPalette(clear);
    }
    // QScrollArea's own hint is capped at a size derived from the font; passing on the content's
    // hint lets the dialog grow until its own limit applies.
    [[nodiscard]] QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
    // Lets the layout shrink the list below its content when the dialog's height is capped; the
    // rest is reached by scrolling.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // QScrollArea would scroll on the arrow keys; ignoring the event passes it to the parent, so
    // that the dialog decides.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// Maps linear progress to a curve that starts fast and slows towards the end. It gives 0 at 0 and
// 1 at 1, and about 0.68 at the halfway point.
double easeOut(double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve.valueForProgress(t);
}

}  // namespace

TrackSelectionDialog::TrackSelectionDialog(const glaze::Clock& clock, const TrackDialogInputs& inputs,
                                           glaze::ValueList tracks, std::optional<Choice> leadingRow,
                                           QString (*trackLabel)(const glaze::Value&), TrackRow::Icon trackIcon,
                                           const Texts& texts, bool scrollOnUpToFirst)
    : _clock(clock),
      _send(inputs.send),
      _tracks(std::move(tracks)),
      _scrollOnUpToFirst(scrollOnUpToFirst),
      _scrollTimer(clock.createTimer(this))
{
    // The leading row, when there is one, takes index 0, so it is highlighted first and track n
    // sits at row n + 1.
    if (leadingRow)
        _rows.push_back(*leadingRow);
    // Reads the member, because the parameter has been moved from by now.
    for (const glaze::Value& track : _tracks)
        _rows.push_back({trackLabel(track), trackIcon, static_cast<int>(track[QStringLiteral("id")].toInt())});
    setObjectName(texts.focusName);
    setAccessibleName(texts.focusName);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    glaze::focus_scope::mark(this);
    connect(_scrollTimer.get(), &glaze::Timer::timeout, this, &TrackSelectionDialog::onScrollFrame);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(8);
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    auto* title = widgets::plainLabel(
        texts.title, this,
        {.wrap = false, .alignment = Qt::AlignLeft | Qt::AlignVCenter, .pointSize = 18, .colour = colours.onSurface});
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setContentsMargins(16, 0, 16, 0);
    column->addWidget(title);

    auto* autoLine = new QHBoxLayout;
    autoLine->setContentsMargins(16, 0, 16, 0);
    // A language made only of spaces counts as not configured.
    const QString language = inputs.defaultLanguage.trimmed();
    if (!language.isEmpty()) {
        autoLine->addWidget(new SparkleIcon(this));
        autoLine->addWidget(widgets::plainLabel(QStringLiteral("Auto-selecting: ") + language, this,
                                                {.wrap = false,
                                                 .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                                 .pointSize = 12,
                                                 .colour = colours.accent}),
                            1);
    } else {
        auto* none = widgets::plainLabel(QStringLiteral("No auto-selection configured"), this,
                                         {.wrap = false,
                                          .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                          .pointSize = 12,
                                          .colour = colours.inactive});
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        autoLine->addWidget(none, 1);
    }
    column->addLayout(autoLine);

    _scroll = new RowList(this);
    auto* list = new QWidget(_scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        Choice& choice = _rows[i];
        choice.widget = new TrackRow(choice.label, choice.icon, list);
        choice.widget->setHighlighted(i == 0);
        // The lambda keeps the row's index, not its id, so the order of _rows must stay as it is
        // while the widgets exist.
        connect(choice.widget, &TrackRow::clicked, this, [this, i] { choose(static_cast<int>(i)); });
        rows->addWidget(choice.widget);
    }
    // Tests the tracks and not the rows: with a leading row and no tracks, both that row and this
    // text appear.
    if (_tracks.empty()) {
        auto* empty = widgets::plainLabel(
            texts.emptyText, list,
            {.wrap = false, .alignment = Qt::AlignCenter, .pointSize = 13, .colour = colours.inactive});
        empty->setObjectName(QStringLiteral("TrackDialogEmptyText"));
        empty->setContentsMargins(0, 16, 0, 16);
        rows->addWidget(empty);
    }
    // Takes up spare height so that the fixed-height rows stay together at the top.
    rows->addStretch(1);
    _scroll->setWidget(list);
    column->addWidget(_scroll, 1);

    column->addWidget(widgets::plainLabel(
        QStringLiteral("Change auto-selection in App Settings"), this,
        {.wrap = false, .alignment = Qt::AlignCenter, .pointSize = 10, .colour = colours.inactive}));
}

TrackSelectionDialog::~TrackSelectionDialog() = default;

glaze::Route* TrackSelectionDialog::pushOnto(glaze::Navigator& navigator, TrackSelectionDialog* dialog)
{
    // Navigator and route are both remembered because dismiss() needs them to close the dialog;
    // until they are set it only stops the scroll timer.
    dialog->_navigator = &navigator;
    dialog->_route = navigator.pushDialogRoute(
        dialog, glaze::DialogOptions{.barrierDismissible = true, .barrierColour = {}}, dialog->objectName());
    // The focus node takes the focus after the first frame, when the dialog is still open.
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return dialog->_route;
}

// Asks for the full maximum width whatever the labels need, and for the content's height up to a
// share of the parent's height. Without a parent the height is not capped.
QSize TrackSelectionDialog::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setWidth(kMaxWidth);
    if (const QWidget* area = parentWidget())
        hint.setHeight(std::min(hint.height(), static_cast<int>(area->height() * kMaxHeightShare)));
    return hint;
}

int TrackSelectionDialog::scrollOffset() const
{
    return _scroll->verticalScrollBar()->value();
}

void TrackSelectionDialog::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::OverlayPanel));
}

void TrackSelectionDialog::keyPressEvent(QKeyEvent* event)
{
    // A held key moves the highlight once.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const int last = rowCount() - 1;
    switch (event->key()) {
        case Qt::Key_Up:
            // At the first row Up does nothing but is still consumed, so the highlight does not
            // wrap and the key does not travel on. A move from row 2 to row 1 scrolls in every
            // case; from row 1 to row 0 it scrolls only with _scrollOnUpToFirst.
            if (_selectedIndex > 0)
                moveHighlight(_selectedIndex - 1, _selectedIndex - 1 > 0 || _scrollOnUpToFirst);
            return;
        case Qt::Key_Down:
            // With no rows last is -1, so Down finds nowhere to go.
            if (_selectedIndex < last)
                moveHighlight(_selectedIndex + 1, true);
            return;
        default:
            break;
    }
    if (glaze::isActivateKey(event->key())) {
        // Without this check an empty dialog would reach the at() in choose(), which throws for a
        // missing row. The key is consumed either way.
        if (rowCount() > 0)
            choose(_selectedIndex);
        return;
    }
    if (glaze::isBackKey(*event, this)) {
        dismiss();
        return;
    }
    event->ignore();
}

// Keeps one row highlighted at a time by clearing the old one before _selectedIndex changes. The
// row must be a valid index, since the access here is unchecked.
void TrackSelectionDialog::moveHighlight(int row, bool scroll)
{
    _rows[static_cast<std::size_t>(_selectedIndex)].widget->setHighlighted(false);
    _selectedIndex = row;
    _rows[static_cast<std::size_t>(row)].widget->setHighlighted(true);
    if (scroll)
        scrollToRow(row);
}

void TrackSelectionDialog::choose(int row)
{
    // With no send function the choice is dropped, but the dialog still closes. The row comes from
    // the highlight or from a click, and a click does not move the highlight first.
    if (_send)
        _send(_rows.at(static_cast<std::size_t>(row)).id);
    dismiss();
}

void TrackSelectionDialog::dismiss()
{
    // Ends a scroll still in progress, so that no further frames are asked for once the dialog is
    // closing.
    _scrollTimer->stop();
    if (_navigator && _route)
        _navigator->removeRoute(_route);
}

// Starts an animated scroll that brings the row to the middle of the list, or as near as the ends
// allow. In a viewport 300 high, row 5 gives 300 - 150 + 30 = 180, which puts its centre, at 330,
// 150 below the top edge. Row 1 gives -60 and is clamped to 0.
void TrackSelectionDialog::scrollToRow(int row)
{
    QScrollBar* bar = _scroll->verticalScrollBar();
    // The row's centre in the middle of the list.
    const int target = row * TrackRow::kHeight - _scroll->viewport()->height() / 2 + TrackRow::kHeight / 2;
    // Starting from the bar's present value lets a new move take over from a running one without a
    // jump.
    _scrollFrom = bar->value();
    _scrollTarget = std::clamp(target, 0, bar->maximum());
    _scrollStartMs = _clock.monotonicMs();
    // Nothing to animate, for example when the whole list fits and the maximum is 0. The stop
    // matters when an earlier scroll is still running towards another row.
    if (_scrollFrom == _scrollTarget) {
        _scrollTimer->stop();
        return;
    }
    _scrollTimer->start(kScrollFrameMs);
}

void TrackSelectionDialog::onScrollFrame()
{
    // Progress follows elapsed time and not the number of frames, so late frames skip ahead and do
    // not lengthen the scroll. The cap at 1 makes the last frame land on the target, after which
    // the timer stops.
    const double t = std::min(1.0, static_cast<double>(_clock.monotonicMs() - _scrollStartMs) / kScrollMs);
    const double value = _scrollFrom + (_scrollTarget - _scrollFrom) * easeOut(t);
    _scroll->verticalScrollBar()->setValue(static_cast<int>(std::lround(value)));
    if (t >= 1.0)
        _scrollTimer->stop();
}

}  // namespace korvid::overlays
