/*
 * Builds the sheet's widgets afresh on each show, hands them to the host and watches their key
 * events. The idle timer is separate from showing: show does not arm it, so a caller that wants
 * the sheet to close by itself calls setupCloseTimer as well. When the timer runs out it only
 * calls the given callback; hiding the sheet is the work of close, which also disarms the timer.
 */
#include "app/shell/bottom_sheet_stand_in.h"

#include "glaze/clock.h"
#include "glaze/ui/bottom_sheet.h"
#include "glaze/ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::shell {

MyBottomSheet::MyBottomSheet(glaze::BottomSheetHost& host, const glaze::Clock& clock, QObject* parent)
    : QObject(parent), _host(host), _closeTimer(clock.createTimer(this))
{
    // One call per arming; a repeating timer would call back again every 15 s.
    _closeTimer->setSingleShot(true);
    connect(_closeTimer.get(), &glaze::Timer::timeout, this, [this] {
        if (_onClose)
            _onClose();
    });
}

MyBottomSheet::~MyBottomSheet() = default;

bool MyBottomSheet::isOpen() const
{
    return _host.isOpen();
}

void MyBottomSheet::show(bool fullSize, bool openedDueToPause)
{
    _fullSize = fullSize;
    _openedDueToPause = openedDueToPause;
    auto* content = new QWidget;
    content->setObjectName(fullSize ? QStringLiteral("LiveBottomSheet") : QStringLiteral("VodBottomSheet"));
    auto* column = new QVBoxLayout(content);
    auto* title = new QLabel(fullSize ? QStringLiteral("Live TV") : QStringLiteral("Now playing"), content);
    column->addWidget(title);
    auto* row = new QPushButton(fullSize ? QStringLiteral("History") : QStringLiteral("Play / Pause"), content);
    row->setObjectName(QStringLiteral("BottomSheetRow0"));
    column->addWidget(row);
    _historyRow0 = fullSize ? row : nullptr;
    QWidget* surface = _host.show(content);
    const glaze::Theme& theme = glaze::Theme::of(surface);
    theme.apply(title, glaze::ThemeElement::Title);
    theme.apply(row, glaze::ThemeElement::ListRow);
    // Qt delivers a key to the focused widget first, and a key accepted there never reaches its
    // parent, so every descendant is filtered as well as the surface.
    surface->installEventFilter(this);
    for (QWidget* child : surface->findChildren<QWidget*>())
        child->installEventFilter(this);
    if (!fullSize)
        row->setFocus();
}

void MyBottomSheet::setupCloseTimer(std::function<void()> onClose)
{
    _onClose = std::move(onClose);
    _closeTimer->start(kCloseAfterIdleMs);
}

void MyBottomSheet::close()
{
    // With the timer stopped and the callback dropped, nothing armed for this sheet can fire into
    // the next one.
    _closeTimer->stop();
    _onClose = {};
    _host.close();
    _historyRow0 = nullptr;
}

bool MyBottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Only a running timer is restarted, so keys never arm a sheet that has no idle limit. A key
    // 14 s after arming moves the end to 29 s.
    if (event->type() == QEvent::KeyPress && _closeTimer->isActive())
        _closeTimer->start(kCloseAfterIdleMs);
    return QObject::eventFilter(watched, event);
}

}  // namespace korvid::shell
