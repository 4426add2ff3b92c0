#include "app/browse/list_levels.h"

#include "app/widgets/image_requests.h"
#include "app/browse/list_levels_state.h"
#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/ui/focus_scope.h"

#include <QHBoxLayout>

namespace korvid::browse {

ListLevels::ListLevels(Globals& globals, const glaze::Clock& clock, BrowseServices services, QWidget* parent)
    : QWidget(parent),
      _globals(globals),
      _clock(clock),
      _services(std::move(services)),
      _logos(new ImageRequests(this, kLogoSize, kLogoSize))
{
    setObjectName(QStringLiteral("ListLevels"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    glaze::focus_scope::mark(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
}

ListLevels::~ListLevels()
{
    closeState();
}

void ListLevels::refreshDrawer()
{
    const std::int64_t now = _clock.nowMs();
    if (now - _lastAcceptedMs < kRefreshThrottleMs)
        return;
    _lastAcceptedMs = now;
    ++_acceptedRefreshes;
    if (_registered)
        _registered->refreshDrawer();
}

void ListLevels::launchLater(const ExtendedChannelInfo& launch)
{
    _clock.singleShot(kLaunchDelayMs, this, [this, launch] {
        if (_services.launchVideo)
            _services.launchVideo(launch);
    });
}

QSize ListLevels::sizeHint() const
{
    if (_state)
        return {_state->width(), _state->height()};
    const QWidget* top = window();
    return {top && top != this ? top->width() / 2 : 640, top && top != this ? top->height() : 480};
}

void ListLevels::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_state)
        return;
    _state = new ListLevelsState(*this);
    layout()->addWidget(_state);
    setFocusProxy(_state);
    _state->show();
    _state->setFocus(Qt::OtherFocusReason);
}

void ListLevels::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the drawer's closing hides the browser itself; a page pushed over the main screen (the poster grid)
    // hides it with its ancestors, and the opening goes on under that page.
    if (isHidden())
        closeState();
}

void ListLevels::closeState()
{
    if (!_state)
        return;
    ListLevelsState* state = _state;
    _state = nullptr;
    setFocusProxy(nullptr);
    state->closeBrowser();
    if (_registered == state)
        _registered = nullptr;
    state->hide();
    // The close may come from the state's own key handler (Back, a chosen channel).
    state->deleteLater();
}

}  // namespace korvid::browse
