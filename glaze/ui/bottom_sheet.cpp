/*
 * Shows one sheet at a time along the bottom edge of the view that holds a page. Showing closes
 * the earlier sheet, puts the content into a new surface and places it; after that the event
 * filter places it again when the view resizes and hides or shows it with the page. The content
 * given to show is taken over: it joins the surface's layout, or is deleted when there is no view.
 */
#include "glaze/ui/bottom_sheet.h"

#include "glaze/ui/focus_scope.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/overlay_surface.h"
#include "glaze/ui/theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace glaze {

BottomSheetHost::BottomSheetHost(QWidget* page) : QObject(page), _page(page)
{
    page->installEventFilter(this);
}

BottomSheetHost::~BottomSheetHost()
{
    delete _surface;
}

QWidget* BottomSheetHost::show(QWidget* content, BottomSheetOptions options)
{
    // Comes before the view is looked up, so the earlier sheet goes even when the new one cannot
    // be shown.
    close();
    _view = _page ? OverlayLayer::viewOf(_page) : nullptr;
    if (!_view) {
        // A page outside any window has nowhere to show a sheet.
        delete content;
        return nullptr;
    }
    _view->installEventFilter(this);
    _options = options;
    const Theme& theme = Theme::of(_view);
    _surface = new OverlaySurface(_view, _page);
    _surface->setObjectName(QStringLiteral("GlazeBottomSheet"));
    _surface->setFill(options.background.isValid() ? options.background : theme.colours().sheet);
    focus_scope::mark(_surface);
    auto* column = new QVBoxLayout(_surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
    _content = content;
    place();
    _surface->setVisible(!_page->isHidden());
    return _surface;
}

bool BottomSheetHost::close()
{
    if (!_surface)
        return false;
    _surface->hide();
    // Deleted later, so that a handler running inside the sheet can close it.
    _surface->deleteLater();
    _surface = nullptr;
    _content = nullptr;
    // Emitted once the pointers are cleared, so a listener may show the next sheet from here.
    Q_EMIT closed();
    return true;
}

QWidget* BottomSheetHost::surface() const
{
    return _surface;
}

void BottomSheetHost::place()
{
    if (!_surface || !_view)
        return;
    const int minHeight = _options.minHeight >= 0 ? _options.minHeight : Theme::of(_view).sizes().bottomSheetMinHeight;
    const int width = _view->width();
    const int wanted = _surface->hasHeightForWidth() ? _surface->heightForWidth(width) : _surface->sizeHint().height();
    // The view's height wins over the minimum: with a minimum of 200, a wanted height of 900 and a
    // view of 600, the sheet is 600 high and starts at 0.
    const int height = qMin(qMax(minHeight, wanted), _view->height());
    _surface->setGeometry(0, _view->height() - height, width, height);
}

bool BottomSheetHost::eventFilter(QObject* watched, QEvent* event)
{
    if (!_surface)
        return QObject::eventFilter(watched, event);
    if (watched == _view && event->type() == QEvent::Resize) {
        place();
    } else if (watched == _page) {
        // A page covered by another page takes its sheet out of sight with it.
        if (event->type() == QEvent::Hide)
            _surface->hide();
        else if (event->type() == QEvent::Show)
            _surface->show();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
