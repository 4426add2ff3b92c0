/*
 * Shows the volume in a label centred over its parent; each showVolume starts the single-shot
 * timer whose timeout hides the label again.
 */
#include "host/volume_indicator.h"

namespace korvid::host {

VolumeIndicator::VolumeIndicator(const glaze::Clock& clock, QWidget* parent)
    : QLabel(parent), _hideTimer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("VolumeIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(
        QStringLiteral("QLabel { background: rgba(20, 20, 20, 220); color: white; border-radius: 8px; "
                       "padding: 12px 20px; font-size: 16px; }"));
    _hideTimer->setSingleShot(true);
    connect(_hideTimer.get(), &glaze::Timer::timeout, this, &QWidget::hide);
    hide();
}

void VolumeIndicator::showVolume(int volume)
{
    setText(QStringLiteral("Volume: %1%").arg(volume));
    // The label must take its new size before it is centred: "100%" is wider than "5%".
    adjustSize();
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    show();
    // Siblings created after the label would otherwise cover it.
    raise();
    _hideTimer->start(kShowMs);
}

}  // namespace korvid::host
