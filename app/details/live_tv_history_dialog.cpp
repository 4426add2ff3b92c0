/*
 * Lists a channel's past programmes that are still in its archive and starts playback of the
 * chosen one. loadProgramHistory fills either _programs or _errorMessage, and the painter and key
 * handler choose between list and message from them. Keyboard and mouse both end in jump, which
 * hands the free coroutine jumpToProgram to the services' start callback. That coroutine works on
 * its own copies, because it closes the dialog partway through and goes on afterwards.
 */
#include "app/details/live_tv_history_dialog.h"

#include "app/details/programme_history.h"
#include "app/details/page_parts.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/sources/xstream.h"
#include "glaze/clock.h"
#include "glaze/scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include <stdexcept>

namespace korvid::details {

namespace {

constexpr int kHeaderHeight = 64;
constexpr int kHintHeight = 28;
constexpr int kCloseSize = 32;
// Wide enough for "00:00 - 00:00" in the bold time face.
constexpr int kTimeWidth = 100;

}  // namespace

LiveTVHistoryDialog::LiveTVHistoryDialog(DetailsServices services, XChannel channel, QString providerName,
                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _channel(std::move(channel)),
      _providerName(std::move(providerName)),
      _onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("LiveTVHistoryDialog"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(600, 560);
    _retry = new QPushButton(QStringLiteral("Retry"), this);
    // Neither button takes focus, so key presses keep going to the dialog, which clicks Retry
    // itself.
    _retry->setFocusPolicy(Qt::NoFocus);
    connect(_retry, &QPushButton::clicked, this, [this] { loadProgramHistory(); });
    _close = new QPushButton(QStringLiteral("\u2715"), this);
    _close->setToolTip(QStringLiteral("Close"));
    _close->setFocusPolicy(Qt::NoFocus);
    _close->setFlat(true);
    _close->setGeometry(width() - kCloseSize - 12, 12, kCloseSize, kCloseSize);
    connect(_close, &QPushButton::clicked, this, [this] {
        if (_onClose)
            _onClose();
    });
    // Comes last because it shows or hides _retry and places it by the dialog's size.
    loadProgramHistory();
}

void LiveTVHistoryDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// Rebuilds the list from the guide data already held in globals; Retry calls it again. The error
// text is cleared first, so a retry that finds programmes also hides the button. A channel whose
// guide entries all fall outside the archive window sets no error: the list is then empty and the
// painter shows its own message.
void LiveTVHistoryDialog::loadProgramHistory()
{
    Globals& globals = _services.globals;
    _errorMessage.clear();
    const auto* candidates = globals.p.epgProgs.find(_channel.epgChannelId);
    if (!candidates || candidates->empty()) {
        _programs.clear();
        _errorMessage = QStringLiteral("No program history available for ") + _channel.name;
    } else {
        _programs = availableProgrammes(*candidates, _services.clock.nowMs(), _channel.tvArchiveDuration);
        globals.logger().logI(
            QStringLiteral("History Dialog: Found %1 total programs, %2 available in %3 day archive window for %4")
                .arg(candidates->size())
                .arg(_programs.size())
                .arg(_channel.tvArchiveDuration)
                .arg(_channel.name));
    }
    // The old position may not exist in the new list, so selection and scroll start over.
    _selected = 0;
    _scroll = 0;
    _retry->setVisible(!_errorMessage.isEmpty());
    _retry->move(width() / 2 - _retry->sizeHint().width() / 2, height() / 2 + 30);
    update();
}

QRect LiveTVHistoryDialog::listRect() const
{
    return rect().adjusted(12, kHeaderHeight, -12, -kHintHeight);
}

// Selects a row and scrolls just far enough to show it: with 5 rows visible from row 0, selecting
// 5 sets _scroll to 5 - 5 + 1 = 1.
void LiveTVHistoryDialog::select(int index)
{
    _selected = index;
    const int visible = std::max(1, listRect().height() / kRowHeight);
    if (_selected < _scroll)
        _scroll = _selected;
    else if (_selected >= _scroll + visible)
        _scroll = _selected - visible + 1;
    update();
}

// Ignores an index outside the list, which a click below the last row can produce. The channel,
// programme and callback are passed by value, so the coroutine does not depend on this dialog's
// members.
void LiveTVHistoryDialog::jump(int index)
{
    if (index < 0 || index >= static_cast<int>(_programs.size()))
        return;
    if (_services.start)
        _services.start(
            jumpToProgram(_services, _channel, _providerName, _programs[static_cast<size_t>(index)], _onClose));
}

// Closes, moves, plays or retries. With an empty list the arrows are passed on and the OK key
// falls through to Retry, if that is visible. At either end of a filled list the arrow is consumed
// without moving.
void LiveTVHistoryDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (glaze::isBackKey(key)) {
        if (_onClose)
            _onClose();
        return;
    }
    const int count = static_cast<int>(_programs.size());
    if (key == Qt::Key_Down && count > 0) {
        if (_selected < count - 1)
            select(_selected + 1);
    } else if (key == Qt::Key_Up && count > 0) {
        if (_selected > 0)
            select(_selected - 1);
    } else if (isOkKey(key) && count > 0) {
        jump(_selected);
    } else if (glaze::isActivateKey(key) && _retry->isVisible()) {
        _retry->click();
    } else {
        event->ignore();
    }
}

void LiveTVHistoryDialog::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!listRect().contains(point))
        return;
    // Whole rows below the list's top, plus the rows scrolled away, give the programme's index.
    const int index = _scroll + (point.y() - listRect().top()) / kRowHeight;
    select(index);
    jump(index);
}

// Draws the background and headings first, then either a centred message or the rows. The clip to
// the list is set after the headings, which lie outside it.
void LiveTVHistoryDialog::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const auto& colours = theme.colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 240));
    painter.drawRoundedRect(rect(), theme.radii().large, theme.radii().large);
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colours.onSurface);
    painter.drawText(QRect(16, 8, width() - 32, 28), Qt::AlignVCenter, QStringLiteral("Program History"));
    font.setPixelSize(13);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(colours.secondaryText);
    painter.drawText(QRect(16, 36, width() - 32, 20), Qt::AlignVCenter,
                     QStringLiteral("%1 \u2022 %2 days available").arg(_channel.name).arg(_channel.tvArchiveDuration));
    painter.drawText(QRect(0, height() - kHintHeight, width(), kHintHeight), Qt::AlignCenter,
                     QStringLiteral("Use \u2191\u2193 to navigate, Enter to select, Esc to close"));
    const QRect list = listRect();
    // A missing guide has its own message; an empty archive window gets the general one.
    if (!_errorMessage.isEmpty() || _programs.empty()) {
        painter.setPen(colours.onSurface);
        painter.drawText(list, Qt::AlignCenter | Qt::TextWordWrap,
                         _errorMessage.isEmpty() ? QStringLiteral("No program history available") : _errorMessage);
        return;
    }
    painter.setClipRect(list);
    // Read once, so the times and ages in all rows refer to the same moment.
    const qint64 now = _services.clock.nowMs();
    for (int i = _scroll; i < static_cast<int>(_programs.size()); ++i) {
        const QRect row(list.left(), list.top() + (i - _scroll) * kRowHeight, list.width(), kRowHeight - 6);
        if (row.top() > list.bottom())
            break;
        const EpgProg& programme = _programs[static_cast<size_t>(i)];
        const bool selected = i == _selected;
        painter.setPen(selected ? QPen(colours.info, 2) : Qt::NoPen);
        painter.setBrush(selected ? colours.faintHighlight : colours.surface);
        painter.drawRoundedRect(row, theme.radii().medium, theme.radii().medium);
        // The same font object is reused through the loop, so size and weight are set again before
        // each text.
        font.setPixelSize(13);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colours.warning);
        painter.drawText(QRect(row.left() + 8, row.top() + 10, kTimeWidth, 20), Qt::AlignLeft,
                         formatProgramTime(programme, now));
        font.setBold(false);
        painter.setFont(font);
        painter.setPen(colours.inactive);
        painter.drawText(QRect(row.left() + 8, row.top() + 32, kTimeWidth, 20), Qt::AlignLeft, timeAgo(programme, now));
        // Starts 20 pixels right of the time column and leaves 40 at the end for the arrow: a row
        // 576 wide gives 576 - 100 - 60 = 416 for the text.
        const QRect text(row.left() + kTimeWidth + 20, row.top() + 8, row.width() - kTimeWidth - 60, row.height() - 16);
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colours.onSurface);
        // Guide texts come from outside: painted as text.
        painter.drawText(QRect(text.topLeft(), QSize(text.width(), 22)), Qt::AlignLeft,
                         painter.fontMetrics().elidedText(programme.title, Qt::ElideRight, text.width()));
        font.setPixelSize(12);
        font.setBold(false);
        painter.setFont(font);
        painter.setPen(colours.secondaryText);
        painter.drawText(text.adjusted(0, 24, 0, 0), Qt::AlignLeft | Qt::TextWordWrap, programme.description);
        painter.setPen(selected ? colours.info : colours.onSurface);
        painter.drawText(QRect(row.right() - 32, row.top(), 24, row.height()), Qt::AlignCenter,
                         QStringLiteral("\u25B6"));
    }
}

// Finds the channel, closes the dialog, waits briefly and then starts the archive. A failed step
// throws, and the catch turns that into one message, logged and shown after the try block.
// Parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> jumpToProgram(DetailsServices services, XChannel channel, QString providerName, EpgProg programme,
                            std::function<void()> onClose)
{
    Globals& globals = services.globals;
    QString failure;
    try {
        // Location and provider are checked before onClose, so a failure up to there leaves the
        // dialog open. The location is held by value and stays usable after the waits.
        const std::optional<ChannelLocation> location =
            xstream::findChannelLocation(globals.pds, globals.p, providerName, channel);
        if (!location)
            throw std::runtime_error(
                (QStringLiteral("Could not find category index for channel ") + channel.name).toStdString());
        const Provider* provider = globals.pds.find(location->providerName);
        // Only the provider's presence matters; the pointer is not used after this check.
        if (!provider)
            throw std::runtime_error(
                (QStringLiteral("Provider '%1' is not registered").arg(location->providerName)).toStdString());
        if (onClose)
            onClose();
        co_await services.clock.sleep(100);
        // Playback names the channel as what plays only once the switch has happened. Named first: GCC 12
        // destroys a temporary argument made inside co_await twice.
        ExtendedChannelInfo launch{channel, location->providerName, location->categoryId};
        // The start time is passed multiplied by 1000, so 1700000000 becomes 1700000000000. The
        // launch runs under services.scope, not under the dialog, which has been asked to close by
        // now.
        auto switching = glaze::withinScope(
            services.scope, services.launchArchive(std::move(launch), location->index, programme.start * 1000));
        const bool switched = co_await std::move(switching);
        // A refused switch comes back as false rather than an exception; throwing here sends it
        // down the same failure path.
        if (!switched)
            throw std::runtime_error((QStringLiteral("Could not play the archive of ") + channel.name).toStdString());
        globals.logger().logI(
            QStringLiteral("LiveTVHistoryDialog: Updated globals for channel %1 - Provider: %2, Category: %3, "
                           "ChannelIndex: %4")
                .arg(channel.name, location->providerName, location->categoryId)
                .arg(location->index));
        util::showToastShort(globals.logger(), QStringLiteral("Jumped to \"%1\"").arg(programme.title));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isEmpty())
        co_return;
    globals.logger().logE(QStringLiteral("Error jumping to program: ") + failure);
    util::showToastShort(globals.logger(), QStringLiteral("Failed to jump to program: ") + failure);
}

}  // namespace korvid::details
