/*
 * Builds a page with a button bar, a list of log lines and a status line, and keeps them in step
 * with the shared performance log. A timer tick and clearLogs both go through updateLogs, which
 * trims the log, syncs the model and then rewrites the labels from the model's row count. Two
 * pieces of state steer the page: _following decides whether a tick jumps to the end, and _current
 * is the button that Left and Right start from. Keys are handled by the page itself, since the
 * list never takes focus.
 */
#include "app/settings/debug_log_viewer.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/settings/log_lines_model.h"
#include "app/settings/process_memory.h"
#include "app/settings/setting_controls.h"
#include "app/widgets/dark_controls.h"
#include "glaze/clock.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid::settings {

namespace {

constexpr int kRefreshMs = 1000;
// Pixels, not rows, because the list scrolls per pixel.
constexpr int kLogScrollStep = 50;
constexpr int kSnackMs = 4000;

// Keys belong to the page: the list only shows.
class LogList final : public QListView {
public:
    using QListView::QListView;

protected:
    // An ignored key event goes on to the parent widget, so arrow keys end in
    // DebugLogViewer::keyPressEvent instead of moving the list view's own current row.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

// The model is built from the member _services, as the parameter has already been moved from. This
// relies on _services being declared before _model in the class, because members are initialised
// in declaration order.
DebugLogViewer::DebugLogViewer(SettingsServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _model(std::make_unique<LogLinesModel>(_services.performanceLog))
{
    setObjectName(QStringLiteral("DebugLogViewer"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(18, 18, 18));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(this);
    auto* line = new QHBoxLayout(bar);
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("\u2190"));
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QToolButton::clicked, this, [this] {
        if (glaze::Navigator* navigator = glaze::Navigator::of(this))
            navigator->removeRoute(navigator->routeOf(this));
    });
    line->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Performance Logs"), bar);
    title->setTextFormat(Qt::PlainText);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title->setFont(big);
    line->addWidget(title);
    _count = new QLabel(bar);
    _count->setTextFormat(Qt::PlainText);
    // Smaller and dimmer than the title, but readable on the dark bar: the placeholder colour all but vanished there.
    QFont small = _count->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    _count->setFont(small);
    QPalette countPalette = _count->palette();
    countPalette.setColor(QPalette::WindowText, glaze::Theme::of(this).colours().inactive);
    _count->setPalette(countPalette);
    line->addWidget(_count);
    line->addStretch(1);
    // The position here is also the index into _buttons and the value of _current, so this order
    // is the order Left and Right walk through: 0 sends, 1 copies, 2 clears.
    const std::array<std::pair<QString, std::function<void()>>, 3> actions{{
        {QStringLiteral("Send logs to server"),
         [this] {
             sendLogsToServer();
         }},
        {QStringLiteral("Copy logs to clipboard"),
         [this] {
             copyLogsToClipboard();
         }},
        {QStringLiteral("Clear logs"),
         [this] {
             clearLogs();
         }},
    }};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* button = new ActionButton(actions[i].first, actions[i].first, actions[i].second, bar);
        button->setToolTip(actions[i].first);
        // Lets eventFilter see focus that arrives by other ways than focusButton, so that _current
        // stays right.
        button->installEventFilter(this);
        _buttons[i] = button;
        line->addWidget(button);
    }
    column->addWidget(bar);

    _list = new LogList(this);
    _list->setObjectName(QStringLiteral("DebugLogLines"));
    _list->setModel(_model.get());
    // The view may then take one row's size for all rows instead of measuring each line of a long
    // log.
    _list->setUniformItemSizes(true);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Makes the scroll bar count in pixels, which scrollBy depends on; with per-item scrolling a
    // step of 50 would skip 50 lines.
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    widgets::paintDarkScrollBar(_list->verticalScrollBar());
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    _list->setFont(mono);
    QPalette listPalette = _list->palette();
    listPalette.setColor(QPalette::Base, Qt::black);
    _list->setPalette(listPalette);
    column->addWidget(_list, 1);

    _bottom = new QLabel(this);
    _bottom->setObjectName(QStringLiteral("DebugLogBottom"));
    _bottom->setTextFormat(Qt::PlainText);
    column->addWidget(_bottom);

    // Fills the rows and both labels before the first tick. It has to come after _count, _list and
    // _bottom are made, since updateLogs writes to the labels.
    updateLogs();
    _refresh = _services.clock.createTimer(this);
    // The sync comes before the scroll, so the jump to the end includes the lines that this tick
    // added.
    connect(_refresh.get(), &glaze::Timer::timeout, this, [this] {
        updateLogs();
        if (_following)
            _list->scrollToBottom();
    });
    _refresh->start(kRefreshMs);
}

// Defined here, where LogLinesModel and the timer are complete types; the header only declares
// them, and their unique_ptr members need the full types to delete them.
DebugLogViewer::~DebugLogViewer() = default;

QString DebugLogViewer::titleCount() const
{
    return QStringLiteral("(%1 total)").arg(_model->rowCount());
}

QString DebugLogViewer::bottomText() const
{
    return QStringLiteral(
               "Showing %1 log entries  \u2022  Memory: %2  (Use \u2190\u2192 to select buttons, \u2191\u2193 "
               "to scroll, Enter to activate)")
        .arg(_model->rowCount())
        .arg(_memory);
}

// The order matters: trimming first lets sync remove the dropped rows in the same pass, and both
// texts read rowCount and _memory, so they are set last.
void DebugLogViewer::updateLogs()
{
    _services.performanceLog.trim();
    _model->sync();
    _memory = formatMemory(residentBytes());
    _count->setText(titleCount());
    _bottom->setText(bottomText());
}

// Takes the lines from the log itself rather than from the model, so it includes lines added since
// the last tick. There is no line feed after the last line, and an empty log gives an empty
// string.
QString DebugLogViewer::joinedLines() const
{
    return _services.performanceLog.lines().join(QLatin1Char('\n'));
}

void DebugLogViewer::sendLogsToServer()
{
    // The sender sends only while error reporting is on; say so instead of claiming a send.
    if (!_services.globals.settings.errorReportingEnabled) {
        util::showToastFor(_services.logger,
                           QStringLiteral("Error reporting is off: turn it on in App Settings to send logs"), kSnackMs);
        return;
    }
    if (_services.sendErrMsg)
        _services.sendErrMsg(joinedLines());
    util::showToastFor(_services.logger, QStringLiteral("Logs sent to server"), kSnackMs);
}

void DebugLogViewer::copyLogsToClipboard()
{
    QGuiApplication::clipboard()->setText(joinedLines());
    util::showToastFor(_services.logger, QStringLiteral("Logs copied to clipboard"), kSnackMs);
}

void DebugLogViewer::clearLogs()
{
    _services.performanceLog.clear();
    // Empties the rows and the count at once instead of at the next tick.
    updateLogs();
    util::showToastFor(_services.logger, QStringLiteral("Logs cleared"), kSnackMs);
}

// Moves the list by a signed number of pixels, held within the scroll range. With a maximum of 400
// and a value of 30, a step of -50 lands on 0 and ends following. When all lines fit, the maximum
// is 0 and the target equals it, so Up leaves following on. Scrolling down does not turn following
// on again.
void DebugLogViewer::scrollBy(int pixels)
{
    QScrollBar* bar = _list->verticalScrollBar();
    const int target = std::clamp(bar->value() + pixels, 0, bar->maximum());
    bar->setValue(target);
    if (pixels < 0 && target < bar->maximum())
        _following = false;
}

// Returns false for an index outside the row of buttons, without wrapping round: Left on button 0
// asks for -1, focus stays, and the caller passes the key on.
bool DebugLogViewer::focusButton(int index)
{
    if (index < 0 || index >= static_cast<int>(_buttons.size()))
        return false;
    // Set directly as well as through eventFilter, because a focus-in event need not arrive at
    // once, for instance while the window is inactive.
    _current = index;
    _buttons[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
    return true;
}

void DebugLogViewer::keyPressEvent(QKeyEvent* event)
{
    // Tested before the switch, so a back key takes precedence over the page's own use of a key.
    if (glaze::isBackKey(*event, focusWidget())) {
        if (glaze::Navigator* navigator = glaze::Navigator::of(this))
            navigator->removeRoute(navigator->routeOf(this));
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            if (!focusButton(_current - 1))
                event->ignore();
            return;
        case Qt::Key_Right:
            if (!focusButton(_current + 1))
                event->ignore();
            return;
        case Qt::Key_Up:
            scrollBy(-kLogScrollStep);
            return;
        case Qt::Key_Down:
            scrollBy(kLogScrollStep);
            return;
        default:
            event->ignore();
    }
}

// Only observes: it notes which button gained focus and hands the event to the base class, so the
// button still receives it.
bool DebugLogViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        for (std::size_t i = 0; i < _buttons.size(); ++i) {
            if (_buttons[i] == watched)
                _current = static_cast<int>(i);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DebugLogViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A later show, such as after being hidden, must not move the reader's scroll position or the
    // focused button.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    _list->scrollToBottom();
    // After the first drawing: the navigator settles focus on the pushed page first.
    QMetaObject::invokeMethod(
        this, [this] { focusButton(_current); }, Qt::QueuedConnection);
}

}  // namespace korvid::settings
