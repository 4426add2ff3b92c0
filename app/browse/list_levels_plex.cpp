/*
 * Connects the browser's columns to Plex servers. The top column reads its servers from the
 * registry, and a listener rebuilds that column when the registry reports a change. Opening a
 * section turns its action text into a server id and a section key, records them in _plexView and
 * fills the first column with the view options. Opening a grid then needs that record: it joins
 * the section to the chosen option and hands both to the openPlexGrid callback.
 */
#include "app/browse/column_model.h"
#include "app/browse/list_levels.h"
#include "app/browse/list_levels_state.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/plex_client/plex_provider_registry.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/key_repeat.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace korvid::browse {

namespace {

// The view options of a library section: the title shown and the order's key.
const std::array<ListItemData, 7> kViewOptions{{{QStringLiteral("All Items"), QStringLiteral("all")},
                                                {QStringLiteral("Recently Added"), QStringLiteral("recent")},
                                                {QStringLiteral("Continue Watching"), QStringLiteral("continue")},
                                                {QStringLiteral("By Year"), QStringLiteral("year")},
                                                {QStringLiteral("By Genre"), QStringLiteral("genre")},
                                                {QStringLiteral("By Rating"), QStringLiteral("rating")},
                                                {QStringLiteral("Alphabetical"), QStringLiteral("alpha")}}};

// Rebuilds the top column once the stored list has loaded.
QCoro::Task<> loadThenRebuild(QPointer<plex::PlexProviderRegistry> registry, std::function<void()> rebuild)
{
    co_await registry->ensureInitialized();
    // This runs after the load, possibly much later, so the callback must check for itself that
    // its target still exists.
    rebuild();
}

}  // namespace

// Without a registry the result is an empty list, so callers can build or search it without a null
// check.
std::vector<plex::PlexProviderEntry> ListLevelsState::plexServers() const
{
    const plex::PlexProviderRegistry* registry = _owner.services().plexRegistry;
    return registry ? registry->entries() : std::vector<plex::PlexProviderEntry>{};
}

void ListLevelsState::listenToPlexRegistry()
{
    plex::PlexProviderRegistry* registry = _owner.services().plexRegistry;
    if (!registry)
        return;
    // Both the registry and the pending load keep a copy of this callback. The QPointer turns it
    // into a no-op once the widget has been destroyed.
    const auto rebuild = [self = QPointer<ListLevelsState>(this)] {
        if (!self)
            return;
        self->rebuildTop();
        // The clamp needs the button count that rebuildTop has just stored. With 5 buttons left,
        // an index of 7 becomes 4; with none left it becomes 0.
        self->_topIndex = std::clamp<qint64>(self->_topIndex, 0, std::max<qint64>(0, self->_topListItemCount - 1));
    };
    _plexListener = registry->addListener(rebuild);
    if (!registry->isInitialized())
        glaze::startGuarded(loadThenRebuild(registry, rebuild), {});
}

void ListLevelsState::stopListeningToPlexRegistry()
{
    if (plex::PlexProviderRegistry* registry = _owner.services().plexRegistry; registry && _plexListener)
        registry->removeListener(_plexListener);
    // Zero stands for no listener, so a second call removes nothing.
    _plexListener = 0;
}

void ListLevelsState::openPlexSection(const QString& action, const QString& displayName, bool takeKeys)
{
    const BrowseServices& services = _owner.services();
    const auto toast = [this](const QString& text) {
        util::showToastShort(_globals.logger(), text);
    };
    const QStringList parts = action.split(u':');
    // An action such as "x:server:5" gives three parts, of which the last two are used. An id that
    // itself held a colon would give more parts and be refused.
    if (parts.size() != 3) {
        toast(QStringLiteral("Invalid Plex section action"));
        return;
    }
    const QString& serverId = parts[1];
    const QString& sectionKey = parts[2];
    plex::PlexProviderRegistry* registry = services.plexRegistry;
    // The load is started but not awaited. If it is still running at the check below, this call
    // ends with the toast and the section has to be opened again.
    if (registry && !registry->isInitialized())
        glaze::startGuarded(registry->ensureInitialized(), {});
    const std::vector<plex::PlexProviderEntry> servers = plexServers();
    const auto entry = std::find_if(servers.begin(), servers.end(),
                                    [&](const plex::PlexProviderEntry& server) { return server.serverId == serverId; });
    if (!registry || !registry->isInitialized() || entry == servers.end()) {
        toast(QStringLiteral("Plex server isn't available right now."));
        return;
    }
    const QString* stored = entry->enabledSections.find(sectionKey);
    const QString title = stored ? plexSectionTitle(*stored) : QStringLiteral("Library");
    // Live TV has no view options. It opens only when the keys are to move there; otherwise the
    // columns stay as they are.
    if (sectionKey == kPlexLiveTvSection) {
        if (takeKeys && services.openPlexLiveTv)
            services.openPlexLiveTv(serverId, displayName);
        return;
    }
    _plexView = PlexSectionView{serverId, sectionKey, title, displayName};
    _selectedProvider = displayName;
    // The lookup half stays empty because these rows stand for view options, not for catalogue
    // categories.
    _first = {std::vector<ListItemData>(kViewOptions.begin(), kViewOptions.end()), {}};
    _firstPlaceholder.clear();
    _firstIndex = 0;
    // The focus is set before the rebuilds, since they and the layout read it to mark the
    // selection and choose the widths.
    if (takeKeys)
        _lastFocus = BrowserColumn::Categories;
    showSecondMessage({});
    rebuildTop();
    rebuildFirst();
    applyLayout();
    scrollTopTo(_topIndex);
    scrollFirstTo(0);
}

void ListLevelsState::openPlexGrid(qint64 row)
{
    if (!_plexView || row < 0 || row >= static_cast<qint64>(_first.rows.size()))
        return;
    const ListItemData& option = _first.rows[static_cast<std::size_t>(row)];
    const BrowseServices& services = _owner.services();
    if (!services.openPlexGrid)
        return;
    _repeat->stop();
    services.openPlexGrid({_plexView->serverId, _plexView->sectionKey, _plexView->sectionTitle, _plexView->displayName,
                           option.id, option.title});
}

}  // namespace korvid::browse
