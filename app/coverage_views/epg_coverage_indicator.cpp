/*
 * Shows the tracker's state on one card: icon, figures, status, a warning and a single action
 * button. The constructor only lays out the widgets; rebuild() fills them from the tracker, once
 * at the end of construction and again on each change. A click goes through act(), which starts a
 * task and leaves the display alone, as the tracker's next change brings the new state in. The
 * text getters read back what the labels hold, leaving out lines that are hidden.
 */
#include "app/coverage_views/epg_coverage_indicator.h"

#include "app/coverage_views/coverage_formatters.h"
#include "app/coverage_views/coverage_widgets.h"
#include "app/epg/epg_coverage_tracker.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::coverage_views {

EpgCoverageIndicator::EpgCoverageIndicator(CoverageViewServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("EpgCoverageIndicator"));
    const glaze::Theme& theme = glaze::Theme::of(this);
    const QColor text = theme.colours().onSurface;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new CoverageCardFrame(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    // Icon and colour are placeholders; the rebuild at the end of the constructor replaces them
    // before anything is painted.
    _icon = new CoverageIconView(CoverageIcon::Error, theme.colours().error, 24, card);
    top->addWidget(_icon);
    top->addWidget(widgets::plainLabel(QStringLiteral("EPG Coverage"), card,
                                       {.wrap = false, .pixelSize = 18, .bold = true, .colour = text}));
    top->addStretch(1);
    _spinner = new QProgressBar(card);
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    _spinner->setRange(0, 0);
    _spinner->setTextVisible(false);
    _spinner->setFixedSize(48, 8);
    top->addWidget(_spinner);
    _action = new QPushButton(card);
    // For the pointer: the page's keys walk only its own buttons.
    _action->setFocusPolicy(Qt::NoFocus);
    connect(_action, &QPushButton::clicked, this, &EpgCoverageIndicator::act);
    top->addWidget(_action);
    column->addLayout(top);

    auto* current = new QHBoxLayout;
    // The three labels read as one line, so the spaces between them are part of their texts.
    current->setSpacing(0);
    _currentLabel = widgets::plainLabel(QStringLiteral("Current: "), card, {.wrap = false, .colour = text});
    current->addWidget(_currentLabel);
    _current = widgets::plainLabel({}, card, {.wrap = false, .bold = true, .colour = text});
    current->addWidget(_current);
    _baseline = widgets::plainLabel({}, card, {.wrap = false, .colour = text});
    current->addWidget(_baseline);
    current->addStretch(1);
    column->addLayout(current);
    _channels = widgets::plainLabel({}, card, {.wrap = false, .colour = text});
    column->addWidget(_channels);
    _status = widgets::plainLabel({}, card, {.wrap = false, .colour = text});
    column->addWidget(_status);

    // Hidden or shown as a whole by rebuild(), icon and text together.
    _warningBox = new CoverageCardFrame(card, theme.colours().warning);
    auto* warningRow = new QHBoxLayout(_warningBox);
    warningRow->setContentsMargins(8, 8, 8, 8);
    warningRow->addWidget(new CoverageIconView(CoverageIcon::Warning, theme.colours().warning, 18, _warningBox));
    _warning = widgets::plainLabel({}, _warningBox, {.wrap = false, .colour = theme.colours().warning});
    _warning->setWordWrap(true);
    warningRow->addWidget(_warning, 1);
    column->addWidget(_warningBox);
    _lastChecked = widgets::plainLabel({}, card, {.wrap = false, .pixelSize = 12, .colour = theme.colours().inactive});
    column->addWidget(_lastChecked);

    connect(&_services.tracker, &EpgCoverageTracker::changed, this, &EpgCoverageIndicator::rebuild);
    // Has to come last, since it writes to every widget created above.
    rebuild();
}

// Updates the existing widgets in place and sets both sides of each choice, so nothing from an
// earlier state lingers on screen. It can be called again at any time.
void EpgCoverageIndicator::rebuild()
{
    const EpgCoverageTracker& tracker = _services.tracker;
    const CoverageFigures& figures = tracker.figures();
    const TrackerState state = TrackerState::of(tracker);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const StatusLook look = statusLook(state);
    const QColor colour = toneColour(look.tone, theme);
    // Remembered for act(), so that a click does what the button's text promised when it was last
    // drawn.
    _needsUpdate = state.needsUpdate;

    _icon->setIcon(look.icon, colour);
    // Spinner and button take turns: while an update runs there is nothing to click, so no second
    // one can be started from here. A plain check shows no spinner and leaves the button in place.
    _spinner->setVisible(state.updating);
    _action->setVisible(!state.updating);
    if (state.needsUpdate) {
        _action->setText(QStringLiteral("Update EPG"));
        _action->setIcon(symbolIcon(CoverageIcon::Refresh, theme.colours().onSurface));
        // The palette is changed on a copy and set back, which keeps the colours not named here.
        QPalette palette = _action->palette();
        palette.setColor(QPalette::Button, theme.colours().warning);
        palette.setColor(QPalette::ButtonText, theme.colours().onSurface);
        _action->setPalette(palette);
        _action->setFlat(false);
    } else {
        _action->setText(QStringLiteral("Check"));
        _action->setIcon(symbolIcon(CoverageIcon::Refresh, theme.colours().info));
        QPalette palette = _action->palette();
        palette.setColor(QPalette::ButtonText, theme.colours().info);
        _action->setPalette(palette);
        _action->setFlat(true);
    }

    _current->setText(oneDecimal(figures.coverage) + QLatin1Char('%'));
    widgets::setLabelColour(_current, colour);
    const double baseline = figures.overallBaseline();
    // No baseline gives an empty text, so the line ends after the current figure, as in "Current:
    // 82.5%". In the pattern only %1 is a place marker; the percent sign after it is printed as it
    // stands.
    _baseline->setText(baseline > 0 ? QStringLiteral(" (Baseline: %1%)").arg(oneDecimal(baseline)) : QString());
    _channels->setText(QStringLiteral("Channels: %1/%2").arg(figures.withEpg).arg(figures.total));
    _status->setText(tracker.coverageStatus());
    widgets::setLabelColour(_status, colour);
    // Written even when no update is needed, because the box's visibility decides whether it
    // counts; warningText() checks that as well.
    _warning->setText(QStringLiteral("EPG coverage dropped by %1%. Update recommended.")
                          .arg(oneDecimal(tracker.coverageDropPercentage())));
    _warningBox->setVisible(state.needsUpdate);
    // Without a check time the line is hidden and its old text left in it, which is why
    // lastCheckedText() asks whether it is hidden first.
    _lastChecked->setVisible(figures.lastCheck.has_value());
    if (figures.lastCheck)
        _lastChecked->setText(QStringLiteral("Last checked: ") +
                              formatDateTime(*figures.lastCheck, _services.clock.now()));
}

// Goes by the flag from the last rebuild, not by a fresh look at the tracker: "Update EPG" fetches
// the guide anew, "Check" only measures the coverage.
void EpgCoverageIndicator::act()
{
    if (_needsUpdate)
        _services.start(_services.tracker.forceEpgUpdate());
    else
        _services.start(_services.tracker.checkCurrentCoverage(true));
}

bool EpgCoverageIndicator::showsSpinner() const
{
    // isHidden() reports the explicit setting made by rebuild(), so the answer is right even while
    // the window itself is not shown; isVisible() would be false then.
    return !_spinner->isHidden();
}

QString EpgCoverageIndicator::currentText() const
{
    // Joins the labels in their order on screen; their own spaces make it one readable line.
    return _currentLabel->text() + _current->text() + _baseline->text();
}

QString EpgCoverageIndicator::channelsText() const
{
    return _channels->text();
}

QString EpgCoverageIndicator::statusText() const
{
    return _status->text();
}

QString EpgCoverageIndicator::warningText() const
{
    // Empty unless the box is shown, as the label always holds some warning text.
    return _warningBox->isHidden() ? QString() : _warning->text();
}

QString EpgCoverageIndicator::lastCheckedText() const
{
    return _lastChecked->isHidden() ? QString() : _lastChecked->text();
}

}  // namespace korvid::coverage_views
