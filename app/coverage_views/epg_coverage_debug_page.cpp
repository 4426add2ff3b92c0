/*
 * Builds the debug page as a fixed header over a scrolling body and routes its keys. The keyboard
 * has two modes, told apart by _focusedButton: at -1 Up and Down scroll the body, otherwise the
 * keys walk the button row. focusButton and leaveButtons are the only ways between the modes and
 * keep the index, the highlight and the real focus in step. The page's actions hand the tracker's
 * tasks to the start function of the services, so none of them waits for a result.
 */
#include "app/coverage_views/epg_coverage_debug_page.h"

#include "app/coverage_views/coverage_button.h"
#include "app/coverage_views/coverage_reports.h"
#include "app/coverage_views/coverage_widgets.h"
#include "app/coverage_views/epg_coverage_indicator.h"
#include "app/epg/epg_coverage_tracker.h"
#include "app/foundation/util/toast.h"
#include "app/widgets/scroll_animation.h"
#include "app/widgets/small_app_bar_header.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid::coverage_views {

namespace {

// A held Up or Down scrolls ten steps a second.
constexpr glaze::KeyRepeat::Timing kScrollRepeat{350, 100};

// Keys belong to the page: the body only shows and scrolls.
class PageBody final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // An ignored event travels on to the parent widgets and so reaches the page; QScrollArea would
    // otherwise scroll on the arrow keys itself, past the animation.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

// The key repeat takes its clock from _services, not from the parameter, which has been moved from
// by then. That relies on _services being declared before _repeat in the class.
EpgCoverageDebugPage::EpgCoverageDebugPage(CoverageViewServices services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _repeat(std::make_unique<glaze::KeyRepeat>(_services.clock, kScrollRepeat))
{
    setObjectName(QStringLiteral("EpgCoverageDebugPage"));
    // The page itself holds the keyboard focus while no button is chosen, so it must be able to
    // take it.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.colours().darkPage);
    palette.setColor(QPalette::WindowText, theme.colours().onSurface);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* refresh = new QToolButton(this);
    refresh->setIcon(symbolIcon(CoverageIcon::Refresh, theme.colours().onSurface));
    refresh->setToolTip(QStringLiteral("Refresh Coverage"));
    refresh->setAutoRaise(true);
    refresh->setFocusPolicy(Qt::NoFocus);  // for the pointer, as the header's back arrow
    connect(refresh, &QToolButton::clicked, this,
            [this] { _services.start(_services.tracker.checkCurrentCoverage(true)); });
    column->addWidget(new widgets::SmallAppBarHeader(
        symbolIcon(CoverageIcon::Assessment, theme.colours().onSurface), [this] { closePage(); },
        QStringLiteral("EPG Coverage Debug"), {refresh}, this));

    _body = new PageBody(this);
    _body->setObjectName(QStringLiteral("EpgCoverageDebugBody"));
    _body->setFocusPolicy(Qt::NoFocus);
    _body->setFrameShape(QFrame::NoFrame);
    _body->setWidgetResizable(true);
    QPalette clear = _body->palette();
    clear.setColor(QPalette::Window, theme.colours().darkPage);
    _body->setPalette(clear);
    auto* content = new QWidget(_body);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    // The card and the report each keep a copy of the services, but the copies refer to the same
    // tracker, so one change refreshes both.
    _indicator = new DetailedEpgCoverageIndicator(_services, content);
    body->addWidget(_indicator);
    _reports = new CoverageReports(_services, content);
    body->addWidget(_reports);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The position in this array is the index that focusButton, button() and focusedButton() use,
    // and also the order from left to right.
    _buttons = {
        new CoverageButton(
            QStringLiteral("ForceUpdateButton"), QStringLiteral("Force EPG Update"), CoverageIcon::Download,
            [this] { forceUpdate(); }, content),
        new CoverageButton(
            QStringLiteral("ResetBaselinesButton"), QStringLiteral("Reset All Baselines"), CoverageIcon::Refresh,
            [this] { resetBaselines(); }, content),
        new CoverageButton(
            QStringLiteral("RefreshCoverageButton"), QStringLiteral("Refresh Coverage"), CoverageIcon::Search,
            [this] { refreshCoverage(); }, content),
    };
    for (CoverageButton* button : _buttons)
        row->addWidget(button, 1);
    body->addLayout(row);
    body->addStretch(1);
    // Set only once the content has its layout: Qt does not show a widget whose layout is added
    // after this call. The scroll area owns the content from here on.
    _body->setWidget(content);
    column->addWidget(_body, 1);
    _scroll = new widgets::ScrollAnimation(_body->verticalScrollBar(), _services.clock, kScrollMs,
                                           QEasingCurve(QEasingCurve::OutCubic));
}

// Defined here because the header only forward-declares KeyRepeat, and the unique_ptr needs the
// full type to delete it.
EpgCoverageDebugPage::~EpgCoverageDebugPage() = default;

// Stops the key repeat first, so a key still held cannot scroll a page on its way out. Without a
// navigator around the page, that is all it does.
void EpgCoverageDebugPage::closePage()
{
    _repeat->stop();
    if (glaze::Navigator* navigator = glaze::Navigator::of(this))
        navigator->removeRoute(navigator->routeOf(this));
}

void EpgCoverageDebugPage::forceUpdate()
{
    util::showToastFor(_services.logger,
                       QStringLiteral("Refreshing EPG data from server...\nThis may take a few minutes"),
                       kForceToastMs);
    // The tracker belongs to the window: the update goes on after the page has gone.
    EpgCoverageTracker& tracker = _services.tracker;
    // Copied before the page closes: removing the route may destroy the page and _services with
    // it, so nothing after closePage() may touch a member.
    const auto start = _services.start;
    closePage();
    start(tracker.forceEpgUpdate());
}

void EpgCoverageDebugPage::resetBaselines()
{
    _services.start(_services.tracker.resetCoverageBaseline());
    util::showToastFor(_services.logger, QStringLiteral("EPG baselines reset\nCoverage will be recalculated"),
                       kResetToastMs);
}

void EpgCoverageDebugPage::refreshCoverage()
{
    _services.start(_services.tracker.checkCurrentCoverage(true));
    util::showToastFor(_services.logger, QStringLiteral("Refreshing coverage data..."), kRefreshToastMs);
}

// Expects an index from 0 to 2; button() throws on anything else. May be called from within a
// repeat tick, when a held Down reaches the end of the body.
void EpgCoverageDebugPage::focusButton(int index)
{
    // Ends the scrolling of a Down key still held, which has done its work once the buttons have
    // the keys.
    _repeat->stop();
    _focusedButton = index;
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setChosen(static_cast<int>(i) == index);
    CoverageButton* chosen = button(index);
    chosen->setFocus(Qt::OtherFocusReason);
    // The row sits at the bottom of the body and may be partly out of view.
    _body->ensureWidgetVisible(chosen);
}

void EpgCoverageDebugPage::leaveButtons()
{
    _focusedButton = -1;
    for (CoverageButton* button : _buttons)
        button->setChosen(false);
    setFocus(Qt::OtherFocusReason);
}

void EpgCoverageDebugPage::scrollStep(int key)
{
    // A repeat tick may still arrive after the keys have moved to the buttons; it must not scroll
    // the body under them.
    if (_focusedButton >= 0)
        return;
    QScrollBar* bar = _body->verticalScrollBar();
    if (key == Qt::Key_Up) {
        _scroll->scrollBy(-kScrollStep);
    } else if (bar->maximum() - bar->value() <= 1) {
        focusButton(0);
    } else {
        _scroll->scrollBy(kScrollStep);
    }
}

// Handles Back first, as it means something in both modes, then splits by mode. Keys it has no use
// for are ignored, so that the widgets above the page can have them.
void EpgCoverageDebugPage::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, focusWidget())) {
        // Holding Back takes one step only; otherwise the repeats would leave the buttons and then
        // close the page in one go.
        if (event->isAutoRepeat())
            return;
        if (_focusedButton >= 0)
            leaveButtons();
        else
            closePage();
        return;
    }
    const int key = event->key();
    if (_focusedButton < 0) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            _repeat->press(*event, [this, key] { scrollStep(key); });
        else
            event->ignore();
        return;
    }
    switch (key) {
        case Qt::Key_Left:
            // At either end of the row the key is swallowed rather than ignored, so it neither
            // wraps round nor moves anything outside the page.
            if (_focusedButton > 0)
                focusButton(_focusedButton - 1);
            return;
        case Qt::Key_Right:
            if (_focusedButton + 1 < static_cast<int>(_buttons.size()))
                focusButton(_focusedButton + 1);
            return;
        case Qt::Key_Up:
            // Only a fresh press leaves the row; repeats of a held Up are swallowed.
            if (!event->isAutoRepeat())
                leaveButtons();
            return;
        default:
            event->ignore();
    }
}

void EpgCoverageDebugPage::keyReleaseEvent(QKeyEvent* event)
{
    if (!_repeat->release(*event))
        event->ignore();
}

void EpgCoverageDebugPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page can be hidden and shown again; the focus and the initial check belong to the first
    // showing only.
    if (_opened)
        return;
    _opened = true;
    // After the first drawing: the navigator settles focus on the pushed page first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call is queued, so the page may have been hidden in the meantime. If it has been
            // destroyed, Qt drops the call, as the page is its context object.
            if (!isVisible())
                return;
            setFocus(Qt::OtherFocusReason);
            _services.tracker.ensureInitialCoverageCheck();
        },
        Qt::QueuedConnection);
}

}  // namespace korvid::coverage_views
