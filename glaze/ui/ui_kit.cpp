/*
 * Ties one set of UI services to a window's view as a direct child object found by its name.
 * install returns the kit already there or makes one, of climbs the parent chain to the nearest
 * widget holding a kit, and notifyThemeChanged emits its signal before it schedules repaints.
 */
#include "glaze/ui/ui_kit.h"

#include "glaze/ui/directional_focus.h"
#include "glaze/ui/image_cache.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QWidget>

namespace glaze {

namespace {
const QString kObjectName = QStringLiteral("GlazeUiKit");
}

UiKit::UiKit(QWidget* view, const Clock& clock)
    : QObject(view),
      _view(view),
      _clock(clock),
      _theme(std::make_unique<Theme>()),
      _navigator(new Navigator(view)),
      _snackBars(new SnackBars(view, clock)),
      _focus(new DirectionalFocus(view, clock)),
      _imageCache(std::make_unique<ImageCache>())
{
    setObjectName(kObjectName);
    _navigator->setParent(this);
    _snackBars->setParent(this);
    _focus->setParent(this);
    OverlayLayer::of(view);
}

UiKit::~UiKit() = default;

UiKit* UiKit::install(QWidget* view, const Clock& clock)
{
    // Only direct children are searched, so the kit of a nested view is not taken for this view's
    // own. The match relies on the object name set in the constructor.
    if (auto* existing = view->findChild<UiKit*>(kObjectName, Qt::FindDirectChildrenOnly))
        return existing;
    return new UiKit(view, clock);
}

UiKit* UiKit::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* kit = w->findChild<UiKit*>(kObjectName, Qt::FindDirectChildrenOnly))
            return kit;
    }
    return nullptr;
}

OverlayLayer* UiKit::overlayLayer() const
{
    return _view ? OverlayLayer::of(_view) : nullptr;
}

void UiKit::notifyThemeChanged()
{
    Q_EMIT themeChanged();
    if (!_view)
        return;
    _view->update();
    for (QWidget* child : _view->findChildren<QWidget*>())
        child->update();
}

}  // namespace glaze
