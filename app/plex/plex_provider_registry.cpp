/*
 * Keeps the server entries sorted by display name and calls the registered listeners after each
 * replacement.
 */
#include "app/plex/plex_provider_registry.h"

#include <algorithm>

namespace korvid {

QCoro::Task<> PlexProviderRegistry::ensureInitialized()
{
    _initialized = true;
    co_return;
}

void PlexProviderRegistry::setEntries(std::vector<PlexProviderEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const PlexProviderEntry& a, const PlexProviderEntry& b) {
        return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
    });
    _entries = std::move(entries);
    // A listener may remove itself while it runs.
    const auto listeners = _listeners;
    // Runs over the copy, so a listener removed by an earlier one in this round is still called
    // once.
    for (const auto& [id, listener] : listeners)
        listener();
}

int PlexProviderRegistry::addListener(Listener listener)
{
    // Ids count up from 1 and are not reused after a removal.
    _listeners.emplace_back(++_lastListenerId, std::move(listener));
    return _lastListenerId;
}

void PlexProviderRegistry::removeListener(int id)
{
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace korvid
