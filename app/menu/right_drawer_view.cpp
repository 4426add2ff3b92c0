/*
 * Builds the drawer's rows in two layers. regenerate makes the row data with generateMenuItems,
 * replaces the row widgets and then calls rebuild, which just refreshes the status text of the
 * source rows. Loading events are stored first and then, like category, channel and guide events,
 * go through scheduleRebuild, which gathers them into a queued rebuild. A change of the Plex
 * servers goes to regenerate instead. What the constructor subscribes to, the destructor cancels,
 * so the two have to change together.
 */
#include "app/menu/right_drawer_view.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/menu/base_rows.h"
#include "app/menu/menu_row.h"
#include "app/menu/provider_status.h"
#include "app/plex_client/plex_provider_registry.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvid::menu {

namespace {

// Arrows move the focus between rows (the window's directional focus), so the list must not take them for
// scrolling; it follows the focused row instead.
class RowList final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // An ignored key goes on to the parent widget, which is how arrows get past the scroll area.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

// Sets up the empty scroll area and the subscriptions but no rows, which wait for the first show.
// _actions has to exist before the first regenerate, because generateMenuItems asks it for the
// rows' callbacks.
RightDrawerView::RightDrawerView(MenuServices services, QWidget* parent) : QWidget(parent), _services(services)
{
    setObjectName(QStringLiteral("RightDrawerView"));
    glaze::focus_scope::mark(this);
    // Closing is a pop of the window's navigator, which closes an open drawer before any route.
    _actions = std::make_unique<MainMenuActions>(services, [self = QPointer<RightDrawerView>(this)] {
        // This may be called when the drawer is already destroyed or hidden. A pop would then
        // close something else, so nothing is done.
        glaze::Navigator* navigator = self && self->isVisible() ? glaze::Navigator::of(self) : nullptr;
        if (navigator)
            navigator->pop();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scroll = new RowList(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    // The rows lie on the drawer's own background.
    QPalette clear = _scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    _scroll->setPalette(clear);
    _scroll->verticalScrollBar()->setSingleStep(50);
    // The list follows the focused row; a wheel still scrolls it.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_scroll);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // focusChanged reports the whole application, so focus outside the list is passed over.
        // now is null when no widget has the focus, and _list is null before the first regenerate.
        if (now && _list && _list->isAncestorOf(now)) {
            _scroll->ensureWidgetVisible(now, 0, 0);
            // Which row has the keys: a key pressed too early shows up as a row that did not change.
            _services.logger.logD(QStringLiteral("RightDrawerView: focus on ") +
                                  now->accessibleName().section(u'\n', 0, 0));
        }
    });

    // The destructor cancels these by index, so a new subscription belongs at the end and needs
    // its own cancel there.
    _streamSubscriptions = {
        _services.updates.onLoadProgress().listen(this, [this](const LoadProgress& p) { onLoadProgress(p); }),
        _services.updates.onCategoryUpdate().listen(this, [this](const QString&) { scheduleRebuild(); }),
        _services.updates.onChannelUpdate().listen(this, [this](const QString&) { scheduleRebuild(); }),
        _services.onEpgUpdate.listen(this,
                                     [this](const QString&) {
                                         _services.logger.logD(
                                             QStringLiteral("RightDrawerView: guide update, %1 channels, %2 programme "
                                                            "lists")
                                                 .arg(_services.globals.p.epgChans.size())
                                                 .arg(_services.globals.p.epgProgs.size()));
                                         scheduleRebuild();
                                     }),
    };

    if (plex::PlexProviderRegistry* linked = _services.plexRegistry.data()) {
        QPointer<RightDrawerView> self(this);
        // The coroutine takes its pointers as parameters, not captures: parameters are copied into
        // the coroutine's frame, while captures would live in the temporary lambda and be gone
        // when it resumes after the await.
        glaze::startGuarded(
            [](QPointer<RightDrawerView> drawer, plex::PlexProviderRegistry* registry) -> QCoro::Task<> {
                co_await registry->ensureInitialized();
                // The drawer can have been destroyed during the wait.
                if (!drawer)
                    co_return;
                drawer->_plexListener = registry->addListener([drawer] {
                    if (drawer)
                        drawer->regenerate();
                });
                // Rows made before the registry was ready may lack its servers, so they are made
                // again. If the drawer has not been shown yet, showEvent will make them.
                if (drawer->_generated)
                    drawer->regenerate();
            }(self, linked),
            {});
    }
}

// Undoes the constructor's registrations. The registry is held by a QPointer because it may be
// gone first, and a _plexListener of 0 means that no listener was added.
RightDrawerView::~RightDrawerView()
{
    _services.updates.onLoadProgress().cancel(_streamSubscriptions[0]);
    _services.updates.onCategoryUpdate().cancel(_streamSubscriptions[1]);
    _services.updates.onChannelUpdate().cancel(_streamSubscriptions[2]);
    _services.onEpgUpdate.cancel(_streamSubscriptions[3]);
    if (_services.plexRegistry && _plexListener)
        _services.plexRegistry->removeListener(_plexListener);
}

QSize RightDrawerView::sizeHint() const
{
    const QWidget* top = window();
    // A window 1920 px wide gives 1920 * 0.4 = 768. When the drawer is itself the top-level window
    // there is nothing to take a share of, so 400 is used.
    const int width = top && top != this ? static_cast<int>(top->width() * kWidthFraction) : 400;
    return {width, 600};
}

void RightDrawerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A later show keeps the rows and does not move the focus to the autofocus row again.
    if (_generated)
        return;
    regenerate();
    // After the drawer has taken the focus for itself: the row marked autofocus (the first source row, else
    // "Add Provider").
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (MenuRow* row : rows()) {
                if (row->item().autofocus) {
                    row->setFocus(Qt::OtherFocusReason);
                    break;
                }
            }
        },
        Qt::QueuedConnection);
}

void RightDrawerView::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, this)) {
        if (glaze::Navigator* navigator = glaze::Navigator::of(this))
            navigator->pop();
        // Back counts as handled even without a navigator, so it does not travel on to the parent.
        return;
    }
    event->ignore();
}

void RightDrawerView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), glaze::Theme::of(this).look(glaze::ThemeElement::Drawer).background);
}

QList<MenuRow*> RightDrawerView::rows() const
{
    // The rows are direct children of the list, so the search need not go deeper; label rows are
    // left out by their type.
    return _list ? _list->findChildren<MenuRow*>(Qt::FindDirectChildrenOnly) : QList<MenuRow*>();
}

// Puts the rows in display order: the provider header, the add row, the sources, the linked
// servers, the web row, a divider, then the rest in their base order. The callbacks of the Plex
// rows hold this, so they must not run after the drawer is gone.
std::vector<MenuItemData> RightDrawerView::generateMenuItems() const
{
    const std::vector<MenuItemData> base = baseRows(_services.globals);
    const auto withAction = [this](MenuItemData row) {
        row.onTap = _actions->actionFor(row);
        return row;
    };
    // base is not changed after this, so the returned pointer stays valid to the end of the
    // function. The first match wins, and null makes the caller leave the row out.
    const auto findRow = [&base](MenuRowId id) -> const MenuItemData* {
        for (const MenuItemData& row : base) {
            if (row.id == id)
                return &row;
        }
        return nullptr;
    };

    std::vector<MenuItemData> rows;
    if (const MenuItemData* header = findRow(MenuRowId::ManageProviders))
        rows.push_back(MenuItemData::header(header->title));
    if (const MenuItemData* add = findRow(MenuRowId::AddProvider))
        rows.push_back(withAction(*add));
    for (const MenuItemData& row : base) {
        if (row.id == MenuRowId::Source)
            rows.push_back(withAction(row));
    }
    if (_services.plexRegistry && !_services.plexRegistry->entries().empty()) {
        rows.push_back(MenuItemData::header(QStringLiteral("Plex Linked Servers")));
        const QString homeUser = _services.globals.prefs().getString(QStringLiteral("plex.home.user.name"));
        QStringList listed;
        for (const plex::PlexProviderEntry& entry : _services.plexRegistry->entries()) {
            listed << entry.displayName;
            QString title = entry.displayName;
            // MenuRow splits its title at the line break: a server "Attic" with the home user
            // "guest" shows "Attic" and, below it, " · guest".
            if (!homeUser.isEmpty())
                title += QStringLiteral("\n · ") + homeUser;
            MenuItemData server;
            server.id = MenuRowId::PlexServer;
            server.title = title;
            server.icon = QStringLiteral("cloud");
            // entry is captured by value, since the loop's reference may no longer be valid when
            // the row is tapped.
            server.onTap = [entry, this] {
                _actions->openPlexServer(entry);
            };
            rows.push_back(std::move(server));
        }
        _services.logger.logD(QStringLiteral("RightDrawerView: Plex Linked Servers: ") +
                              listed.join(QStringLiteral(", ")));
    }
    if (const MenuItemData* provision = findRow(MenuRowId::RemoteProvision)) {
        MenuItemData web = *provision;
        web.title = QStringLiteral("Web Provision");
        rows.push_back(withAction(web));
    }
    rows.push_back(MenuItemData::divider());
    for (const MenuItemData& row : base) {
        // The rows placed above are skipped so that they do not appear twice. The base list's own
        // dividers are dropped as well, which leaves the single one added just before.
        const bool placedAbove = row.id == MenuRowId::ManageProviders || row.id == MenuRowId::AddProvider ||
                                 row.id == MenuRowId::RemoteProvision || row.id == MenuRowId::Source;
        if (!placedAbove && !row.isDivider())
            rows.push_back(withAction(row));
    }
    return rows;
}

// Replaces the row widgets with new ones made from fresh data. The focused row's accessible name
// is read first, because the old rows are deleted on the way, and the focus then goes to a new row
// whose title equals it. If no title matches, as after a server was removed, no row is given the
// focus here.
void RightDrawerView::regenerate()
{
    _generated = true;
    _menuItems = generateMenuItems();
    QWidget* focused = _list ? _list->focusWidget() : nullptr;
    const QString focusedTitle = focused ? focused->accessibleName() : QString();

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const MenuItemData& item : _menuItems) {
        if (item.isHeader || item.isDivider())
            column->addWidget(new MenuLabelRow(item, list));
        else
            column->addWidget(new MenuRow(item, list));
    }
    // The stretch takes the spare height, so a short list stays at the top.
    column->addStretch(1);
    // takeWidget hands the old list back to the caller, who then has to delete it; its rows go
    // with it as its children.
    delete _scroll->takeWidget();
    _scroll->setWidget(list);
    _list = list;
    // New rows start without a status, so it is filled in at once instead of at the next event.
    rebuild();
    if (!focusedTitle.isEmpty()) {
        for (MenuRow* row : rows()) {
            if (row->item().title == focusedTitle)
                row->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Merges a burst of events: of 50 channel updates in a row, the first queues a rebuild and the
// other 49 find the flag set and return. Qt drops the queued call if the drawer is destroyed
// before it runs.
void RightDrawerView::scheduleRebuild()
{
    if (_rebuildPending)
        return;
    _rebuildPending = true;
    QMetaObject::invokeMethod(this, &RightDrawerView::rebuild, Qt::QueuedConnection);
}

void RightDrawerView::rebuild()
{
    // Cleared before the work, so that an event arriving from here on can queue another pass.
    _rebuildPending = false;
    ++_rebuilds;
    for (MenuRow* row : rows()) {
        const QString& name = row->item().providerName;
        // Rows that are not sources have an empty provider name and get no status.
        if (!name.isEmpty())
            row->setStatus(buildProviderStatus(_services.globals, name, progressOf(name)));
    }
}

// Keeps just the latest event for a source. An event whose provider name is empty or "all" goes to
// the shared value that progressOf falls back to.
void RightDrawerView::onLoadProgress(const LoadProgress& progress)
{
    if (progress.providerName.isEmpty() || progress.providerName == u"all")
        _overallProgress = progress;
    else
        _progressByProvider.insert(progress.providerName, progress);
    scheduleRebuild();
}

// A source's own event wins even over a newer overall one: with 30 % stored for the source and 80
// % for all, the source's 30 % is returned. With neither stored the result is empty, which
// buildProviderStatus shows as waiting to load while there are no channels.
std::optional<LoadProgress> RightDrawerView::progressOf(const QString& providerName) const
{
    if (const auto it = _progressByProvider.constFind(providerName); it != _progressByProvider.cend())
        return *it;
    return _overallProgress;
}

}  // namespace korvid::menu
