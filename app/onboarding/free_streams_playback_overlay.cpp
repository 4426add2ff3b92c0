/*
 * Covers the list while a free stream is launched in the background, and shows a panel naming it
 * for five seconds. The constructor starts the hide timer and queues the launch; the launch runs
 * as a coroutine that may outlast the overlay. A click and a failed launch both end in
 * closeOverlay(), which calls the dismiss callback at most once. The timer hides just the panel,
 * so the overlay stays and still takes the click.
 */
#include "app/onboarding/free_streams_playback_overlay.h"

#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/onboarding/source_forms.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvid::onboarding {

namespace {

constexpr int kPanelHideMs = 5000;
constexpr int kPanelWidth = 720;
constexpr int kPanelHeight = 132;

}  // namespace

FreeStreamsPlaybackOverlay::FreeStreamsPlaybackOverlay(SourceForms& forms, FreeStreamsPlayback playback,
                                                       std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      _forms(forms),
      _playback(std::move(playback)),
      _dismiss(std::move(dismiss)),
      _hideTimer(forms.globals().clock().createTimer(this))
{
    setObjectName(QStringLiteral("FreeStreamsPlaybackOverlay"));
    // Qt does not erase the background, so the list stays visible wherever paintEvent() draws
    // nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    _hideTimer->setSingleShot(true);
    connect(_hideTimer.get(), &glaze::Timer::timeout, this, [this] {
        _panelVisible = false;
        update();
    });
    _hideTimer->start(kPanelHideMs);
    // The playback starts once the overlay has drawn its first frame over the list.
    QMetaObject::invokeMethod(
        this, [this] { startPlayback(); }, Qt::QueuedConnection);
}

FreeStreamsPlaybackOverlay::~FreeStreamsPlaybackOverlay() = default;

void FreeStreamsPlaybackOverlay::startPlayback()
{
    // Set before the services are checked, so a second call does nothing even when the first found
    // no launcher.
    if (_started)
        return;
    _started = true;
    if (!_forms.services().launchFreeStream || !_forms.services().start)
        return;
    QPointer<FreeStreamsPlaybackOverlay> self(this);
    // The playback is copied into the coroutine's frame and the overlay is held weakly, so closing
    // the overlay during the launch leaves the coroutine with valid data.
    _forms.services().start([](QPointer<FreeStreamsPlaybackOverlay> overlay, SourceForms& forms,
                               FreeStreamsPlayback playback) -> QCoro::Task<> {
        const glaze::Lifetime::Watch lifetime = forms.lifetime();
        QString failure;
        try {
            co_await forms.services().launchFreeStream(playback.url, playback.details, playback.countryName);
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
        // The forms must not be used once their lifetime has ended, and the logger below is
        // reached through them.
        if (failure.isEmpty() || lifetime.ended())
            co_return;
        forms.logger().logW(QStringLiteral("FreeStreams overlay launch error: %1 - ").arg(failure));
        ErrorHandler::handleError(forms.logger(), QStringLiteral("Unable to launch this stream: ") + failure,
                                  QStringLiteral("FreeStreams"));
        // The failure is reported even when the user has already closed the overlay; only the
        // closing depends on it.
        if (overlay)
            overlay->closeOverlay();
    }(self, _forms, _playback));
}

void FreeStreamsPlaybackOverlay::closeOverlay()
{
    // A click and a failed launch can both arrive here, and the second must not dismiss again.
    if (_closing)
        return;
    _closing = true;
    _panelVisible = false;
    _hideTimer->stop();
    update();
    if (_dismiss)
        _dismiss();
}

void FreeStreamsPlaybackOverlay::mouseReleaseEvent(QMouseEvent*)
{
    closeOverlay();
}

void FreeStreamsPlaybackOverlay::paintEvent(QPaintEvent*)
{
    if (!_panelVisible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    // At least 16 pixels stay free on each side: a width of 500 gives a panel of 468, and from 752
    // on it has its full 720.
    const int panelWidth = std::min(kPanelWidth, width() - 32);
    const QRectF panel((width() - panelWidth) / 2.0, height() - kPanelHeight - 32, panelWidth, kPanelHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(panel, 16, 16);
    // The insets leave 100 of the 132 pixels for three lines, at 0 to 36, 40 to 64 and 66 to 100.
    // A taller line needs a taller panel.
    const QRectF text = panel.adjusted(24, 16, -24, -16);
    QFont titleFont = font();
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(theme.colours().onSurface);
    painter.drawText(QRectF(text.left(), text.top(), text.width(), 36), Qt::AlignHCenter | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(_playback.title, Qt::ElideRight, static_cast<int>(text.width())));
    QFont lineFont = font();
    lineFont.setPointSize(11);
    painter.setFont(lineFont);
    painter.setPen(theme.colours().dimText);
    painter.drawText(QRectF(text.left(), text.top() + 40, text.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
                     _playback.languageName + QStringLiteral(" • ") + _playback.countryName);
    painter.drawText(QRectF(text.left(), text.top() + 66, text.width(), 34),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                     QStringLiteral("Playback is running in the background. Press Back, any direction, or click to "
                                    "return to this list."));
}

}  // namespace korvid::onboarding
